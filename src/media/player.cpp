/*
 * Drives playback from the UI thread. It steers local files, network items listened to while they
 * download, and radio stations through one PlaybackEngine and the PlayList. Engine events arrive
 * on the engine's thread and are posted through hooks_.post to run here. Each change of what is
 * shown lands in shown_ and is announced by Changed. Listening ties a download, reached through
 * the listen_* hooks, to the engine's growing-file mode. OpenGrowingFile, SetReadable and pausing
 * keep playback behind the bytes that have arrived.
 */
#include "media/player.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "media/growing_file.h"
#include "media/id3v1.h"
#include "app/text_format.h"
#include "app/text_list.h"
#include "media/media_files.h"
#include "media/music_list.h"
#include "media/radio_address.h"

namespace corvane::media {
namespace {

constexpr const char* kLocalPlay = "本地播放";
constexpr const char* kWebPlay = "在线播放";
constexpr const char* kBuffering = "正在缓存";
constexpr const char* kTimedOut = "连接超时";
// Playback pauses when it gets this close to what has arrived.
constexpr double kCatchUpMargin = 1.1;
constexpr const char* kRadio = "在线电台";
constexpr const char* kUnknownTitle = "未知标题";
constexpr const char* kPlayError = "播放出错";
constexpr std::string_view kShellScheme = "mms://";

}  // namespace

Player::Player(PlaybackEngine& engine, PlayList& list, PlayerHooks hooks)
    : engine_(engine), list_(list), hooks_(std::move(hooks)) {
  EngineEvents events;
  // Each handler copies its arguments into the posted task, so nothing from the engine thread is
  // touched after the event returns.
  events.state_changed = [this](EngineState state) { hooks_.post([this, state] { OnEngineState(state); }); };
  events.position_changed = [this](std::int64_t position, std::int64_t length) {
    hooks_.post([this, position, length] { OnEnginePosition(position, length); });
  };
  events.clip_ended = [this] { hooks_.post([this] { OnClipEnded(); }); };
  events.failed = [this](const std::string& reason) { hooks_.post([this, reason] { OnEngineFailed(reason); }); };
  engine_.SetEvents(std::move(events));
}

bool Player::PlayFile(const std::string& path, bool online) {
  radio_mode_ = false;
  // Playing a local file ends any download being listened to. An online play is the listened-to
  // file itself, so the download is kept.
  if (!online) StopOnlineListen();
  shown_.indicator = online ? SourceIndicator::kWeb : SourceIndicator::kLocal;
  shown_.status = online ? kWebPlay : kLocalPlay;
  Changed();
  if (!IsPlayable(path) || !engine_.Available()) return false;
  // Online sources and RealMedia files use the streaming role. Switching roles stops the engine
  // and converts the stored volume.
  SwitchBackend(online || IsRealMedia(path) ? BackendRole::kStreaming : BackendRole::kFile);
  // A listened-to download opens as a growing file readable up to what has arrived in order. Other
  // online sources open as streams and local files open with a wait.
  const bool growing = online && listening_;
  const bool opened = growing   ? engine_.OpenGrowingFile(path, ListeningReadable())
                      : online ? engine_.OpenStream(path)
                               : engine_.OpenFile(path);
  if (!opened) return false;

  shown_.title = TitleOf(growing ? listen_name_ : path);
  // When the length is still unknown, this is 0 and OnEnginePosition fills it in once a length
  // arrives.
  ms_per_pixel_ = engine_.Length() / kPositionRange;
  shown_.length = "/ " + TimeText(engine_.Length() / 1000);
  shown_.elapsed = TimeText(0);
  shown_.position_left = kPositionThumbMin;
  SetState(PlayState::kPlaying);
  ApplyStoredVolume();
  Changed();
  return true;
}

void Player::PlayRadioUrl(const std::string& address, const std::string& station) {
  // The station's display name and the shell check both use the converted address; radio_address_
  // keeps the one given, for station_titled.
  const std::string url = RadioAddressFromPpp(address);
  if (!engine_.Available()) {
    if (hooks_.engine_missing) hooks_.engine_missing();
    return;
  }
  radio_mode_ = true;
  radio_url_ = url;
  radio_address_ = address;
  station_ = station.empty() ? StationNameOf(url) : station;
  // The leading '*' marks a title not yet known. OnEngineState replaces it on the first playing
  // state.
  shown_.title = "*" + std::string(kUnknownTitle) + "* 【" + station_ + "】";
  Changed();
  if (app::AsciiLower(std::string_view(url).substr(0, kShellScheme.size())) == kShellScheme) {
    if (hooks_.open_in_shell) hooks_.open_in_shell(url);
    return;
  }
  shown_.indicator = SourceIndicator::kWeb;
  shown_.status = kRadio;
  SwitchBackend(BackendRole::kStreaming);
  list_.ClearMark();
  if (!engine_.OpenStream(url)) {
    SetState(PlayState::kStopped);
    return;
  }
  ms_per_pixel_ = engine_.Length() / kPositionRange;
  shown_.length = "/ " + TimeText(0);
  shown_.elapsed = TimeText(0);
  shown_.position_left = kPositionThumbMin;
  SetState(PlayState::kPlaying);
  ApplyStoredVolume();
  Changed();
}

void Player::StepPlayList(int offset) {
  list_.Step(offset, [this](int row) { return PlayRow(row); });
  Changed();
}

bool Player::PlayRow(int row) {
  // The reference lets changes to the row's location and tags persist in the play list.
  TAMusic& item = list_.Items()[static_cast<std::size_t>(row)];
  std::error_code error;
  if (!item.local) {
    // A network row may have been downloaded meanwhile: find_local looks it up by key and, on a
    // hit, the row becomes local with its tags read.
    const std::optional<std::string> path = hooks_.find_local ? hooks_.find_local(item.Key()) : std::nullopt;
    if (path) {
      item.local = true;
      item.path = *path;
      const Id3v1Tag tag = ReadId3v1(item.path);
      item.artist = tag.artist;
      item.album = tag.album;
      if (hooks_.list_changed) hooks_.list_changed();
    }
  } else if (!std::filesystem::is_regular_file(item.path, error)) {
    item.local = false;
    item.path = kNoLocalPath;
    if (hooks_.list_changed) hooks_.list_changed();
  }
  if (item.local) {
    ReadTags(item);  // what is playing shows its artist and album
    if (!PlayFile(item.path, false)) return false;
  } else {
    // A network item plays only by listening while it downloads.
    if (!engine_.Available() || !CanListenOnline(item.name, item.size) || !hooks_.listen_start) return false;
    StartOnlineListen(item);
    // StartOnlineListen sets listening_ only when listen_start accepted, so that flag says whether
    // the row started.
    if (!listening_) return false;
  }
  now_playing_key_ = item.Key();
  return true;
}

void Player::StartOnlineListen(const TAMusic& item) {
  // The engine is stopped and any earlier download cancelled before a new one starts, so only one
  // listened-to download is active.
  engine_.Stop();
  StopOnlineListen();
  // The target is the item's own path when it is local or has one, or when no listen_target hook
  // is set; otherwise the hook picks the target.
  const std::string target = item.local || item.path != kNoLocalPath || !hooks_.listen_target
                                 ? item.path
                                 : hooks_.listen_target(item);
  if (!hooks_.listen_start || !hooks_.listen_start(item, target)) return;
  listening_ = true;
  ListenTimer(true);
  listen_key_ = item.Key();
  listen_name_ = item.name;
  shown_.title = TitleOf(item.name);
  shown_.indicator = SourceIndicator::kWebWait;
  shown_.status = kBuffering;
  shown_.position_left = kPositionThumbMin;
  Changed();
}

void Player::StopOnlineListen() {
  if (listening_ && !listen_key_.empty() && hooks_.listen_cancel) hooks_.listen_cancel(listen_key_);
  listening_ = false;
}

void Player::NotifyPlayOnline(const std::string& file_id, const std::string& file, bool continu) {
  ListenTimer(false);
  radio_mode_ = false;
  // Notices for another download, or after listening stopped, are ignored once the timer is
  // stopped.
  if (!listening_ || file_id != listen_key_) return;
  // The first notice opens the file; later ones only move the readable mark and resume from a data
  // pause.
  if (!continu) {
    PlayFile(file, true);
    return;
  }
  FollowListening();
  engine_.Resume();
  SetState(PlayState::kPlaying);
  shown_.indicator = SourceIndicator::kWeb;
  shown_.status = kWebPlay;
  Changed();
}

void Player::OnlineTimedOut() {
  // Radio has no next row to move to, so a timeout there changes nothing.
  if (radio_mode_) return;
  shown_.indicator = SourceIndicator::kWebWait;
  shown_.status = kTimedOut;
  StepPlayList(kStepNext);
}

void Player::FollowListening() {
  if (!listening_) return;
  engine_.SetReadable(ListeningReadable());
  // The engine keeps some of the file in its own buffers, and blocks that
  // arrived out of order count as received, so the position can stay short
  // of the download for ever while the engine has nothing left to read:
  // that, too, is playback that caught up.
  if (engine_.WaitingForData() && DownloadGoesOn()) PauseForListeningData();
}

bool Player::DownloadGoesOn() const {
  const std::optional<ListenProgress> progress =
      hooks_.listen_progress ? hooks_.listen_progress(listen_key_) : std::nullopt;
  // A total of 0 means the size is unknown, which does not count as a download going on.
  return progress && progress->total > 0 && progress->received < progress->total;
}

ListeningDownloadShown DescribeListeningDownload(const std::optional<ListenProgress>& progress) {
  // The finished bar spans the whole range, kDownloadBarSpan less the thumb offset.
  const ListeningDownloadShown finished{"完成", kDownloadBarSpan - kPositionThumbMin};
  // No progress means the download is no longer listed, which is taken as finished.
  if (!progress || (progress->total > 0 && progress->received == progress->total)) return finished;
  const std::string percent = app::FormatPercent(progress->total, progress->received);
  int bar = 0;
  // For example, half received gives half of kDownloadBarSpan less kPositionThumbMin. Small
  // fractions are clamped to 0 below.
  if (progress->total > 0 && progress->received > 0)
    bar = static_cast<int>(static_cast<double>(progress->received) / static_cast<double>(progress->total) *
                           kDownloadBarSpan) -
          kPositionThumbMin;
  return {percent + " " + app::FormatSize(progress->speed), std::max(0, bar)};
}

std::optional<ListeningDownloadShown> Player::ListeningDownload() const {
  if (!listening_ || !hooks_.listen_progress) return std::nullopt;
  return DescribeListeningDownload(hooks_.listen_progress(listen_key_));
}

std::int64_t Player::ListeningReadable() const {
  const std::optional<ListenProgress> progress =
      hooks_.listen_progress ? hooks_.listen_progress(listen_key_) : std::nullopt;
  // A download no longer listed has finished: the file is whole.
  if (!progress) return GrowingFile::kWhole;
  // Only bytes received in order are readable; once they reach the total, even when the total is
  // 0, the whole file is.
  return progress->in_order >= progress->total ? GrowingFile::kWhole : progress->in_order;
}

void Player::WaitForListeningData(std::int64_t position_ms, std::int64_t length_ms) {
  if (!listening_ || state_ != PlayState::kPlaying || position_ms <= 0 || length_ms <= 0 || !hooks_.listen_progress)
    return;
  const std::optional<ListenProgress> progress = hooks_.listen_progress(listen_key_);
  if (!progress || progress->total <= 0 || progress->received >= progress->total) return;
  const double arrived = static_cast<double>(progress->received) / static_cast<double>(progress->total);
  const double played = static_cast<double>(position_ms) / static_cast<double>(length_ms);
  // Example: at 50 s of 100 s, played is 0.5 and the bar is 0.55; 54% received pauses, 60% plays
  // on.
  if (arrived >= played * kCatchUpMargin) return;
  PauseForListeningData();
}

void Player::PauseForListeningData() {
  // Only a playing clip is paused, so repeated calls do not restart the timer or the continue
  // hook.
  if (state_ != PlayState::kPlaying) return;
  engine_.Pause();
  SetState(PlayState::kPaused);
  shown_.indicator = SourceIndicator::kWebWait;
  shown_.status = kBuffering;
  ListenTimer(true);
  // listen_continue is given the key of the download that playback is waiting on.
  if (hooks_.listen_continue) hooks_.listen_continue(listen_key_);
}

void Player::ListenTimer(bool start) {
  if (hooks_.listen_timer) hooks_.listen_timer(start);
}

void Player::SwitchBackend(BackendRole role) {
  // A no-op when the role is unchanged, so the engine is only stopped on a real switch.
  if (role == backend_) return;
  stored_volume_ = ConvertStoredVolume(stored_volume_, backend_, role);
  engine_.Stop();
  backend_ = role;
}

void Player::ApplyStoredVolume() {
  const int volume = EngineVolume(stored_volume_, backend_);
  if (engine_.Volume() != volume) engine_.SetVolume(volume);
  shown_.volume_left = VolumeThumbLeft(stored_volume_, backend_);
  RefreshMute();
}

// mute_shown is true when the engine is audible.
void Player::RefreshMute() { shown_.mute_shown = engine_.Volume() != 0; }

void Player::Play() {
  if (state_ == PlayState::kPlaying) return;
  if (state_ == PlayState::kStopped) {
    // A stopped player replays the focused row, or row 0 when nothing has the focus.
    StepPlayList(kStepSame);
    return;
  }
  engine_.Resume();
  SetState(PlayState::kPlaying);
}

void Player::Pause() {
  // Pausing what does not play would leave nothing to resume.
  if (state_ != PlayState::kPlaying) return;
  engine_.Pause();
  SetState(PlayState::kPaused);
}

void Player::Stop() {
  if (state_ == PlayState::kStopped) return;
  engine_.Stop();
  shown_.position_left = kPositionThumbMin;
  shown_.elapsed = TimeText(0);
  SetState(PlayState::kStopped);
  // The download is cancelled after the engine stops, so nothing is left reading the growing file.
  StopOnlineListen();
}

void Player::Previous() { StepOrStation(kStepPrevious); }
void Player::Next() { StepOrStation(kStepNext); }

void Player::StepOrStation(int offset) {
  if (!radio_mode_) {
    StepPlayList(offset);
  } else if (hooks_.step_station) {
    hooks_.step_station(offset);
  }
}

void Player::Mute() {
  // Only the engine volume is zeroed; stored_volume_ is kept so Unmute can restore it.
  engine_.SetVolume(0);
  shown_.volume_left = kVolumeThumbMin;
  RefreshMute();
  Changed();
}

void Player::Unmute() {
  ApplyStoredVolume();
  Changed();
}

void Player::SeekToThumb(int left) {
  left = std::clamp(left, kPositionThumbMin, kPositionThumbMax);
  // The thumb's offset from its left end times the milliseconds per pixel gives the position.
  SeekTo(static_cast<std::int64_t>(left - kPositionThumbMin) * ms_per_pixel_);
}

void Player::SeekTo(std::int64_t position_ms) {
  // A clip of unknown length, such as a stream, cannot be sought.
  if (engine_.Length() == 0) return;
  position_ms = std::clamp<std::int64_t>(position_ms, 0, engine_.Length());
  if (ms_per_pixel_ > 0) {
    shown_.position_left = std::min(static_cast<int>(position_ms / ms_per_pixel_) + kPositionThumbMin, kPositionThumbMax);
  }
  // When not playing, the focused row is started first and the seek then applies to it.
  if (state_ != PlayState::kPlaying) StepPlayList(kStepSame);
  engine_.Seek(position_ms);
  Changed();
}

void Player::SetStoredVolume(int stored) {
  // The stored volume has a range of 0..1000 under the file role and 0..100 under the streaming
  // role.
  stored_volume_ = std::clamp(stored, 0, backend_ == BackendRole::kFile ? 1000 : 100);
  engine_.SetVolume(EngineVolume(stored_volume_, backend_));
  shown_.volume_left = VolumeThumbLeft(stored_volume_, backend_);
  RefreshMute();
  Changed();
}

void Player::SetVolumeThumb(int left) {
  left = std::clamp(left, kVolumeThumbMin, kVolumeThumbMax);
  stored_volume_ = VolumeFromThumb(left, backend_);
  engine_.SetVolume(EngineVolume(stored_volume_, backend_));
  shown_.volume_left = left;
  RefreshMute();
  Changed();
}

void Player::SetState(PlayState state) {
  // Same-state calls return early, so no Changed is announced for them.
  if (state_ == state) return;
  state_ = state;
  Changed();
}

void Player::Changed() {
  if (hooks_.changed) hooks_.changed();
}

void Player::OnEngineState(EngineState state) {
  switch (state) {
    case EngineState::kPlaying:
      SetState(PlayState::kPlaying);
      if (radio_mode_ && shown_.title.starts_with('*')) {
        const std::string title = engine_.Title();
        shown_.title = (title.empty() ? std::string(kUnknownTitle) : title) + " 【" + station_ + "】";
        Changed();
        if (!title.empty() && hooks_.station_titled) hooks_.station_titled(radio_address_, title);
      }
      break;
    case EngineState::kPaused:
      SetState(PlayState::kPaused);
      break;
    case EngineState::kStopped:
      // The engine stops after a clip ends or fails as well, so the now-playing mark is cleared.
      list_.ClearMark();
      SetState(PlayState::kStopped);
      break;
  }
}

void Player::OnEnginePosition(std::int64_t position_ms, std::int64_t length_ms) {
  // While the user drags the position thumb, engine positions would fight the drag.
  if (dragging_position_) return;
  if (ms_per_pixel_ == 0 && length_ms > 0) {
    ms_per_pixel_ = length_ms / kPositionRange;
    shown_.length = "/ " + TimeText(length_ms / 1000);
  }
  const int left = ms_per_pixel_ > 0 ? static_cast<int>(position_ms / ms_per_pixel_) + kPositionThumbMin
                                     : kPositionThumbMin;
  shown_.position_left = std::min(left, kPositionThumbMax);
  shown_.elapsed = TimeText(position_ms / 1000);
  // Every position report also checks whether playback is close to overtaking the download.
  WaitForListeningData(position_ms, length_ms);
  Changed();
}

void Player::OnClipEnded() {
  if (radio_mode_) return;
  shown_.position_left = kPositionThumbMin;
  // Without an options hook, default options apply, so the next row plays.
  StepPlayList(AdvanceOffset(hooks_.options ? hooks_.options() : PlayOptions{}));
}

void Player::OnEngineFailed(const std::string& reason) {
  list_.ClearMark();
  // A station that cannot be reached says so on the strip too.
  if (radio_mode_) shown_.status = kPlayError;
  SetState(PlayState::kStopped);
  Changed();
  // stream_failed only hears of failures under the streaming role.
  if (backend_ == BackendRole::kStreaming && hooks_.stream_failed) hooks_.stream_failed(reason);
}

}  // namespace corvane::media
