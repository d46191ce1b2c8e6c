/*
 * Builds lofthaul's window and drives one download from start to end. The constructor lays out the
 * labels, bar and buttons, then starts TLoadReleaseThd, whose reports are queued back onto the
 * window. Progress reports keep total_ and received_ and redraw; the finished report either
 * installs the release and starts the client or reports the failure, and End closes the window and
 * emits Finished. finished_ tells closeEvent whether a close comes from the window itself or must
 * be confirmed by the user first.
 */
#include "updater/ui/form_main.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "platform/shell_open.h"

namespace corvane::updater::ui {
namespace {

const QString kCaption = QStringLiteral("岚川在线更新");
const QString kUpdatedText = QStringLiteral("恭喜!!岚川(Corvane)P2P浏览器成功更新为最新版本!");
const QString kUpdatedTitle = QStringLiteral("更新成功");
const QString kFailedText = QStringLiteral("更新失败,无法下载指定的文件,请稍后再运行此下载程序更新!");
const QString kFailedTitle = QStringLiteral("更新失败");
const QString kStopText = QStringLiteral("您是否要停止更新岚川(Corvane)最新版本?");
const QString kStopTitle = QStringLiteral("停止更新");

}  // namespace

TFormMain::TFormMain(LofthaulSetup setup, app::ui::UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), dialogs_(dialogs) {
  setWindowTitle(kCaption);
  setFixedSize(340, 102);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("总共/已下载："), this));
  down_pos_ = new QLabel(this);
  down_pos_->setObjectName(QStringLiteral("lbDownPos"));
  row->addWidget(down_pos_, 1);
  layout->addLayout(row);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
  // Holds the release address under the name lbAddress but is never shown.
  auto* address = new QLabel(QString::fromStdString(setup_.release_url), this);
  address->setObjectName(QStringLiteral("lbAddress"));
  address->hide();
  auto* buttons = new QHBoxLayout;
  auto* visit = new QPushButton(QStringLiteral("访问岚川(&W)"), this);
  auto* stop = new QPushButton(QStringLiteral("停止更新(&S)"), this);
  stop->setObjectName(QStringLiteral("btnStop"));
  buttons->addStretch(1);
  buttons->addWidget(visit);
  buttons->addWidget(stop);
  layout->addLayout(buttons);
  connect(visit, &QPushButton::clicked, this, [this] { platform::ShellOpen(setup_.home_page); });
  // Clearing finished_ routes this close through the stop question in closeEvent.
  connect(stop, &QPushButton::clicked, this, [this] {
    finished_ = false;
    close();
  });
  // Centres the window on the primary screen's free area; without a primary screen it stays where
  // Qt puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ShowProgress();

  // The thread's reports run on the UI thread; a window already gone drops them.
  QPointer<TFormMain> self = this;
  auto queue = [self](auto call) {
    QMetaObject::invokeMethod(self, [self, call] {
      if (self) call(*self);
    }, Qt::QueuedConnection);
  };
  LoadReleaseEvents events;
  events.work_begin = [queue](std::int64_t total) { queue([total](TFormMain& f) { f.OnWorkBegin(total); }); };
  events.work = [queue](std::int64_t received) { queue([received](TFormMain& f) { f.OnWork(received); }); };
  events.work_end = [queue] { queue([](TFormMain& f) { f.OnWorkEnd(); }); };
  events.finished = [queue](bool downloaded) {
    queue([downloaded](TFormMain& f) { downloaded ? f.OnDownloaded() : f.OnDownloadFailed(); });
  };
  // Created last, once the events are complete; it downloads to the same folder/kReleaseTarget
  // path that OnDownloaded later installs from.
  thread_ = std::make_unique<TLoadReleaseThd>(setup_.release_url, setup_.folder / kReleaseTarget, std::move(events));
}

// Ends the thread in the destructor body, before the QWidget base deletes the child labels and
// bar.
TFormMain::~TFormMain() { thread_.reset(); }

void TFormMain::ShowProgress() {
  down_pos_->setText(QStringLiteral("%1/%2 字节").arg(total_).arg(received_));
}

void TFormMain::OnWorkBegin(std::int64_t total) {
  total_ = total;
  // The bar counts in KiB so that sizes beyond its int range still fit.
  progress_->setMaximum(static_cast<int>(total / 1024));
  progress_->setValue(0);
  ShowProgress();
}

void TFormMain::OnWork(std::int64_t received) {
  received_ = received;
  // Clamped to the total so an overshoot keeps the bar full; with total_ 0 the value stays 0.
  // Example: received 3,000,000 of 5,000,000 sets 2929 of a maximum of 4882.
  progress_->setValue(static_cast<int>(std::min<std::int64_t>(received, total_) / 1024));
  ShowProgress();
}

void TFormMain::OnWorkEnd() {
  // Forces a full bar and equal counts even when the last work report fell short of the total.
  progress_->setValue(progress_->maximum());
  received_ = total_;
  ShowProgress();
}

void TFormMain::OnDownloaded() {
  const ReleaseInstall install = InstallRelease(setup_.folder, setup_.folder / kReleaseTarget, setup_.public_key);
  const std::string report = DescribeInstall(install);
  if (!report.empty()) std::fprintf(stderr, "lofthaul: %s", report.c_str());
  // Set before the message box so that End's close is accepted without the stop question.
  finished_ = true;
  if (!install.installed) {
    dialogs_.ShowMessage(this, kFailedText, kFailedTitle, app::ui::MessageIcon::kError);
    End(kNotUpdated);
    return;
  }
  dialogs_.ShowMessage(this, kUpdatedText, kUpdatedTitle, app::ui::MessageIcon::kInformation);
  StartClient(setup_.folder);
  End(kUpdated);
}

void TFormMain::OnDownloadFailed() {
  std::fprintf(stderr, "lofthaul: cannot download %s\n", setup_.release_url.c_str());
  dialogs_.ShowMessage(this, kFailedText, kFailedTitle, app::ui::MessageIcon::kError);
  finished_ = true;
  End(kDownloadFailed);
}

// The outcome is stored before close so that Finished carries it; lofthaul's main turns it into
// the exit code.
void TFormMain::End(int outcome) {
  outcome_ = outcome;
  close();
  emit Finished(outcome_);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // Unfinished: the user must confirm stopping. Unattended, Ask always answers false, so such a
  // close is ignored and the download goes on.
  if (!finished_) {
    if (!dialogs_.Ask(this, kStopText, kStopTitle)) {
      event->ignore();
      return;
    }
    thread_->Stop();
    finished_ = true;
    outcome_ = kNotUpdated;
    event->accept();
    emit Finished(outcome_);
    return;
  }
  event->accept();
}

}  // namespace corvane::updater::ui
