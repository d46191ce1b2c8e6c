#pragma once
// MpvEngine: the playback engine on one libmpv handle. Audio only; whatever
// video a file carries is not decoded. A thread of its own waits for libmpv's
// events, raises the engine events and keeps the last position, length and
// title, so nothing here waits for the player core except OpenFile. A play
// list (.pls, .m3u) opens its first reachable entry. A growing file is read
// through a stream of our own (see growing_file.h).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "media/growing_file.h"
#include "media/playback_engine.h"

struct mpv_handle;
struct mpv_event;
struct mpv_stream_cb_info;

namespace corvane::media {

struct MpvEngineConfig {
  std::string audio_output = "auto";  // libmpv's "ao": "null" where nothing may be heard
  int open_timeout_ms = 10000;        // OpenFile gives up after this
};

class MpvEngine final : public PlaybackEngine {
 public:
  explicit MpvEngine(MpvEngineConfig config = {});
  ~MpvEngine() override;
  MpvEngine(const MpvEngine&) = delete;
  MpvEngine& operator=(const MpvEngine&) = delete;

  void SetEvents(EngineEvents events) override { events_ = std::move(events); }
  bool Available() const override { return mpv_ != nullptr; }
  bool OpenFile(const std::string& path) override;
  bool OpenStream(const std::string& address) override;
  bool OpenGrowingFile(const std::string& path, std::int64_t readable) override;
  void SetReadable(std::int64_t bytes) override;
  bool WaitingForData() const override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void Seek(std::int64_t position_ms) override;
  std::int64_t Position() const override { return position_ms_; }
  std::int64_t Length() const override { return length_ms_; }
  int Volume() const override { return volume_; }
  void SetVolume(int volume) override;
  std::string Title() const override;

 private:
  enum class Load { kIdle, kPending, kLoaded, kFailed };
  // How the clip that played ended, reported once the core is idle.
  struct Ending {
    bool ran_to_end = false;
    bool failed = false;
    std::string reason;
  };

  // Queues the clip and remembers its entry, so events of older clips drop.
  bool Queue(const std::string& source);
  void EventLoop();                   // the engine thread
  void Handle(const mpv_event& event);  // the engine thread
  void RaiseEnding(const Ending& ending);
  void RaiseState(EngineState state);
  void RaisePosition(bool always);
  // The growing file opened last gives up its reads (another clip, a stop).
  void EndGrowing();
  // libmpv opens our growing-file address (its own thread).
  static int OpenGrowingStream(void* engine, char* address, mpv_stream_cb_info* info);

  const MpvEngineConfig config_;
  mpv_handle* mpv_ = nullptr;
  EngineEvents events_;

  mutable std::mutex mutex_;
  std::condition_variable load_done_;
  std::int64_t wanted_entry_ = -1;   // the clip last opened; -1 after Stop
  std::int64_t started_entry_ = -1;  // the clip libmpv started last
  std::int64_t last_listed_entry_ = -1;  // the last entry of an opened play list
  Load load_ = Load::kIdle;
  bool waiting_ = false;  // OpenFile waits for the clip's load
  std::optional<Ending> ending_;  // the clip that played ended; the core is not idle yet
  std::string title_;

  std::atomic<std::int64_t> position_ms_{0};
  std::atomic<std::int64_t> length_ms_{0};
  std::atomic<int> volume_{100};
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopping_{false};
  std::chrono::steady_clock::time_point last_position_{};

  mutable std::mutex growing_mutex_;  // the three below
  std::shared_ptr<GrowingFile> growing_;
  std::string growing_path_;
  std::uint64_t growing_serial_ = 0;  // names the address of the one opened last
  std::thread thread_;
};

}  // namespace corvane::media
