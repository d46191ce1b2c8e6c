/*
 * Installs an upgrade from the update folder one level below the program folder. It waits until
 * the old client has ended and its program file is removed, copies the running upgrade program
 * over it, copies the remaining update files beside it and starts the client. An empty
 * old_client_running hook counts as not running.
 */
#include "updater/hand_over.h"

#include "app/file_paths.h"
#include "app/text_list.h"
#include "updater/release_update.h"

namespace corvane::updater {
namespace fs = std::filesystem;

bool HandOverUpgrade(const fs::path& running_program, const HandOverHooks& hooks) {
  const fs::path update_folder = running_program.parent_path();
  const fs::path program_folder = update_folder.parent_path();
  const fs::path client = program_folder / kClientProgram;
  std::error_code ec;
  // The file of a running program can be deleted here; waiting for the old
  // client to end keeps it from being replaced under its feet.
  for (;;) {
    const bool running = hooks.old_client_running && hooks.old_client_running();
    if (!running) {
      fs::remove(client, ec);
      if (!fs::exists(fs::symlink_status(client, ec))) break;
    }
    if (hooks.ask_to_close_old_client) hooks.ask_to_close_old_client();
  }
  if (!fs::copy_file(running_program, client, fs::copy_options::overwrite_existing, ec)) return false;
  fs::permissions(client, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, ec);

  // ASCII lower-casing makes both name checks ignore case.
  const std::string own_name = app::AsciiLower(running_program.filename().string());
  for (const std::string& file : app::FindFiles(update_folder.string(), "*.*")) {
    const fs::path path(file);
    if (app::AsciiLower(path.filename().string()) == own_name) continue;
    if (app::AsciiLower(path.extension().string()) == ".mp3") continue;
    // skip_existing keeps files already in the program folder, and copy errors are ignored.
    fs::copy_file(path, program_folder / path.filename(), fs::copy_options::skip_existing, ec);
  }
  if (hooks.start) hooks.start(client);
  return true;
}

}  // namespace corvane::updater
