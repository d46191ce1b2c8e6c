#pragma once
// TRadioPage: the radio tree `tvwWebRadio` with its commands, beside the
// panel `PnlWebRadio` that hosts the community site's radio page. It keeps
// the favourites and the listening history on disk (every 10 minutes and at
// shutdown), rebuilds the hot and world groups when their downloads arrive,
// plays stations through the player and takes stations chosen on web pages.
// A double click on the panel's caption `lbSelfCap` toggles the maintainer's
// commands. UI thread only.

#include <QHash>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ui/user_dialogs.h"
#include "media/radio_tree.h"
#include "media/radio_web_station.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::media::ui {

struct RadioPageHooks {
  // PlayRadioUrl: a station's address and title.
  std::function<void(const std::string& url, const std::string& station)> play;
  // A radio list download runs.
  std::function<bool()> list_busy;
  // Starts the download of the hot (false) or world (true) list.
  std::function<void(bool old_list)> start_list_download;
  // Shows a web page (programme pages, the radio page).
  std::function<void(const QString& address)> open_page;
  // Brings this page to the front of the main window.
  std::function<void()> show_page;
};

class TRadioPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSaveIntervalMs = 600000;

  // Loads the lists of `folder` (the program folder); `radio_page_address`
  // is the community site's radio page.
  TRadioPage(std::filesystem::path folder, QString radio_page_address, app::ui::UserDialogs& dialogs,
             RadioPageHooks hooks, QWidget* parent = nullptr);

  RadioTree& Tree() { return tree_; }
  QTreeWidget& View() { return *view_; }
  QMenu& Popup() { return *popup_; }
  // A command of the popup by its caption.
  QAction* Command(const QString& caption) const;
  RadioNode* Selected() const;
  void Select(const RadioNode* node);
  QTreeWidgetItem* ItemOf(const RadioNode* node) const { return items_.value(node); }

  // The commands, on the selected node.
  void Listen();          // "收听此电台", double click
  void AddFavourite();    // "增加此电台到精品收藏"
  void AddNew();          // "增加新电台"
  void EditStation();     // "修改此电台"
  void DeleteStation();   // "删除此电台", Delete
  void ViewStation();     // "查看电台信息"
  void FindStation();     // "查找电台"
  void FindNext();        // "查找下一个", F3
  void UpdateWorldList(); // "更新\"全球电台\"列表"
  // The maintainer's commands.
  void ToggleMaintainer();
  bool Maintainer() const { return maintainer_; }
  void AddCategory();
  void AddStationSpecial();
  void EditSpecial();
  void DeleteSpecial();
  void SaveHotList();
  void SaveWorldList();
  // A node dropped on another: moved before it when allowed.
  bool DropOn(RadioNode* node, RadioNode* target);

  // The player's previous (-1) / next (1) in radio mode.
  void StepStation(int offset);
  // A station chosen on a web page (the browser forwards it).
  void OnWebStation(WebStationText kind, const QString& text);
  // A radio list download finished (false: hot list, true: world list).
  void OnListReady(bool old_list);
  // The playing stream named a station still titled "*...*".
  void StationTitled(const std::string& address, const std::string& title);
  // RadioFav.ini and RadioHistory.ini.
  void Save();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPopup();
  QAction* AddCommand(const QString& caption, void (TRadioPage::*command)());
  void Rebuild();
  void AddItems(QTreeWidgetItem* parent_item, RadioNode& node);
  void RefreshCommands();
  void SelectFirstTodayLater();  // the window message 1155
  // Runs the station window; nothing when cancelled.
  std::optional<TARadio> RunStationWindow(const QString& caption, const TARadio* filled, bool show_time,
                                          bool read_only);
  void WarnExisting(const QString& head, const RadioNode& existing);
  void SearchFromSelected();

  const std::filesystem::path folder_;
  const QString radio_page_address_;
  app::ui::UserDialogs& dialogs_;
  const RadioPageHooks hooks_;
  RadioTree tree_;
  QTreeWidget* view_ = nullptr;
  QLabel* caption_ = nullptr;
  QMenu* popup_ = nullptr;
  QTimer* save_timer_ = nullptr;
  QList<QAction*> maintainer_actions_;
  QHash<const RadioNode*, QTreeWidgetItem*> items_;
  std::string keyword_;
  bool maintainer_ = false;
  bool rebuilding_ = false;
};

}  // namespace corvane::media::ui
