#pragma once
// Plays short notification sounds; the windowed front end implements it.

#include <filesystem>

namespace corvane::app {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts playing a sound file and returns at once (asynchronous playback).
  virtual void PlayFile(const std::filesystem::path& file) = 0;
  // The desktop's standard beep, for a sound file that is missing.
  virtual void Beep() = 0;
};

}  // namespace corvane::app
