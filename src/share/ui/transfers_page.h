#pragma once
// TTransfersPage: the page "传输管理". Every 200 ms while the main window is
// visible it reads the transfer component's status texts into row models,
// shows the download and upload counts on the main window and, when this page
// is shown, brings the lists in line by adding or removing rows and setting
// only the cells whose text changed. A large listing (hundreds of downloads
// with their sources) is built a bounded number of rows per event-loop turn,
// so no turn holds the window up. Its commands start, stop and cancel the
// selected downloads.
// UI thread only.

#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "share/transfer_rows.h"

class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::net::ui {
class TCorvaneClient;
}

namespace corvane::share::ui {

class TTransferAttachment;

class TTransfersPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRefreshMs = 200;
  static constexpr int kMaxStartsPerUse = 4;
  static constexpr int kUploadPanelOpen = 100;
  static constexpr int kUploadPanelClosed = 17;
  // New download and source rows one turn may build; the rest follow in the
  // next turns.
  static constexpr int kRowsPerTurn = 300;

  TTransfersPage(TTransferAttachment& transfers, net::ui::TCorvaneClient& client, QWidget* parent = nullptr);

  void StartRefresh();
  void StopRefresh();
  // One refresh pass (the timer's).
  void Refresh();
  // Builds the next rows of a listing one turn did not finish; the page runs
  // it itself in the following event-loop turn.
  void FillMore();
  bool FillPending() const;

  // The commands; a source line stands for its download.
  void ContinueSelected();  // "继续": at most four per use
  void StopSelected();      // "停止"
  void CancelSelected();    // "删除"
  void StopAll();           // "停止所有任务"
  void CancelAll();         // "删除全部下载任务"
  void ToggleUploadPanel();
  // "打开我的下载目录": the download folder's "音乐" when it exists.
  void OpenDownloadFolder();

  QTreeWidget* Downloads() const { return downloads_; }
  QTreeWidget* Uploads() const { return uploads_; }
  const std::vector<DownloadRow>& DownloadRows() const { return download_rows_; }
  // Cells written and rows built by the last refresh or FillMore (for its
  // cost).
  int CellsWritten() const { return cells_written_; }
  int RowsBuilt() const { return rows_built_; }

 private:
  // The texts a row's cells show, kept beside the list so a pass compares
  // plain strings and writes only the cells whose text moved.
  using Cells = std::array<std::string, 7>;
  struct ShownRow {
    Cells cells;
    std::vector<Cells> sources;
  };
  void UpdateDownloadList();
  // False when the turn's row budget ran out before the row's sources were
  // all there.
  bool UpdateSourceRows(QTreeWidgetItem* item, std::vector<Cells>& shown, const DownloadRow& row);
  void UpdateUploadList();
  void WriteCells(QTreeWidgetItem* item, Cells& shown, Cells&& wanted);
  std::vector<std::string> SelectedFileIds() const;
  void OpenHistory();

  TTransferAttachment& transfers_;
  net::ui::TCorvaneClient& client_;
  QTimer* refresh_timer_;
  QTimer* fill_timer_;  // the next turn of a listing being built
  QTreeWidget* downloads_;
  QTreeWidget* uploads_;
  QWidget* upload_panel_;
  QLabel* finished_;
  QLabel* failed_;
  QLabel* uploaded_;
  std::vector<DownloadRow> download_rows_;
  std::string download_text_;  // the status text download_rows_ came from
  bool list_behind_ = true;    // download_rows_ changed while the list was hidden
  std::vector<ShownRow> shown_downloads_;
  std::vector<Cells> shown_uploads_;
  std::vector<UploadRow> upload_rows_;
  bool refreshing_ = false;
  bool upload_panel_open_ = false;
  int cells_written_ = 0;
  int rows_built_ = 0;
};

}  // namespace corvane::share::ui
