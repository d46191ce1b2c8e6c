#pragma once
// Points every root the windowed client reads from the environment into one
// temporary folder, and keeps it off the network beyond loopback: the local
// address is 127.0.0.1 and the community site is a closed port, so site checks
// fail at once.

#include <cstdlib>
#include <filesystem>

namespace corvane::testing {

inline void UseClientFolders(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  setenv("CORVANE_HOME", (dir / "home").c_str(), 1);
  setenv("CORVANE_SYSDIR", (dir / "sys").c_str(), 1);
  setenv("CORVANE_RUNTIME_DIR", (dir / "run").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("CORVANE_LOCAL_ADDRESS", "127.0.0.1", 1);
  setenv("CORVANE_SITE_URL", "http://127.0.0.1:1", 1);
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace corvane::testing
