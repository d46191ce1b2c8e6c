#include "media/mpv_engine.h"

#include <fcntl.h>
#include <mpv/client.h>
#include <mpv/stream_cb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>

namespace corvane::media {
namespace {

constexpr std::chrono::milliseconds kPositionPeriod{100};

// Observed properties, told apart by their reply ids.
enum Observed : std::uint64_t { kTimePos = 1, kDuration, kPause, kIcyTitle };

std::int64_t ToMs(double seconds) {
  return std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(seconds * 1000.0) : 0;
}

// The protocol of growing files; its addresses carry a serial, never a path.
constexpr const char* kGrowingProtocol = "corvane-growing";

// One open stream of a growing file, owned by libmpv between open and close.
struct GrowingStream {
  std::shared_ptr<GrowingFile> file;
  int fd = -1;
  std::int64_t size = 0;
  std::int64_t offset = 0;
  bool past_mark = false;
};

std::int64_t ReadGrowing(void* cookie, char* buffer, std::uint64_t bytes) {
  auto* stream = static_cast<GrowingStream*>(cookie);
  if (stream->offset >= stream->size) return 0;
  const auto most = static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT32_MAX));
  const std::int64_t wanted = std::min(most, stream->size - stream->offset);
  const std::int64_t allowed = stream->file->Wait(stream->offset, wanted, stream->past_mark);
  if (allowed < 0) return -1;
  const ssize_t got = pread(stream->fd, buffer, static_cast<std::size_t>(allowed), stream->offset);
  if (got < 0) return -1;
  stream->offset += got;
  return got;
}

std::int64_t SeekGrowing(void* cookie, std::int64_t offset) {
  auto* stream = static_cast<GrowingStream*>(cookie);
  if (offset < 0 || offset > stream->size) return MPV_ERROR_GENERIC;
  stream->offset = offset;
  stream->past_mark = stream->file->PastMark(offset);
  return offset;
}

std::int64_t SizeOfGrowing(void* cookie) { return static_cast<GrowingStream*>(cookie)->size; }

void CloseGrowing(void* cookie) {
  auto* stream = static_cast<GrowingStream*>(cookie);
  close(stream->fd);
  delete stream;
}

void CancelGrowing(void* cookie) { static_cast<GrowingStream*>(cookie)->file->Cancel(); }

}  // namespace

MpvEngine::MpvEngine(MpvEngineConfig config) : config_(std::move(config)) {
  // libmpv refuses to start under a locale that writes numbers with a comma.
  std::setlocale(LC_NUMERIC, "C");
  mpv_ = mpv_create();
  if (mpv_ == nullptr) return;
  const std::pair<const char*, const char*> options[] = {
      {"ao", config_.audio_output.c_str()}, {"vo", "null"}, {"vid", "no"}, {"audio-display", "no"},
      {"terminal", "no"}, {"idle", "yes"}, {"input-default-bindings", "no"}, {"load-scripts", "no"},
      // Addresses come from play lists and station lists: never hand them to
      // an outside downloader program.
      {"ytdl", "no"}, {"keep-open", "no"}};
  for (const auto& [name, value] : options) mpv_set_option_string(mpv_, name, value);
  if (mpv_initialize(mpv_) < 0) {
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
    return;
  }
  mpv_observe_property(mpv_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, kDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, kPause, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(mpv_, kIcyTitle, "metadata/by-key/icy-title", MPV_FORMAT_STRING);
  mpv_stream_cb_add_ro(mpv_, kGrowingProtocol, this, &MpvEngine::OpenGrowingStream);
  thread_ = std::thread([this] { EventLoop(); });
}

MpvEngine::~MpvEngine() {
  if (mpv_ == nullptr) return;
  EndGrowing();
  stopping_ = true;
  mpv_wakeup(mpv_);
  thread_.join();
  mpv_terminate_destroy(mpv_);
}

bool MpvEngine::Queue(const std::string& source) {
  if (mpv_ == nullptr) return false;
  int unpause = 0;
  mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &unpause);
  const char* command[] = {"loadfile", source.c_str(), "replace", nullptr};
  // Held while the command runs, so the engine thread cannot take an event
  // of the new clip for one of an older clip.
  std::lock_guard lock(mutex_);
  mpv_node result{};
  if (mpv_command_ret(mpv_, command, &result) < 0) return false;
  wanted_entry_ = -1;
  if (result.format == MPV_FORMAT_NODE_MAP) {
    for (int i = 0; i < result.u.list->num; ++i) {
      const mpv_node& value = result.u.list->values[i];
      if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 && value.format == MPV_FORMAT_INT64) {
        wanted_entry_ = value.u.int64;
      }
    }
  }
  mpv_free_node_contents(&result);
  load_ = Load::kPending;
  ending_.reset();
  last_listed_entry_ = -1;
  title_.clear();
  position_ms_ = 0;
  length_ms_ = 0;
  return wanted_entry_ >= 0;
}

