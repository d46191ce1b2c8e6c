#pragma once
// Player: the logic of the player strip. It steps the play list, opens files
// in one of the two back-end roles on one playback engine (converting the
// stored volume when the role changes), follows the engine's reports (end of
// a clip advances by the play options) and keeps what the strip shows.
//
// Threads: every call, and every hook, on the thread that owns the player
// (the UI thread in the client). Engine events arrive on the engine's thread
// and are handed over through `post`; the engine must be destroyed before the
// player, so no posted call outlives it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "media/play_list.h"
#include "media/play_options.h"
#include "media/playback_engine.h"
#include "media/volume_scale.h"

namespace corvane::media {

enum class PlayState { kPlaying = 0, kPaused = 1, kStopped = 2 };
enum class SourceIndicator { kLocal, kWeb, kWebWait };  // "本地播放", "在线播放", "在线缓存"

constexpr int kPositionThumbMin = 5;
constexpr int kPositionThumbMax = 125;
constexpr int kPositionRange = 120;  // pixels of the position slider

// What the strip shows; the window re-reads it on `changed`.
struct PlayerShown {
  std::string title = "Corvane P2P Play";
  SourceIndicator indicator = SourceIndicator::kLocal;
  std::string status = "等待播放";
  std::string elapsed = "00:00";
  std::string length = "/ 00:00";
  int position_left = kPositionThumbMin;
  int volume_left = kVolumeThumbMin;
  bool mute_shown = true;  // else the unmute button
};

// How far the listening download got, in bytes.
struct ListenProgress {
  std::int64_t received = 0;
  std::int64_t total = 0;
  std::int64_t in_order = 0;  // the leading bytes that all arrived
  std::int64_t speed = 0;     // bytes in the last second
};

// The listening download as the strip shows it under the position slider:
// its label ("12.34% 20.00K", "完成") and the download bar's width.
struct ListeningDownloadShown {
  std::string text;
  int bar_width = 0;
  bool operator==(const ListeningDownloadShown&) const = default;
};
constexpr int kDownloadBarSpan = 142;  // the bar's width at 100 %, plus its 5-pixel inset
// No progress means the download has left the list: it finished.
ListeningDownloadShown DescribeListeningDownload(const std::optional<ListenProgress>& progress);

struct PlayerHooks {
  // Runs `call` later on the player's thread (engine events).
  std::function<void(std::function<void()> call)> post;
  // Something shown or the play state changed.
  std::function<void()> changed;
  // The play list's rows changed (a row became local or lost its file).
  std::function<void()> list_changed;
  // The local path the share index holds for a FileID, if any.
  std::function<std::optional<std::string>(const std::string& file_id)> find_local;
  // The play options at the moment a clip ends.
  std::function<PlayOptions()> options;
  // A stream could not be played: the engine's reason.
  std::function<void(const std::string& reason)> stream_failed;

  // --- Radio ---
  // The engine cannot play at all: offer the plug-in's download.
  std::function<void()> engine_missing;
  // An address the desktop opens instead ("mms://").
  std::function<void(const std::string& address)> open_in_shell;
  // Previous / next station of the current radio group (the radio page).
  std::function<void(int offset)> step_station;
  // The stream named itself while its title still began with "*": the
  // address as PlayRadioUrl was given it, and the stream's title.
  std::function<void(const std::string& address, const std::string& title)> station_titled;

