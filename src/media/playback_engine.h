#pragma once
// PlaybackEngine: what the player asks of a playback library. Positions and
// lengths are milliseconds, the volume is 0..100. Events are raised on the
// engine's own thread; the receiver only hands them to its own thread.
//
// States: stopped (nothing loaded, or the clip ended or failed) -> playing
// (loaded and running) <-> paused. Every Open starts a new clip; events of a
// clip that was replaced or stopped are never raised.

#include <cstdint>
#include <functional>
#include <string>

namespace corvane::media {

enum class EngineState { kStopped, kPlaying, kPaused };

struct EngineEvents {
  std::function<void(EngineState state)> state_changed;
  // At most about ten a second while the clip runs, and after each seek.
  std::function<void(std::int64_t position_ms, std::int64_t length_ms)> position_changed;
  // The clip ran to its end (never after Stop or a replacing Open).
  std::function<void()> clip_ended;
  // A clip opened without waiting failed to load or broke while playing.
  std::function<void(const std::string& reason)> failed;
};

class PlaybackEngine {
 public:
  virtual ~PlaybackEngine() = default;

  // Set once, before the first Open.
  virtual void SetEvents(EngineEvents events) = 0;
  // False when the library could not be started (nothing will ever play).
  virtual bool Available() const = 0;

  // Opens a local file and starts playing it; waits until the file is loaded
  // (a local file loads in moments) and returns false when it cannot be.
  virtual bool OpenFile(const std::string& path) = 0;
  // Opens a stream and returns at once; failure comes later as `failed`.
  virtual bool OpenStream(const std::string& address) = 0;
  // Opens a file of full length whose leading `readable` bytes are its own
  // content and the rest is still arriving (padding until then), and returns
  // at once like OpenStream. Playback waits at the readable mark until
  // SetReadable moves it on (GrowingFile::kWhole: all of it).
  virtual bool OpenGrowingFile(const std::string& path, std::int64_t readable) = 0;
  virtual void SetReadable(std::int64_t bytes) = 0;
  // Whether playback of a growing file has read up to the mark and waits.
  virtual bool WaitingForData() const = 0;

  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  virtual void Seek(std::int64_t position_ms) = 0;

  virtual std::int64_t Position() const = 0;  // 0 when unknown
  virtual std::int64_t Length() const = 0;    // 0 when unknown (streams)
  virtual int Volume() const = 0;
  virtual void SetVolume(int volume) = 0;
  // The stream's own title (a station's), UTF-8; empty when it sent none.
  virtual std::string Title() const = 0;
};

}  // namespace corvane::media
