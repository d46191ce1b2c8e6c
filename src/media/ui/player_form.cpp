/*
 * Builds the 55-pixel player strip and ties it to the player logic. The constructor creates the
 * libmpv engine and fills a PlayerHooks set that forwards player events to the form's own hooks or
 * to Qt timers. It then creates the Player on that engine and the form's play list. The player
 * calls changed, and Refresh then copies its Shown state into the buttons, labels and thumbs.
 * Engine callbacks return through post as queued calls on the UI thread. A 100 ms timer drives
 * Tick, which follows any listening download and scrolls a title that is wider than its panel.
 */
#include "media/ui/player_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "media/ui/step_track.h"
#include "platform/shell_open.h"

namespace corvane::media::ui {
namespace {

// Size of the position track. Its width is also passed as the track's press width.
constexpr QSize kPositionTrack{147, 24};
constexpr QSize kVolumeTrack{87, 25};
constexpr int kVolumePressWidth = 87;
constexpr int kCaptionMargin = 38;  // the title panel is the caption panel less this

QString Q(const std::string& text) { return QString::fromStdString(text); }

QToolButton* NewButton(const char* name, QStyle::StandardPixmap icon, const QString& hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(hint);
  button->setAutoRaise(true);
  return button;
}

QLabel* NewLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

// Skips setText when nothing changed, so labels are not relaid out on every Refresh.
void SetTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

}  // namespace

TPlayerForm::TPlayerForm(const QString& audio_output, PlayerFormHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("playerForm"));
  setFixedHeight(kHeight);
  MpvEngineConfig config;
  config.audio_output = audio_output.toStdString();
  // The engine is built before the player, which is given a reference to it.
  engine_ = std::make_unique<MpvEngine>(config);

  PlayerHooks logic;
  // Runs engine callbacks on the UI thread: a queued invocation on this object runs the call from
  // the event loop, and Qt discards pending calls when this object is destroyed.
  logic.post = [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
  logic.changed = [this] { Refresh(); };
  // Each forwarded hook is checked before it is called, so an unset hook gives an empty result
  // (nullopt, default options, no call) instead of invoking an empty function.
  logic.find_local = [this](const std::string& id) {
    return hooks_.find_local ? hooks_.find_local(id) : std::nullopt;
  };
  logic.options = [this] { return hooks_.options ? hooks_.options() : PlayOptions{}; };
  logic.stream_failed = [this](const std::string& reason) {
    if (hooks_.show_play_error) hooks_.show_play_error(Q(reason));
  };
  logic.open_in_shell = [](const std::string& address) { platform::ShellOpen(address); };
  logic.list_changed = [this] {
    if (hooks_.list_changed) hooks_.list_changed();
  };
  // The listening hooks are copied as they are, so unset ones stay empty inside PlayerHooks.
  logic.listen_start = hooks_.listen_start;
  logic.listen_cancel = hooks_.listen_cancel;
  logic.listen_continue = hooks_.listen_continue;
  logic.listen_progress = hooks_.listen_progress;
  logic.listen_target = hooks_.listen_target;
  // The time-out timer is created before any listen_timer call can reach it. Being single-shot, it
  // fires once 30 seconds after each start, and stop cancels it.
  online_time_out_ = new QTimer(this);
  online_time_out_->setObjectName(QStringLiteral("TimerOnlineTimeOut"));
  online_time_out_->setSingleShot(true);
  online_time_out_->setInterval(kOnlineTimeOutMs);
  logic.listen_timer = [this](bool start) {
    if (start) {
      online_time_out_->start();
    } else {
      online_time_out_->stop();
    }
  };
  logic.engine_missing = [this] {
    if (hooks_.engine_missing) hooks_.engine_missing();
  };
  logic.step_station = [this](int offset) {
    if (hooks_.step_station) hooks_.step_station(offset);
  };
  logic.station_titled = [this](const std::string& address, const std::string& title) {
    if (hooks_.station_titled) hooks_.station_titled(address, title);
  };
  player_ = std::make_unique<Player>(*engine_, list_, std::move(logic));
  // Connected only after player_ is set, because the lambda dereferences it.
  connect(online_time_out_, &QTimer::timeout, this, [this] { player_->OnlineTimedOut(); });

  // Controls are built after the player exists because their handlers and Refresh use player_.
  BuildControls();
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("Timer1"));
  timer_->setInterval(kTimerMs);
  connect(timer_, &QTimer::timeout, this, &TPlayerForm::Tick);
  timer_->start();
  // Shows the player's initial state before the first tick.
  Refresh();
}

TPlayerForm::~TPlayerForm() {
  // The engine's thread ends first; calls it queued die with this object.
  engine_.reset();
}

