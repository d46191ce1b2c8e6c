#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "app/event_sound.h"

namespace corvane::resources {
namespace {

constexpr int kSampleRate = 22050;  // Hz, mono

struct Note {
  double frequency;  // Hz
  double seconds;
};

// Each note: a sine with a quiet octave above, 5 ms attack and an exponential
// fade, so notes chime instead of clicking.
std::vector<std::int16_t> Render(const std::vector<Note>& notes) {
  std::vector<std::int16_t> samples;
  for (const Note& note : notes) {
    const int count = static_cast<int>(note.seconds * kSampleRate);
    for (int i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      const double attack = std::min(1.0, t / 0.005);
      const double fade = std::exp(-4.0 * t / note.seconds);
      const double phase = 2 * std::numbers::pi * note.frequency * t;
      const double value = attack * fade * (0.8 * std::sin(phase) + 0.2 * std::sin(2 * phase));
      samples.push_back(static_cast<std::int16_t>(std::lround(value * 0.5 * 32767)));
    }
  }
  return samples;
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool WriteWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  PutLe(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);              // format chunk size
  PutLe(out, 1, 2);               // PCM
  PutLe(out, 1, 2);               // channels
  PutLe(out, kSampleRate, 4);
  PutLe(out, kSampleRate * 2, 4); // bytes per second
  PutLe(out, 2, 2);               // block align
  PutLe(out, 16, 2);              // bits per sample
  out += "data";
  PutLe(out, data_bytes, 4);
  for (std::int16_t sample : samples) PutLe(out, static_cast<std::uint16_t>(sample), 2);
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(stream);
}

}  // namespace

bool WriteEventSounds(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const struct {
    app::EventSound kind;
    std::vector<Note> notes;
  } sounds[] = {
      // Rising C major arpeggio: logged in.
      {app::kLogin, {{523.25, 0.12}, {659.25, 0.12}, {783.99, 0.24}}},
      // High "ding-dong": a message.
      {app::kMessage, {{1318.51, 0.09}, {880.00, 0.18}}},
      // Low fourth: a system notice.
      {app::kSystem, {{392.00, 0.20}, {587.33, 0.26}}},
      // Three quick rising notes: a friend request.
      {app::kFriendRequest, {{659.25, 0.08}, {880.00, 0.08}, {1108.73, 0.16}}},
  };
  bool ok = true;
  for (const auto& sound : sounds) {
    ok = WriteWav(folder / app::EventSoundFile(sound.kind).filename(), Render(sound.notes)) && ok;
  }
  return ok;
}

}  // namespace corvane::resources