  // --- Listening while a file downloads (the transfer component) ---
  // Adds the listening download of a network item into `target` and looks
  // for its holders; false when it could not be added.
  std::function<bool(const TAMusic& item, const std::string& target)> listen_start;
  std::function<void(const std::string& key)> listen_cancel;
  // Asks for a report (NotifyPlayOnline with `continu`) once more has arrived.
  std::function<void(const std::string& key)> listen_continue;
  std::function<std::optional<ListenProgress>(const std::string& key)> listen_progress;
  // Where the download of a listened item goes: the download folder's music
  // folder and the item's name.
  std::function<std::string(const TAMusic& item)> listen_target;
  // Starts (true) or stops the listening time-out; when it fires, the window
  // calls OnlineTimedOut.
  std::function<void(bool start)> listen_timer;
};

class Player {
 public:
  Player(PlaybackEngine& engine, PlayList& list, PlayerHooks hooks);
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Opens and plays one file; `online` marks a file still downloading.
  bool PlayFile(const std::string& path, bool online);
  // Plays a row of the play list (offsets in play_options.h).
  void StepPlayList(int offset);
  // Listens to a network item while it downloads: the download starts now,
  // playback when the transfer component reports enough data.
  void StartOnlineListen(const TAMusic& item);
  // Cancels the listening download, if any.
  void StopOnlineListen();
  // The transfer component's report for the listening download: `file` is the
  // partly downloaded file to open, or, with `continu`, more data arrived
  // after playback caught up.
  void NotifyPlayOnline(const std::string& file_id, const std::string& file, bool continu);
  // The listening time-out fired: go on with the next row.
  void OnlineTimedOut();
  // Lets playback of the listening file read on as far as its download got;
  // called every tick of the strip's timer.
  void FollowListening();
  // What the strip shows of the listening download; nothing while no
  // listening is active.
  std::optional<ListeningDownloadShown> ListeningDownload() const;
  bool Listening() const { return listening_; }
  const std::string& ListeningKey() const { return listen_key_; }

  // Plays a radio address ("ppp://" ones converted first); an empty station
  // name is taken from the address.
  void PlayRadioUrl(const std::string& address, const std::string& station);

  // The strip's buttons.
  void Play();
  void Pause();
  void Stop();
  void Previous();
  void Next();
  void Mute();
  void Unmute();
  // The thumbs, moved by a press or released after a drag (clamped here).
  void SeekToThumb(int left);
  void SetVolumeThumb(int left);
  void SetDraggingPosition(bool dragging) { dragging_position_ = dragging; }
  // The same from a position in milliseconds (desktop media controls).
  void SeekTo(std::int64_t position_ms);
  // A stored volume on the current role's scale, clamped to it.
  void SetStoredVolume(int stored);

  PlayState State() const { return state_; }
  bool RadioMode() const { return radio_mode_; }
  const std::string& RadioUrl() const { return radio_url_; }
  const std::string& Station() const { return station_; }
  BackendRole Backend() const { return backend_; }
  int StoredVolume() const { return stored_volume_; }
  std::int64_t MsPerPixel() const { return ms_per_pixel_; }
  // The FileID of the row playing last, empty before any.
  const std::string& NowPlayingKey() const { return now_playing_key_; }
  const PlayerShown& Shown() const { return shown_; }
  PlaybackEngine& Engine() { return engine_; }
  PlayList& List() { return list_; }

 private:
  bool PlayRow(int row);
  void StepOrStation(int offset);
  void SwitchBackend(BackendRole role);
  void ApplyStoredVolume();
  void RefreshMute();
  void SetState(PlayState state);
  void Changed();

  // Engine reports, on the player's thread.
  void OnEngineState(EngineState state);
  void OnEnginePosition(std::int64_t position_ms, std::int64_t length_ms);
  void OnClipEnded();
  void OnEngineFailed(const std::string& reason);
  // Pauses when the position says playback of the listening file has caught
  // up with its download.
  void WaitForListeningData(std::int64_t position_ms, std::int64_t length_ms);
  // Playback caught up: pause and ask for a report once more has arrived.
  void PauseForListeningData();
  bool DownloadGoesOn() const;
  void ListenTimer(bool start);
  // The leading bytes of the listening file that playback may read.
  std::int64_t ListeningReadable() const;

  PlaybackEngine& engine_;
  PlayList& list_;
  PlayerHooks hooks_;

  PlayState state_ = PlayState::kStopped;
  BackendRole backend_ = BackendRole::kFile;
  int stored_volume_ = 1000;
  std::int64_t ms_per_pixel_ = 0;
  bool dragging_position_ = false;
  bool radio_mode_ = false;
  std::string radio_url_;
  std::string radio_address_;  // as given, before "ppp://" conversion
  std::string station_;
  std::string now_playing_key_;
  bool listening_ = false;
  std::string listen_key_;
  std::string listen_name_;  // the item's file name, shown as the title
  PlayerShown shown_;
};

}  // namespace corvane::media
