#pragma once
// The program as the desktop's web browser and as the handler of "ppp://"
// addresses, the XDG way: a desktop entry "corvane-<verb>.desktop" in the
// applications folder and its name as the default handler of http, https,
// HTML files and ppp in the user's "mimeapps.list". Both folders can be moved
// by $XDG_DATA_HOME and $XDG_CONFIG_HOME.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::browser {

inline constexpr const char* kOwnVerb = "CE";

std::filesystem::path ApplicationsFolder();
std::filesystem::path MimeAppsFile();
std::string DesktopEntryName(std::string_view verb);

// True when the handler of "x-scheme-handler/http" is the verb's entry
// (compared exactly).
bool IsDefaultBrowser(std::string_view verb);
// Writes the entry that runs `program` with the address, and makes it the
// default handler. False when a file cannot be written.
bool RegisterBrowser(std::string_view verb, const std::filesystem::path& program);
// Gives the addresses back to the desktop's own choice (our handler lines go).
bool UnregisterBrowser(std::string_view verb);

}  // namespace corvane::browser
