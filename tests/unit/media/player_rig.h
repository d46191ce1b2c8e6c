/*
 * Sets up a Player on a real MpvEngine with null audio output, and steers and observes it entirely
 * from the test thread. CountingEngine forwards every call to the real engine and records the
 * paths it opens and the readable marks it is given. PostedCalls holds calls that the player
 * posts, possibly from engine threads, under a mutex until the test runs them with RunPending or
 * RunUntil. PlayerRig's hooks write into its public fields. A test steers the player by setting
 * options, index, listen_accepted or listen_progress, and checks it by reading the counters and
 * vectors. Field order matters because player is built last, from engine and list.
 */
#pragma once
// A player on the real libmpv engine (no sound, no video) driven from the
// test's thread: engine events queue up and run when the test pumps them.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "media/mpv_engine.h"
#include "media/player.h"
#include "support_media_clips.h"
#include "support_temp_dir.h"

namespace corvane::testing {

// The real engine, counting the files it was asked to open.
class CountingEngine final : public media::PlaybackEngine {
 public:
  void SetEvents(media::EngineEvents events) override { real_.SetEvents(std::move(events)); }
  bool Available() const override { return real_.Available(); }
  // The path is recorded before forwarding, so an open that fails still counts as an attempt.
  bool OpenFile(const std::string& path) override {
    opened.push_back(path);
    return real_.OpenFile(path);
  }
  bool OpenStream(const std::string& address) override {
    opened.push_back(address);
    return real_.OpenStream(address);
  }
  // The readable byte count given at open becomes the first mark, and later SetReadable calls
  // append after it.
  bool OpenGrowingFile(const std::string& path, std::int64_t readable) override {
    opened.push_back(path);
    readable_marks.push_back(readable);
    return real_.OpenGrowingFile(path, readable);
  }
  void SetReadable(std::int64_t bytes) override {
    readable_marks.push_back(bytes);
    real_.SetReadable(bytes);
  }
  bool WaitingForData() const override { return real_.WaitingForData(); }
  void Pause() override { real_.Pause(); }
  void Resume() override { real_.Resume(); }
  void Stop() override { real_.Stop(); }
  void Seek(std::int64_t position_ms) override { real_.Seek(position_ms); }
  std::int64_t Position() const override { return real_.Position(); }
  std::int64_t Length() const override { return real_.Length(); }
  int Volume() const override { return real_.Volume(); }
  void SetVolume(int volume) override { real_.SetVolume(volume); }
  std::string Title() const override { return real_.Title(); }

  std::vector<std::string> opened;
  std::vector<std::int64_t> readable_marks;  // growing files: at open, then each move

 private:
  // With the "null" audio output no sound device is needed to run the tests.
  static media::MpvEngineConfig Silent() {
    media::MpvEngineConfig config;
    config.audio_output = "null";
    return config;
  }
  media::MpvEngine real_{Silent()};
};

class PostedCalls {
 public:
  void Post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Runs posted calls until `done` holds; false after `limit`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      RunPending();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The queue is swapped out under the lock and run without it, so a call that posts again does
  // not deadlock. Calls posted while running wait for the next RunPending.
  void RunPending() {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard lock(mutex_);
      calls.swap(calls_);
    }
    for (auto& call : calls) call();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

struct PlayerRig {
  // Hooks() captures `this`, and engine and list are declared before player, so both exist when
  // the player is built.
  PlayerRig() : player(*engine, list, Hooks()) {}
  // The engine ends first, so no engine thread posts into a dead rig.
  ~PlayerRig() { engine.reset(); }

  media::PlayerHooks Hooks() {
    media::PlayerHooks hooks;
    hooks.post = [this](std::function<void()> call) { posted.Post(std::move(call)); };
    hooks.changed = [this] { ++changes; };
    hooks.list_changed = [this] { ++list_changes; };
    // An id missing from `index` yields nullopt, which models the share index not knowing the
    // file.
    hooks.find_local = [this](const std::string& id) -> std::optional<std::string> {
      const auto found = index.find(id);
      if (found == index.end()) return std::nullopt;
      return found->second;
    };
    // Options are returned by value at each call, so a test that changes `options` mid-run affects
    // the next decision.
    hooks.options = [this] { return options; };
    hooks.stream_failed = [this](const std::string& reason) { stream_failures.push_back(reason); };
    hooks.open_in_shell = [this](const std::string& address) { shell_opened.push_back(address); };
    hooks.step_station = [this](int offset) { stations_stepped.push_back(offset); };
    // Records the item's key and target, then accepts or refuses according to listen_accepted.
    hooks.listen_start = [this](const media::TAMusic& item, const std::string& target) {
      listens_started.emplace_back(item.Key(), target);
      return listen_accepted;
    };
    hooks.listen_cancel = [this](const std::string& key) { listens_cancelled.push_back(key); };
    hooks.listen_continue = [this](const std::string& key) { continues_asked.push_back(key); };
    hooks.listen_progress = [this](const std::string&) { return listen_progress; };
    // Each listening download targets dir/music/<item name>.
    hooks.listen_target = [this](const media::TAMusic& item) { return (dir / "music" / item.name).string(); };
    hooks.listen_timer = [this](bool start) { listen_timer_running = start; };
    return hooks;
  }

  media::TAMusic LocalItem(const std::filesystem::path& file) {
    return media::LocalMusic(file.filename().string(),
                             static_cast<std::int64_t>(std::filesystem::file_size(file)), file.string());
  }

  TempDir dir;
  PostedCalls posted;
  media::PlayList list;
  media::PlayOptions options;
  std::map<std::string, std::string> index;  // FileID -> path, the share index's answer
  int changes = 0;
  int list_changes = 0;
  std::vector<std::string> stream_failures;
  std::vector<std::string> shell_opened;
  std::vector<int> stations_stepped;
  // The transfer component as listening sees it.
  bool listen_accepted = true;
  std::vector<std::pair<std::string, std::string>> listens_started;  // key, target
  std::vector<std::string> listens_cancelled;
  std::vector<std::string> continues_asked;
  std::optional<media::ListenProgress> listen_progress;
  bool listen_timer_running = false;
  // Declared before player so that *engine is valid in the player's initializer; the destructor
  // resets it before any member is destroyed.
  std::unique_ptr<CountingEngine> engine = std::make_unique<CountingEngine>();
  media::Player player;
};

}  // namespace corvane::testing