void TPlayerForm::BuildControls() {
  play_ = NewButton("ImgPlay", QStyle::SP_MediaPlay, QString(), this);
  pause_ = NewButton("ImgPause", QStyle::SP_MediaPause, QString(), this);
  stop_ = NewButton("ImgStop", QStyle::SP_MediaStop, QStringLiteral("停止播放"), this);
  previous_ = NewButton("ImgPriv", QStyle::SP_MediaSkipBackward, QStringLiteral("播放前一文件"), this);
  next_ = NewButton("ImgNext", QStyle::SP_MediaSkipForward, QStringLiteral("播放下一文件"), this);
  mute_ = NewButton("ImgMute", QStyle::SP_MediaVolume, QStringLiteral("关闭声音"), this);
  unmute_ = NewButton("ImgUnMute", QStyle::SP_MediaVolumeMuted, QStringLiteral("打开声音"), this);
  // Each button only calls the Player. The visible state changes later, through the changed hook
  // and Refresh.
  connect(play_, &QToolButton::clicked, this, [this] { player_->Play(); });
  connect(pause_, &QToolButton::clicked, this, [this] { player_->Pause(); });
  connect(stop_, &QToolButton::clicked, this, [this] { player_->Stop(); });
  connect(previous_, &QToolButton::clicked, this, [this] { player_->Previous(); });
  connect(next_, &QToolButton::clicked, this, [this] { player_->Next(); });
  connect(mute_, &QToolButton::clicked, this, [this] { player_->Mute(); });
  connect(unmute_, &QToolButton::clicked, this, [this] { player_->Unmute(); });

  position_ = new TStepTrack(QStringLiteral("ImgPalyStep"), kPositionTrack, kPositionThumbMin, kPositionThumbMax,
                             kPositionTrack.width(), this);
  position_->Thumb()->setObjectName(QStringLiteral("ImgPlayStep"));
  download_bar_ = NewLabel("ImgDownPos", QString(), position_);
  // The download bar lies along the bottom of the position track, starting at the thumb's minimum
  // x with zero width; ShowListeningDownload sets its width.
  download_bar_->setGeometry(kPositionThumbMin, kPositionTrack.height() - 4, 0, 3);
  download_bar_->setAutoFillBackground(true);
  download_bar_->setBackgroundRole(QPalette::Highlight);
  // A press on the bar is a press on the track.
  download_bar_->setAttribute(Qt::WA_TransparentForMouseEvents);
  download_bar_->setVisible(false);
  // A press seeks straight to the pressed x. The player is told a drag is in progress from
  // DragStarted until Released, and the release seeks to the thumb's final left edge.
  connect(position_, &TStepTrack::Pressed, this, [this](int x) { player_->SeekToThumb(x); });
  connect(position_, &TStepTrack::DragStarted, this, [this] { player_->SetDraggingPosition(true); });
  connect(position_, &TStepTrack::Released, this, [this](int left) {
    player_->SetDraggingPosition(false);
    player_->SeekToThumb(left);
  });

  volume_ = new TStepTrack(QStringLiteral("Image4"), kVolumeTrack, kVolumeThumbMin, kVolumeThumbMax,
                           kVolumePressWidth, this);
  volume_->Thumb()->setObjectName(QStringLiteral("ImgMasterStep"));
  connect(volume_, &TStepTrack::Pressed, this, [this](int x) { player_->SetVolumeThumb(x); });
  connect(volume_, &TStepTrack::Released, this, [this](int left) { player_->SetVolumeThumb(left); });

  caption_panel_ = new QWidget(this);
  caption_panel_->setObjectName(QStringLiteral("captionPanel"));
  // This filter keeps the title panel fitted to the caption panel; see eventFilter.
  caption_panel_->installEventFilter(this);
  title_panel_ = new QWidget(caption_panel_);
  title_panel_->setObjectName(QStringLiteral("titlePanel"));
  title_ = NewLabel("lbInputNameText", QStringLiteral("Corvane P2P Play"), title_panel_);
  title_copy_ = NewLabel("lbBakInputNameText", QStringLiteral("Bak Cap"), title_panel_);
  // The copy is shown only while a title too wide for its panel scrolls.
  title_copy_->setVisible(false);
  elapsed_ = NewLabel("lbTimecodeText", QStringLiteral("00:00"), this);
  length_ = NewLabel("lbPlayTimeCount", QStringLiteral("/ 00:00"), this);
  status_ = NewLabel("lbOnlineSta", QStringLiteral("等待播放"), this);
  download_info_ = NewLabel("lbDownInfo", QStringLiteral("00.00% 24K"), this);
  download_info_->setVisible(false);
  local_play_ = NewLabel("ImgLocatePlay", QStringLiteral("本"), this);
  local_play_->setToolTip(QStringLiteral("本地播放"));
  web_play_ = NewLabel("ImgWebPlay", QStringLiteral("网"), this);
  web_play_->setToolTip(QStringLiteral("在线播放"));
  web_wait_ = NewLabel("ImgWebWaitPlay", QStringLiteral("缓"), this);
  web_wait_->setToolTip(QStringLiteral("在线缓存"));

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(local_play_);
  top->addWidget(web_play_);
  top->addWidget(web_wait_);
  // The caption panel takes the top row's spare width, and the status label takes the bottom
  // row's.
  top->addWidget(caption_panel_, 1);
  top->addWidget(elapsed_);
  top->addWidget(length_);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  for (QWidget* widget : {static_cast<QWidget*>(play_), static_cast<QWidget*>(pause_), static_cast<QWidget*>(stop_),
                          static_cast<QWidget*>(previous_), static_cast<QWidget*>(next_)}) {
    bottom->addWidget(widget);
  }
  bottom->addWidget(position_);
  bottom->addWidget(mute_);
  bottom->addWidget(unmute_);
  bottom->addWidget(volume_);
  bottom->addWidget(status_, 1);
  bottom->addWidget(download_info_);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(2, 1, 2, 1);
  rows->setSpacing(0);
  rows->addLayout(top);
  rows->addLayout(bottom);
}

