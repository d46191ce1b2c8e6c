#pragma once
// One download and its sources. Owned by the download list (TDownFileAdm) and
// guarded by its lock, fields and block map alike.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "share/a_file_source.h"
#include "share/block_map.h"
#include "share/listening_file.h"

namespace corvane::share {

enum class DownType : int { kNormal = 0, kListening = 1, kUpdatePackage = 2 };

struct TADownFile {
  static constexpr int kPassLimit = 30;
  static constexpr int kListeningPassLimit = 200;

  std::string file_id;
  std::string destination;          // unique in the list (trimmed, ASCII case ignored)
  std::filesystem::path temp_file;  // TempDown/<destination name>.pnd
  std::string pcid;                 // kept for the resumable list only
  std::string send_dir;             // the holder-side path a friend offered, else empty
  DownType type = DownType::kNormal;
  std::uint64_t size = 0;  // never 0
  BlockMap blocks;
  std::int64_t bytes_received = 0;
  std::int64_t bytes_this_second = 0;
  std::int64_t bytes_last_second = 0;
  std::string sum_id;  // FileSUMID: the digest the first source announced
  std::int64_t last_source = 0;
  std::list<TAFileSource> sources;
  std::vector<std::pair<std::int64_t, std::int64_t>>
      delivered;  // account, bytes of removed sources
  bool active = false;
  bool stalled = true;
  int idle_seconds = 0;
  bool complete = false;
  bool cancel = false;
  bool busy = false;  // a source search runs for it
  int pass_count = 0;
  int pass_limit = kPassLimit;
  int retry_level = 0;
  int retry_counter = 0;
  int search_count = 0;
  std::int64_t last_search_ms = 0;
  std::vector<std::string> cached_sources;  // server entries not yet tried
  std::int64_t cache_ms = 0;
  bool writer_registered = false;
  bool write_failed = false;  // no room for the temporary file or at the destination
  // Online listening: blocks go straight into the playable file.
  std::unique_ptr<ListeningFile> listening;
  bool play_started = false;
  bool continue_requested = false;
  std::int64_t continue_mark = 0;  // bytes received when the continue was asked for
  std::int64_t last_listening_refill_ms = 0;

  bool Transferring() const { return !stalled; }
};

}  // namespace corvane::share
