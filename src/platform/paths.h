#pragma once
// Where things live. Every root can be moved by an environment variable so that
// tests and several clients on one machine each get folders of their own.

#include <filesystem>
#include <string_view>

namespace corvane::platform {

// Program folder (shipped files, per-user folders): $CORVANE_HOME, else
// $XDG_DATA_HOME/Corvane, else ~/.local/share/Corvane.
std::filesystem::path ProgramFolder();
// Machine-wide folder for shared INI files: $CORVANE_SYSDIR, else
// $XDG_CONFIG_HOME/Corvane, else ~/.config/Corvane.
std::filesystem::path MachineFolder();
// The "system" subfolder of the machine-wide folder (ban marker, registration file).
std::filesystem::path SystemFolder();
// Default download folder: $CORVANE_DOWNLOAD_DIR, else ~/Corvane.
std::filesystem::path DefaultDownloadFolder();
// Shipped resources (sounds, faces, skins): $CORVANE_RESOURCES, else the first of
// <exe dir>/resources, <exe dir>/../share/corvane, <source tree>/resources that exists.
std::filesystem::path ResourceFolder();
// Lock files: $CORVANE_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else /tmp/corvane-<uid>.
std::filesystem::path RuntimeFolder();
// Desktop autostart entries: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::filesystem::path AutostartFolder();
// Folder of the running executable.
std::filesystem::path ExecutableFolder();
// Program folder + the account with the nine characters \ / : * ? " < > | removed.
std::filesystem::path UserFolder(std::string_view account);

}  // namespace corvane::platform
