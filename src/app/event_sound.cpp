/*
 * Maps each sound kind to its shipped file and decides whether it plays. PlayEventSound combines
 * the two and falls back to a beep.
 */
#include "app/event_sound.h"

#include <system_error>

#include "platform/paths.h"

namespace corvane::app {

std::filesystem::path EventSoundFile(EventSound kind) {
  const char* name = nullptr;
  switch (kind) {
    case kMessage: name = "msg.wav"; break;
    case kLogin: name = "login.wav"; break;
    case kSystem: name = "system.wav"; break;
    case kFriendRequest: name = "validate.wav"; break;
  }
  // Reached only for a value outside the enum, which no case sets.
  if (name == nullptr) return {};
  return platform::ResourceFolder() / "Sound" / name;
}

bool ShouldPlayEventSound(EventSound kind, bool play_sound_option, bool startup_complete) {
  if (!play_sound_option) return false;
  switch (kind) {
    case kLogin: return true;
    case kMessage:
    case kSystem:
    case kFriendRequest: return startup_complete;
  }
  return false;
}

void PlayEventSound(SoundPlayer& player, EventSound kind, bool play_sound_option, bool startup_complete) {
  if (!ShouldPlayEventSound(kind, play_sound_option, startup_complete)) return;
  const std::filesystem::path file = EventSoundFile(kind);
  std::error_code error;
  // The error_code form keeps a missing folder or an empty path from throwing. Either case gives
  // false and so the beep.
  if (std::filesystem::is_regular_file(file, error)) {
    player.PlayFile(file);
  } else {
    player.Beep();
  }
}

}  // namespace corvane::app
