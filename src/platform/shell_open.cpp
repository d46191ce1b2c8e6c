#include "platform/shell_open.h"

#include <spawn.h>
#include <csignal>

#include "platform/child_reaper.h"

extern char** environ;

namespace corvane::platform {

namespace {

// Attributes and file actions of one spawn, released on every path out.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // Our signal mask and ignored signals (SIGPIPE, typically) are ours, not
    // the child's; a session of its own keeps it alive when our terminal closes.
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawnattr_t* Attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

bool Spawn(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty() || program.find('\0') != std::string::npos) return false;
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));  // posix_spawn's signature; never written
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return false;
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  const SpawnSettings settings;
  pid_t pid = 0;
  // glibc reports a failed exec (missing program, no permission) as the result.
  if (posix_spawnp(&pid, program.c_str(), settings.Actions(), settings.Attributes(), argv.data(), environ) != 0) {
    return false;
  }
  ChildReaper::Instance().Watch(pid);
  return true;
}

}  // namespace

bool ShellOpen(std::string_view target) {
  if (target.empty() || target.front() == '-') return false;
  return Spawn("xdg-open", {std::string(target)});
}

bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
  return Spawn(program.string(), args);
}

}  // namespace corvane::platform
