#pragma once
// The hand-over of an upgrade: the new client program, unpacked into the
// update folder "Up" and started there under the upgrade name when the old
// client has ended, puts itself and the other files of that folder into the
// program folder above it and starts the client from there.

#include <filesystem>
#include <functional>

namespace corvane::updater {

inline constexpr const char* kUpgradeProgramName = "NewUpCorvane";

struct HandOverHooks {
  // True while the old client still runs (its single-instance lock is held).
  std::function<bool()> old_client_running;
  // Tells the user that the old client must end; returns when acknowledged.
  std::function<void()> ask_to_close_old_client;
  // Starts the installed client program.
  std::function<bool(const std::filesystem::path& program)> start;
};

// `running_program` is the upgrade program's own path (<program folder>/Up/
// NewUpCorvane). Waits, asking each time, until the old client has ended and
// its program file is gone; copies the running program over it; copies every
// other file below the update folder (subfolders flattened) into the program
// folder unless a file of that name is there already, leaving out ".mp3" files
// and copies of the running program; then starts the client. False when the
// client program could not be put in place.
bool HandOverUpgrade(const std::filesystem::path& running_program, const HandOverHooks& hooks);

}  // namespace corvane::updater
