#pragma once
// The values a successful login reply hands to the rest of the program, with
// the defaults that apply when a tag is missing.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::net {

struct LoginValues {
  std::string profile_no;              // 98, decimal text
  std::string nickname;                // 99
  int add_policy = 0;                  // 112, friend-authentication mode 0..2
  std::string public_ip;               // 118, as the server sees us
  int public_port = 0;                 // 119, default: the local port
  bool submit_share_list_now = false;  // 120 == "1"
  std::int64_t online_users = 1;       // 121, decimal, default 1
  std::int64_t shared_files = 1;       // 122, decimal, default 1
  std::string message_host;            // 123; empty keeps the built-in message server
  std::int64_t login_count = 0;        // 124
  std::string domain;                  // 197, empty when none
  std::string system_message;          // 195, a run of fields; empty when none
  std::int64_t keyword_version = 0;    // 196
  std::int64_t radio_version = 0;      // 204
  std::string upload_password;         // 208, cover-song upload account
  std::string upload_host;             // 209, cover-song upload server
  std::string latest_version = "1.002";  // 186, decimal version text
  std::string package_name;            // 153, update package for the peer download
  std::int64_t package_size = 0;       // 154
  std::int64_t points = 0;             // 80

  // Tag 120 is "1", or tag 124 is a non-zero multiple of 20.
  bool SubmitWholeShareList() const;
};

// Reads a login reply record (status bytes first). local_port is the default
// of the public port.
LoginValues ParseLoginValues(std::string_view reply, int local_port);

}  // namespace corvane::net
