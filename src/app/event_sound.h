#pragma once
// Which notification sound an event plays, and when.

#include <filesystem>

#include "app/sound_player.h"

namespace corvane::app {

enum EventSound { kMessage = 0, kLogin = 1, kSystem = 2, kFriendRequest = 3 };

// The shipped sound file of a kind: "Sound/msg.wav", "Sound/login.wav",
// "Sound/system.wav" or "Sound/validate.wav" under the resource folder; empty
// for an unknown kind.
std::filesystem::path EventSoundFile(EventSound kind);

// Sounds play only with the option "PlaySound" on; apart from the login sound
// they wait until start-up is complete.
bool ShouldPlayEventSound(EventSound kind, bool play_sound_option, bool startup_complete);

// Plays the kind's sound through player when ShouldPlayEventSound allows it; a
// missing file gives the standard beep. Returns at once.
void PlayEventSound(SoundPlayer& player, EventSound kind, bool play_sound_option, bool startup_complete);

}  // namespace corvane::app
