#pragma once
// TFormFtpUpFile: the cover-song panel ("我的网络音乐硬盘") docked under the
// main window's pages: the list of the user's FTP space, its commands
// (refresh, upload, download, rename, delete), the progress of a transfer
// with its cancel, the space labels and the listening address. The FTP work
// runs in TFtpUpFile on worker threads; the panel asks, checks and shows.
// UI thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/user_dialogs.h"
#include "upload/ftp_up_file.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace corvane::upload::ui {

struct FtpPanelHooks {
  std::function<FtpAccount()> account;          // where the space is now
  std::function<std::string()> own_account;     // the user's account number
  std::function<std::string()> own_nick;
  std::function<bool(std::string_view name)> is_blocked_name;
  std::function<void(const std::string& record)> send_to_server;  // without waiting
  std::function<void(const std::string& site_path)> ping_site;    // the radio pages' save page
  std::function<void()> open_song_page;         // "打开我的个人翻唱主页"
};

class TFormFtpUpFile final : public QWidget {
  Q_OBJECT

 public:
  TFormFtpUpFile(FtpPanelHooks hooks, app::ui::UserDialogs& dialogs, QWidget* parent = nullptr);
  ~TFormFtpUpFile() override;

  // Shows or hides the panel; the first show refreshes the list.
  void ShowUploadPanel(bool show);

  void Refresh();
  // The upload command: checks, the file dialog, then UploadFile.
  void Upload();
  // The checks after the file dialog, the type window, then the upload.
  void UploadFile(const QString& path);
  void Download();
  void DownloadTo(const QString& target);
  void Rename();
  void Delete();
  void Cancel();
  // An upload asked by the radio pages (mode 1 or 2) with their query.
  void SelectRadioUpload(const QString& query, int mode);

  TFtpUpFile& Engine() { return *engine_; }
  QTreeWidget& List() { return *list_; }
  QLabel& StatusLabel() { return *status_; }
  QLabel& ListenLabel() { return *listen_; }
  QLabel& FreeLabel() { return *free_; }
  QWidget& ProgressPanel() { return *progress_panel_; }

 signals:
  // An operation ended and the panel shows its outcome (tests wait on it).
  void OperationFinished(int operation, int result);

 private:
  void Build();
  // The file dialog of a radio page's upload, then the upload.
  void ChooseRadioFile();
  bool RefuseWhenBusy();
  bool Refused(const std::optional<Refusal>& refusal);
  void OnFinished(const FtpOutcome& outcome);
  void ShowRows();
  void UpdateLabels();
  void ShowListeningAddress();
  int SelectedRow() const;
  void Message(const QString& text, const QString& caption, app::ui::MessageIcon icon);

  FtpPanelHooks hooks_;
  app::ui::UserDialogs& dialogs_;
  std::unique_ptr<TFtpUpFile> engine_;
  PendingUpload pending_;
  RadioUpload radio_;  // mode 0: none waiting
  bool refreshed_once_ = false;
  // A radio page's upload waits for the space's first listing.
  bool radio_waits_for_listing_ = false;
  std::int64_t progress_max_ = 0;

  QLabel* status_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* free_ = nullptr;
  QLabel* listen_ = nullptr;
  QWidget* progress_panel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progress_text_ = nullptr;
};

}  // namespace corvane::upload::ui
