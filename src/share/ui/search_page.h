#pragma once
// TSearchPage: the page "文件搜索". Keyword and account searches go to the
// server on a worker and fill one of up to twenty result lists; the list shown
// groups the holders of one file under a parent row. A search is allowed once
// a second. Double-click downloads the chosen result to the default folder,
// "下载(需手动选择路径)(&L)" asks for the folder first.
// UI thread only.

#include <QWidget>
#include <string>
#include <vector>

#include "share/search_results.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::net::ui {
class TCorvaneClient;
}

namespace corvane::share::ui {

class TTransferAttachment;

class TSearchPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSearchPauseMs = 1000;

  TSearchPage(TTransferAttachment& transfers, net::ui::TCorvaneClient& client, QWidget* parent = nullptr);

  // "查找(&D)" / Enter in the keyword box; "查找(&F)" / Enter in the account box.
  void KeywordSearch();
  void AccountSearch();
  // Kinds 0 to 2 with a text, as the server's UI command asks.
  void StartSearch(SearchKind kind, const QString& text);
  // A list's reply arrived (empty: none).
  void OnSearchReply(int list_id, const std::string& reply);
  // Double-click: the focused result to the default folder; with ask_folder
  // the folder dialog comes first.
  void DownloadFocused(bool ask_folder);
  void PreviousList();
  void NextList();
  void CloseList();
  // The counters of files the server named for sharing ("AddOK:", "AddEr:").
  void ShowServerAdds(int done, int failed);
  // The hidden panel's "自动刷新共享" / "停止刷新": a timer of the box's
  // interval that refreshes every shared folder.
  void ToggleAutoRefresh();

  // False within the second after a search.
  bool SearchAllowed() const { return !search_blocked_; }
  SearchLists& Lists() { return lists_; }
  QTreeWidget* Results() const { return results_; }
  QLabel* PageLabel() const { return page_label_; }
  QLineEdit* AccountBox() const { return account_box_; }
  QComboBox* KeywordBox() const { return keyword_box_; }
  QLabel* ServerAddsLabel() const { return server_adds_; }
  QWidget* AutoRefreshPanel() const { return auto_refresh_panel_; }
  QTimer* AutoRefreshTimer() const { return auto_refresh_timer_; }

 private:
  bool TakeSearchTurn();
  int BeginList(SearchKind kind, const std::string& text);
  void ShowCurrentList();
  void UpdatePageLabel();
  void SetResultTotal(int total);
  void OnRowSelected(QTreeWidgetItem* item);
  // The result a row stands for: a child, or a parent's only or random child.
  const TAFile* ChosenResult(QTreeWidgetItem* item) const;
  // The focused result when it may be fetched: not the user's own file and
  // not already shared (each refusal says why); nullptr otherwise.
  const TAFile* FocusedToFetch();
  // "在线试听此音乐": the focused result played while it downloads.
  void ListenFocused();
  // The other holders of the file in the current list.
  std::vector<TAFile> OtherHolders(const TAFile& file) const;
  std::string OwnAccount() const;
  void ShowOwnPage();
  void Status(const QString& text);

  TTransferAttachment& transfers_;
  net::ui::TCorvaneClient& client_;
  SearchLists lists_;
  bool search_blocked_ = false;
  QTimer* pause_timer_;
  QLineEdit* account_box_;
  QComboBox* keyword_box_;
  QLabel* page_label_;
  QTreeWidget* results_;
  QLabel* server_adds_;
  QWidget* auto_refresh_panel_;
  QLineEdit* auto_refresh_interval_;
  QPushButton* auto_refresh_button_;
  QTimer* auto_refresh_timer_;
};

}  // namespace corvane::share::ui
