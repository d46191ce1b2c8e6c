#pragma once
// Code 42, a music menu uploaded for the community site's menu pages. The
// account (tag 51) must be logged in at the datagram's address; the name,
// build time, type, file list and introduction are checked and bounded, and an
// account keeps its newest kKeptMenus menus. The nickname the client names
// (tag 99) is not believed: the pages show the account's own.

#include <cstddef>

#include "net/command_record.h"
#include "server_context.h"
#include "server_request.h"

namespace corvane::server {

class MenuCommands {
 public:
  static constexpr std::size_t kKeptMenus = 50;
  static constexpr std::size_t kMaxNameBytes = 255;
  static constexpr std::size_t kMaxBuildTimeBytes = 32;
  static constexpr int kMenuTypes = 14;
  // 4000 characters of two bytes each, with room for the client's disarmed
  // script words (each a few bytes longer).
  static constexpr std::size_t kMaxHtmlBytes = 32000;

  explicit MenuCommands(ServerContext& ctx) : ctx_(ctx) {}

  net::Bytes MenuUploaded(const ServerRequest& request);  // 42

 private:
  ServerContext& ctx_;
};

}  // namespace corvane::server