bool MpvEngine::OpenFile(const std::string& path) {
  EndGrowing();
  if (!Queue(path)) return false;
  std::unique_lock lock(mutex_);
  waiting_ = true;
  const bool done = load_done_.wait_for(lock, std::chrono::milliseconds(config_.open_timeout_ms),
                                        [this] { return load_ != Load::kPending; });
  waiting_ = false;
  if (done && load_ == Load::kLoaded) return true;
  // Too slow or failed: whatever still comes of it is dropped.
  wanted_entry_ = -1;
  load_ = Load::kIdle;
  lock.unlock();
  const char* stop[] = {"stop", nullptr};
  mpv_command(mpv_, stop);
  return false;
}

bool MpvEngine::OpenStream(const std::string& address) {
  EndGrowing();
  return Queue(address);
}

bool MpvEngine::OpenGrowingFile(const std::string& path, std::int64_t readable) {
  std::string address;
  {
    std::lock_guard lock(growing_mutex_);
    if (growing_) growing_->Cancel();
    growing_ = std::make_shared<GrowingFile>(readable);
    growing_path_ = path;
    address = std::string(kGrowingProtocol) + "://" + std::to_string(++growing_serial_);
  }
  return Queue(address);
}

void MpvEngine::SetReadable(std::int64_t bytes) {
  std::lock_guard lock(growing_mutex_);
  if (growing_) growing_->SetReadable(bytes);
}

bool MpvEngine::WaitingForData() const {
  std::lock_guard lock(growing_mutex_);
  return growing_ && growing_->Starved();
}

void MpvEngine::EndGrowing() {
  std::lock_guard lock(growing_mutex_);
  if (growing_) growing_->Cancel();
  growing_.reset();
  growing_path_.clear();
}

int MpvEngine::OpenGrowingStream(void* engine, char* address, mpv_stream_cb_info* info) {
  auto* self = static_cast<MpvEngine*>(engine);
  std::lock_guard lock(self->growing_mutex_);
  // Only the file opened last; an address of an older one is gone.
  if (!self->growing_ ||
      address != std::string(kGrowingProtocol) + "://" + std::to_string(self->growing_serial_))
    return MPV_ERROR_LOADING_FAILED;
  const int fd = open(self->growing_path_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    if (fd >= 0) close(fd);
    return MPV_ERROR_LOADING_FAILED;
  }
  info->cookie = new GrowingStream{self->growing_, fd, static_cast<std::int64_t>(status.st_size), 0, false};
  info->read_fn = &ReadGrowing;
  info->seek_fn = &SeekGrowing;
  info->size_fn = &SizeOfGrowing;
  info->close_fn = &CloseGrowing;
  info->cancel_fn = &CancelGrowing;
  return 0;
}

void MpvEngine::Pause() {
  if (mpv_ == nullptr) return;
  int yes = 1;
  mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &yes);
}

void MpvEngine::Resume() {
  if (mpv_ == nullptr) return;
  int no = 0;
  mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &no);
}

void MpvEngine::Stop() {
  if (mpv_ == nullptr) return;
  EndGrowing();
  {
    std::lock_guard lock(mutex_);
    wanted_entry_ = -1;
    load_ = Load::kIdle;
    ending_.reset();
  }
  position_ms_ = 0;
  // Waits for the core (a moment): a stop still queued could otherwise land
  // after the next Open and end the new clip before it starts.
  const char* stop[] = {"stop", nullptr};
  mpv_command(mpv_, stop);
}

void MpvEngine::Seek(std::int64_t position_ms) {
  if (mpv_ == nullptr) return;
  const std::string seconds = std::to_string(static_cast<double>(position_ms) / 1000.0);
  const char* seek[] = {"seek", seconds.c_str(), "absolute", nullptr};
  mpv_command_async(mpv_, 0, seek);
}

