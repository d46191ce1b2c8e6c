#pragma once
// The event sounds: short chimes of sine tones, 16-bit PCM WAV, under a second.

#include <filesystem>

namespace corvane::resources {

// Writes the file of every event sound kind (login.wav, msg.wav, system.wav,
// validate.wav) into `folder`.
// False when a file cannot be written.
bool WriteEventSounds(const std::filesystem::path& folder);

}  // namespace corvane::resources