void TPlayerForm::Refresh() {
  const PlayerShown& shown = player_->Shown();
  const bool playing = player_->State() == PlayState::kPlaying;
  // Play and pause swap places, as do mute and unmute, so exactly one of each pair is visible.
  play_->setVisible(!playing);
  pause_->setVisible(playing);
  mute_->setVisible(shown.mute_shown);
  unmute_->setVisible(!shown.mute_shown);
  // At most one source indicator is visible; any other indicator value hides all three.
  local_play_->setVisible(shown.indicator == SourceIndicator::kLocal);
  web_play_->setVisible(shown.indicator == SourceIndicator::kWeb);
  web_wait_->setVisible(shown.indicator == SourceIndicator::kWebWait);
  // SetTitle returns early for an unchanged title, so the scroll position survives repeated
  // Refresh calls.
  SetTitle(Q(shown.title));
  SetTextIfChanged(elapsed_, Q(shown.elapsed));
  SetTextIfChanged(length_, Q(shown.length));
  SetTextIfChanged(status_, Q(shown.status));
  position_->SetThumb(shown.position_left);
  volume_->SetThumb(shown.volume_left);
  // Emitted on every Refresh, whether or not anything shown changed.
  emit PlayerChanged();
}

void TPlayerForm::SetTitle(const QString& title) {
  if (title_->text() == title) return;
  // A new title restarts scrolling: the label is sized to its text and put back at the left, and
  // the copy, framed by asterisks, stays hidden until Tick needs it.
  title_->setText(title);
  title_->adjustSize();
  title_->move(kTitleLeft, 0);
  title_copy_->setText(QStringLiteral(" *** ") + title + QStringLiteral(" *** "));
  title_copy_->adjustSize();
  title_copy_->setVisible(false);
}

void TPlayerForm::Tick() {
  // The listening download is followed on every tick, even when not playing; only the title scroll
  // depends on playing.
  player_->FollowListening();
  ShowListeningDownload();
  if (player_->State() != PlayState::kPlaying) return;
  const int panel = title_panel_->width();
  // A title that fits is pinned at the left with its copy hidden. This also ends any scroll left
  // over from a longer title.
  if (title_->width() <= panel) {
    title_->move(kTitleLeft, 0);
    title_copy_->setVisible(false);
    return;
  }
  // Two copies run left behind each other; one that has left the panel
  // goes behind the other.
  if (!title_copy_->isVisible()) {
    // The copy starts right after the title's right edge.
    title_copy_->move(title_->x() + title_->width(), 0);
    title_copy_->setVisible(true);
  }
  // Both labels move 2 pixels per 100 ms tick, which is 20 pixels a second.
  title_->move(title_->x() - kScrollStep, 0);
  title_copy_->move(title_copy_->x() - kScrollStep, 0);
  // A label whose right edge has passed x=0 jumps behind the other. Example: a title 300 wide at x
  // -302 has its right edge at -2, so it moves to the copy's right edge.
  if (title_->x() + title_->width() < 0) title_->move(title_copy_->x() + title_copy_->width(), 0);
  if (title_copy_->x() + title_copy_->width() < 0) title_copy_->move(title_->x() + title_->width(), 0);
}

void TPlayerForm::ShowListeningDownload() {
  const std::optional<ListeningDownloadShown> shown = player_->ListeningDownload();
  // The label and the bar are visible only while the player reports a listening download.
  download_info_->setVisible(shown.has_value());
  download_bar_->setVisible(shown.has_value());
  if (!shown) return;
  const QString text = QString::fromStdString(shown->text);
  if (download_info_->text() != text) download_info_->setText(text);
  // Only the width changes; the position and height stay as BuildControls set them.
  download_bar_->resize(shown->bar_width, download_bar_->height());
}

void TPlayerForm::FitTitlePanel() {
  // Clamped at zero, so a caption panel narrower than 38 pixels gives an empty title panel rather
  // than a negative width. A 200-pixel panel gives 162.
  title_panel_->setGeometry(0, 0, std::max(0, caption_panel_->width() - kCaptionMargin), caption_panel_->height());
}

bool TPlayerForm::eventFilter(QObject* watched, QEvent* event) {
  // Refitting on both Resize and Show means the title panel has its real width before Tick
  // compares widths.
  if (watched == caption_panel_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    FitTitlePanel();
  }
  // The event is never consumed here.
  return QWidget::eventFilter(watched, event);
}

// Only stops playback; the form, player and engine stay alive.
void TPlayerForm::ClosePlayer() { player_->Stop(); }

}  // namespace corvane::media::ui
