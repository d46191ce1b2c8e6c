#pragma once
// Code 47, a song put into the sender's cover-song space: recorded for the
// account's pages on the community site. The account (tag 51) must be logged
// in at the datagram's address; the name, size, type and lyric are checked
// and bounded, and an account keeps its newest kKeptSongs entries. The
// nickname the client names (tag 99) is not believed: the pages show the
// account's own.

#include <cstddef>
#include <cstdint>

#include "net/command_record.h"
#include "server_context.h"
#include "server_request.h"

namespace corvane::server {

class SongCommands {
 public:
  static constexpr std::size_t kKeptSongs = 200;
  static constexpr std::size_t kMaxNameBytes = 255;
  static constexpr std::size_t kMaxLyricBytes = 8000;  // 800 characters, each blank as "&nbsp;"
  static constexpr std::int64_t kMaxSongBytes = 6291455;

  explicit SongCommands(ServerContext& ctx) : ctx_(ctx) {}

  net::Bytes SongUploaded(const ServerRequest& request);  // 47

 private:
  ServerContext& ctx_;
};

}  // namespace corvane::server
