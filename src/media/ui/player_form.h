#pragma once
// TPlayerForm: the player strip, 55 pixels high, filling its host panel in
// the main window. It owns the play list, the player logic and the libmpv
// engine, shows what the player keeps (title scrolling when it does not fit,
// timer, status, source indicator, thumbs) and forwards the buttons and
// sliders. Engine events reach it as queued calls.
// UI thread only.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/mpv_engine.h"
#include "media/play_list.h"
#include "media/player.h"

class QLabel;
class QTimer;
class QToolButton;

namespace corvane::media::ui {

class TStepTrack;

struct PlayerFormHooks {
  // The local path the share index holds for a FileID.
  std::function<std::optional<std::string>(const std::string& file_id)> find_local;
  // The play options (random, lock) as the options hold them now.
  std::function<PlayOptions()> options;
  // A stream could not be played: show the warning with the engine's reason.
  std::function<void(const QString& reason)> show_play_error;
  // Listening while a file downloads, through the transfer component (see
  // PlayerHooks); the window adds the 30-second time-out.
  std::function<bool(const TAMusic& item, const std::string& target)> listen_start;
  std::function<void(const std::string& key)> listen_cancel;
  std::function<void(const std::string& key)> listen_continue;
  std::function<std::optional<ListenProgress>(const std::string& key)> listen_progress;
  std::function<std::string(const TAMusic& item)> listen_target;
  // The playback library could not start: offer the plug-in's download.
  std::function<void()> engine_missing;
  // A play-list row became local or lost its file (the music page stores it).
  std::function<void()> list_changed;
  // Previous (-1) / next (1) station, in radio mode (the radio page).
  std::function<void(int offset)> step_station;
  // The playing stream named the station given by `address` (the radio page
  // renames its "*"-titled history entry).
  std::function<void(const std::string& address, const std::string& title)> station_titled;
};

class TPlayerForm final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 55;
  static constexpr int kTimerMs = 100;
  static constexpr int kScrollStep = 2;
  static constexpr int kTitleLeft = 2;
  static constexpr int kOnlineTimeOutMs = 30000;

  // `audio_output` is libmpv's "ao" ("null" in tests).
  TPlayerForm(const QString& audio_output, PlayerFormHooks hooks, QWidget* parent = nullptr);
  ~TPlayerForm() override;

  Player& Logic() { return *player_; }
  PlayList& List() { return list_; }

  // Closing the player window: playback stops.
  void ClosePlayer();

 signals:
  // The play state, title or volume changed (desktop controls follow).
  void PlayerChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void Refresh();
  void Tick();  // Timer1
  // The listening download's label and bar, hidden while nothing is listened to.
  void ShowListeningDownload();
  void FitTitlePanel();
  void SetTitle(const QString& title);

  PlayList list_;
  PlayerFormHooks hooks_;
  std::unique_ptr<Player> player_;
  std::unique_ptr<MpvEngine> engine_;  // ends before the player (see ~TPlayerForm)

  QToolButton* play_ = nullptr;
  QToolButton* pause_ = nullptr;
  QToolButton* stop_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QToolButton* mute_ = nullptr;
  QToolButton* unmute_ = nullptr;
  TStepTrack* position_ = nullptr;
  TStepTrack* volume_ = nullptr;
  QLabel* download_bar_ = nullptr;
  QWidget* caption_panel_ = nullptr;
  QWidget* title_panel_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* title_copy_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QLabel* length_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* download_info_ = nullptr;
  QLabel* local_play_ = nullptr;
  QLabel* web_play_ = nullptr;
  QLabel* web_wait_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* online_time_out_ = nullptr;
};

}  // namespace corvane::media::ui
