/*
 * Works out each folder the program uses from the environment: a program-specific variable first,
 * then an XDG variable, then a folder under the home folder. Variables are read again on every
 * call and nothing is cached, so a changed environment changes later results. HomeFolder supplies
 * the last fallback, and XdgRoot holds the three-step order that ProgramFolder and MachineFolder
 * share. SystemFolder and UserFolder build on those two. No folder is created here.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace corvane::platform {
namespace fs = std::filesystem;

namespace {

// Value of an environment variable, empty when unset.
std::string Env(const char* name) {
  // An unset variable and one set to "" give the same empty result, so an empty variable falls
  // through to the next choice.
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

fs::path HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  // Used only when HOME is unset or empty; "/tmp" is the last resort when no password entry exists
  // either.
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_dir;
  return "/tmp";
}

// $override, else $xdg_var/Corvane, else ~/fallback/Corvane.
fs::path XdgRoot(const char* override_var, const char* xdg_var, const char* fallback) {
  std::string direct = Env(override_var);
  if (!direct.empty()) return direct;
  std::string xdg = Env(xdg_var);
  // Only this branch appends "Corvane": with CORVANE_HOME unset and XDG_DATA_HOME=/d the result is
  // /d/Corvane, while an override is used exactly as given.
  if (!xdg.empty()) return fs::path(xdg) / "Corvane";
  return HomeFolder() / fallback / "Corvane";
}

}  // namespace

fs::path ProgramFolder() { return XdgRoot("CORVANE_HOME", "XDG_DATA_HOME", ".local/share"); }

fs::path MachineFolder() { return XdgRoot("CORVANE_SYSDIR", "XDG_CONFIG_HOME", ".config"); }

fs::path SystemFolder() { return MachineFolder() / "system"; }

fs::path DefaultDownloadFolder() {
  std::string direct = Env("CORVANE_DOWNLOAD_DIR");
  return direct.empty() ? HomeFolder() / "Corvane" : fs::path(direct);
}

fs::path AutostartFolder() {
  std::string xdg = Env("XDG_CONFIG_HOME");
  // Not per program: entries go straight into the shared autostart folder.
  return (xdg.empty() ? HomeFolder() / ".config" : fs::path(xdg)) / "autostart";
}

fs::path ExecutableFolder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  // If /proc/self/exe cannot be read, the current working directory stands in, and that call
  // reports its own failure as an empty path.
  return error ? fs::current_path(error) : exe.parent_path();
}

fs::path ResourceFolder() {
  std::string direct = Env("CORVANE_RESOURCES");
  if (!direct.empty()) return direct;
  const fs::path exe_dir = ExecutableFolder();
  std::error_code error;
  for (const fs::path& candidate :
       {exe_dir / "resources", exe_dir / ".." / "share" / "corvane", fs::path(CORVANE_SOURCE_RESOURCES)}) {
    // The error_code form turns failures into "not a folder" rather than throwing;
    // lexically_normal collapses "bin/../share" forms.
    if (fs::is_directory(candidate, error)) return candidate.lexically_normal();
  }
  // When no candidate exists, the first one is still returned, even though it is missing.
  return exe_dir / "resources";
}

fs::path RuntimeFolder() {
  std::string direct = Env("CORVANE_RUNTIME_DIR");
  if (!direct.empty()) return direct;
  std::string xdg = Env("XDG_RUNTIME_DIR");
  if (!xdg.empty()) return xdg;
  // The /tmp fallback carries the uid so users get separate folders; it is not created here.
  return fs::path("/tmp") / ("corvane-" + std::to_string(getuid()));
}

fs::path UserFolder(std::string_view account) {
  std::string cleaned;
  // Removes rather than replaces, so "a/b:c" becomes "abc"; an account made only of these
  // characters ends at the program folder itself.
  for (char c : account) {
    if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) cleaned += c;
  }
  return ProgramFolder() / cleaned;
}

}  // namespace corvane::platform
