#pragma once
// One peer serving blocks of one download. Guarded by the download list's lock.

#include <cstdint>
#include <string>

namespace corvane::share {

struct TAFileSource {
  static constexpr int kCreatedPacingMs = 1000;
  static constexpr int kAcceptedPacingMs = 125;
  static constexpr int kFirstBatch = 10;

  std::int64_t account = 0;
  std::string host;  // where every message to it goes; its datagrams must come from here
  int port = 0;
  int nat_type = 0;
  bool same_lan = false;
  int pacing_ms = kCreatedPacingMs;  // the holder's field 191 once blocks arrive
  std::int64_t last_tick_ms = 0;
  int outstanding = 0;  // blocks asked for and not yet received
  std::int64_t last_request_ms = 0;
  int timeouts = 0;
  int batch = kFirstBatch;
  std::int64_t bytes_received = 0;
  std::int64_t bytes_this_second = 0;
  std::int64_t bytes_last_second = 0;
  bool accepted = false;  // a matching file information answer came
  int info_requests = 0;  // code 36 sent without an answer
};

}  // namespace corvane::share