void MpvEngine::SetVolume(int volume) {
  volume_ = volume;
  if (mpv_ == nullptr) return;
  double value = volume;
  mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

std::string MpvEngine::Title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

void MpvEngine::EventLoop() {
  while (!stopping_) {
    const mpv_event* event = mpv_wait_event(mpv_, -1);
    if (event->event_id == MPV_EVENT_SHUTDOWN) break;
    if (event->event_id != MPV_EVENT_NONE) Handle(*event);
  }
}

void MpvEngine::Handle(const mpv_event& event) {
  std::unique_lock lock(mutex_);
  switch (event.event_id) {
    case MPV_EVENT_START_FILE:
      started_entry_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
      return;
    case MPV_EVENT_FILE_LOADED: {
      if (started_entry_ != wanted_entry_ || load_ != Load::kPending) return;
      // The length is known now; its change report may come later.
      double duration = 0;
      if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0) length_ms_ = ToMs(duration);
      load_ = Load::kLoaded;
      lock.unlock();
      load_done_.notify_all();
      RaiseState(paused_ ? EngineState::kPaused : EngineState::kPlaying);
      return;
    }
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      if (end->playlist_entry_id != wanted_entry_) return;
      // A play list (.pls, .m3u) was opened: its first entry is the clip now.
      if (end->reason == MPV_END_FILE_REASON_REDIRECT && end->playlist_insert_num_entries > 0) {
        wanted_entry_ = end->playlist_insert_id;
        last_listed_entry_ = end->playlist_insert_id + end->playlist_insert_num_entries - 1;
        return;
      }
      const bool was_pending = load_ == Load::kPending;
      if (wanted_entry_ < last_listed_entry_) {
        // An entry that cannot be reached gives way to the next one listed.
        if (was_pending && end->reason == MPV_END_FILE_REASON_ERROR) {
          ++wanted_entry_;
          return;
        }
        // One clip per Open: what else the list names is not played.
        const char* stop[] = {"stop", nullptr};
        mpv_command_async(mpv_, 0, stop);
      }
      const bool answered = was_pending && waiting_;
      wanted_entry_ = -1;
      load_ = was_pending ? Load::kFailed : Load::kIdle;
      const Ending ending{end->reason == MPV_END_FILE_REASON_EOF && !was_pending,
                          end->reason == MPV_END_FILE_REASON_ERROR || was_pending,
                          mpv_error_string(end->error)};
      if (!was_pending) {
        // A clip that played lets its last sound play out before the core
        // goes idle, and takes no command meanwhile: reported only then, the
        // receiver's next Open or Stop does not wait out the tail.
        ending_ = ending;
        return;
      }
      lock.unlock();
      load_done_.notify_all();
      // OpenFile's own answer is the only report of a file that did not load.
      if (answered) return;
      RaiseEnding(ending);
      return;
    }
    case MPV_EVENT_IDLE: {
      if (!ending_) return;
      const Ending ending = *ending_;
      ending_.reset();
      lock.unlock();
      RaiseEnding(ending);
      return;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      if (load_ != Load::kLoaded) return;
      lock.unlock();
      RaisePosition(true);
      return;
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<const mpv_event_property*>(event.data);
      const bool current = load_ == Load::kLoaded;
      if (event.reply_userdata == kIcyTitle) {
        title_ = property->format == MPV_FORMAT_STRING ? *static_cast<char**>(property->data) : "";
        return;
      }
      lock.unlock();
      if (event.reply_userdata == kPause && property->format == MPV_FORMAT_FLAG) {
        paused_ = *static_cast<int*>(property->data) != 0;
        if (current) RaiseState(paused_ ? EngineState::kPaused : EngineState::kPlaying);
      } else if (event.reply_userdata == kDuration) {
        length_ms_ = property->format == MPV_FORMAT_DOUBLE ? ToMs(*static_cast<double*>(property->data)) : 0;
      } else if (event.reply_userdata == kTimePos && property->format == MPV_FORMAT_DOUBLE) {
        position_ms_ = ToMs(*static_cast<double*>(property->data));
        if (current) RaisePosition(false);
      }
      return;
    }
    default:
      return;
  }
}

void MpvEngine::RaiseEnding(const Ending& ending) {
  RaiseState(EngineState::kStopped);
  if (ending.ran_to_end) {
    if (events_.clip_ended) events_.clip_ended();
  } else if (ending.failed) {
    if (events_.failed) events_.failed(ending.reason);
  }
}

void MpvEngine::RaiseState(EngineState state) {
  if (events_.state_changed) events_.state_changed(state);
}

void MpvEngine::RaisePosition(bool always) {
  const auto now = std::chrono::steady_clock::now();
  if (!always && now - last_position_ < kPositionPeriod) return;
  last_position_ = now;
  if (events_.position_changed) events_.position_changed(position_ms_, length_ms_);
}

}  // namespace corvane::media
