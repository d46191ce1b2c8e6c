/*
 * Makes the program the desktop's web browser. It writes a desktop entry into the user's
 * applications folder, then names that entry in the default section of mimeapps.list as the
 * handler of every type in kHandledTypes. Both paths come from XdgFolder, so registering, checking
 * and unregistering all touch the same two files. Unregistering removes only the lines that still
 * name this verb's entry.
 */
#include "browser/browser_registration.h"

#include <cstdlib>
#include <fstream>

#include "platform/ini_file.h"

namespace corvane::browser {
namespace {

constexpr const char* kDefaults = "Default Applications";
constexpr const char* kHandledTypes[] = {"x-scheme-handler/http", "x-scheme-handler/https", "text/html",
                                         "x-scheme-handler/ppp"};

// A variable that is set but empty counts as unset. Without HOME the fallback lies under /tmp,
// e.g. "/tmp/.config".
std::filesystem::path XdgFolder(const char* variable, const char* fallback_below_home) {
  if (const char* set = std::getenv(variable); set && *set) return set;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/tmp") / fallback_below_home;
}

}  // namespace

std::filesystem::path ApplicationsFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share") / "applications"; }

std::filesystem::path MimeAppsFile() { return XdgFolder("XDG_CONFIG_HOME", ".config") / "mimeapps.list"; }

std::string DesktopEntryName(std::string_view verb) { return "corvane-" + std::string(verb) + ".desktop"; }

bool IsDefaultBrowser(std::string_view verb) {
  // Only the http type is consulted.
  return platform::IniFile(MimeAppsFile()).ReadString(kDefaults, kHandledTypes[0]) == DesktopEntryName(verb);
}

bool RegisterBrowser(std::string_view verb, const std::filesystem::path& program) {
  const std::string path = program.string();
  // A newline, carriage return or quote would end the quoted Exec value or start a new key, so
  // such a path is refused before any file is written.
  if (path.find_first_of("\n\r\"") != std::string::npos) return false;
  std::error_code error;
  std::filesystem::create_directories(ApplicationsFolder(), error);
  {
    std::ofstream entry(ApplicationsFolder() / DesktopEntryName(verb), std::ios::trunc);
    entry << "[Desktop Entry]\nType=Application\nName=Corvane Explorer\nExec=\"" << path << "\" %u\n"
          << "Terminal=false\nCategories=Network;WebBrowser;\n"
          << "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;x-scheme-handler/ppp;\n";
    // The stream is checked after all the text is written, so a failed open and a failed write
    // both return false before mimeapps.list is touched.
    if (!entry) return false;
  }
  platform::IniFile list(MimeAppsFile());
  for (const char* type : kHandledTypes) list.WriteString(kDefaults, type, DesktopEntryName(verb));
  return list.Save();
}

bool UnregisterBrowser(std::string_view verb) {
  platform::IniFile list(MimeAppsFile());
  for (const char* type : kHandledTypes)
    if (list.ReadString(kDefaults, type) == DesktopEntryName(verb)) list.DeleteKey(kDefaults, type);
  return list.Save();
}

}  // namespace corvane::browser
