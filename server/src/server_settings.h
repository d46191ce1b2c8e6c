#pragma once
// The server's settings and its command line. Global options come before the
// command word ("admin"); the admin command's own options follow it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "password_hasher.h"
#include "server_store.h"

namespace corvane::server {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ServerSettings {
  std::filesystem::path data_dir;  // default: $CORVANE_SERVER_DATA, else ./corvane-data
  std::string host = "0.0.0.0";    // bind address of both UDP endpoints and the HTTP site
  int main_port = 6600;            // 0: any free port (printed when listening)
  int message_port = 6601;
  // Where the address-translation probe goes out from: a port the clients
  // never send to, so only a translator that lets in strangers passes it.
  // 0: any free port.
  int probe_port = 0;
  int http_port = 8080;
  // Login tag 123. Empty: the address of this machine on the route toward the
  // client, which is the address a client on that network reaches us at.
  std::string message_host;
  // Heartbeat period of clients of NAT types 1-3, milliseconds; the other types
  // beat at twice this. A session silent for three of its periods goes offline.
  std::int64_t heartbeat_ms = 60'000;
  // A client earns points_per_period for each points_period_ms online; a
  // heartbeat may add no more than its session has earned and not yet claimed.
  std::int64_t points_period_ms = 3'600'000;
  std::int64_t points_per_period = 5;
  PwhashCost pwhash;
  double rate = 200;    // requests per second per sender address
  double burst = 400;
  int workers = 8;      // transport workers of the main endpoint; half at the message one
  int hash_threads = 2; // threads for Argon2 work (logins, registrations, recoveries)
  int relay_wait_ms = 3000;  // a pushed relay not confirmed by then is queued
  QueueLimits queue;         // relay queue bounds (records per account: --queue-limit)
  std::size_t queue_reply_bytes = 60'000;  // queued records per heartbeat reply
  std::string upload_host;      // login tag 209
  std::string upload_password;  // login tag 208

  std::filesystem::path StoreFile() const { return data_dir / "corvane-server.db"; }
  std::filesystem::path SharedFilesFile() const { return data_dir / "corvane-shares.db"; }
  std::filesystem::path SiteDir() const { return data_dir / "site"; }
  // Allowed silence of a session of that NAT type, milliseconds.
  std::int64_t SilenceMs(int nat_type) const;
};

struct CommandLine {
  ServerSettings settings;
  bool help = false;
  bool version = false;
  bool admin = false;
  std::vector<std::string> admin_words;  // the admin command and its arguments
};

// Throws UsageError with a sentence for the user.
CommandLine ParseCommandLine(int argc, char** argv);
const char* UsageText();

}  // namespace corvane::server
