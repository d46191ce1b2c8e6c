#pragma once
// Points every root the windowed client reads from the environment into one
// temporary folder, and keeps it off the network beyond loopback: the local
// address is 127.0.0.1 and the community site is a closed port, so site checks
// fail at once. Also the setup and saved login of a test's client.

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "net/ui/corvane_client.h"

namespace corvane::testing {

inline void UseClientFolders(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  setenv("CORVANE_HOME", (dir / "home").c_str(), 1);
  setenv("CORVANE_SYSDIR", (dir / "sys").c_str(), 1);
  setenv("CORVANE_RUNTIME_DIR", (dir / "run").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("CORVANE_LOCAL_ADDRESS", "127.0.0.1", 1);
  setenv("CORVANE_SITE_URL", "http://127.0.0.1:1", 1);
  setenv("CORVANE_DOWNLOAD_DIR", (dir / "downloads").c_str(), 1);
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
}

// A client whose folders lie in `dir` (the machine folder `machine` keeps
// several clients apart): any free port, replies awaited 600 ms, no sound,
// and nothing ends the test's process.
inline net::ui::ClientSetup TestClientSetup(const std::filesystem::path& dir,
                                            const std::string& machine = "sys") {
  net::ui::ClientSetup setup;
  setup.program_folder = dir / "home";
  setup.machine_folder = dir / machine;
  setup.system_folder = dir / machine / "system";
  setup.program_file = dir / "home" / "corvane";
  setup.local_port = 0;
  setup.wait_reply_ms = 600;
  setup.audio_output = QStringLiteral("null");
  setup.terminate = [] {};
  return setup;
}

// The saved login: the server on 127.0.0.1 at main_port, logging in by itself.
inline void SaveAutoLogin(net::ui::TCorvaneClient& client, int main_port, const std::string& account,
                          const std::string& password) {
  client.Options().login.server = "127.0.0.1:" + std::to_string(main_port);
  client.Options().login.account = account;
  client.Options().login.password = password;
  client.Options().login.auto_login = true;
}

}  // namespace corvane::testing
