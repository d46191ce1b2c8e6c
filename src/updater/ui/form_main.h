#pragma once
// TFormMain: lofthaul's window. It downloads the release with TLoadReleaseThd,
// shows the progress, and on success installs the release (only when it is
// signed with the trusted key) and starts the client again; every outcome is
// told with a message box. Finished() tells the program how it ended.
// Lives on the UI thread; the thread's reports are queued onto it.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/ui/user_dialogs.h"
#include "updater/load_release_thd.h"
#include "updater/release_update.h"

namespace corvane::updater::ui {

// How lofthaul ended (its exit code).
enum LofthaulOutcome : int {
  kUpdated = 0,
  kNotUpdated = 1,     // the release was refused, or the user stopped
  kDownloadFailed = 3,
};

class TFormMain final : public QWidget {
  Q_OBJECT

 public:
  // Starts the download at once. `dialogs` must outlive the window.
  TFormMain(LofthaulSetup setup, app::ui::UserDialogs& dialogs, QWidget* parent = nullptr);
  ~TFormMain() override;

  std::int64_t Total() const { return total_; }
  std::int64_t Received() const { return received_; }

 signals:
  void Finished(int outcome);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnWorkBegin(std::int64_t total);
  void OnWork(std::int64_t received);
  void OnWorkEnd();
  void OnDownloaded();
  void OnDownloadFailed();
  void ShowProgress();
  void End(int outcome);

  const LofthaulSetup setup_;
  app::ui::UserDialogs& dialogs_;
  QLabel* down_pos_ = nullptr;    // lbDownPos
  QProgressBar* progress_ = nullptr;
  std::int64_t total_ = 0;
  std::int64_t received_ = 0;
  bool finished_ = false;
  int outcome_ = kNotUpdated;
  std::unique_ptr<TLoadReleaseThd> thread_;
};

}  // namespace corvane::updater::ui
