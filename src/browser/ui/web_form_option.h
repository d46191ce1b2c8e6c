#pragma once
// TWebFormOption: the browser's options window "岚川浏览器 选项" (468 x 316) on
// one of its pages (0 "浏览", 1 "自动", 2 "过滤器", 3 "其它"). "确定" takes
// every control into the options and saves them; "取消" drops the changes.
// UI thread only.

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "browser/web_global_option.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;

namespace corvane::browser::ui {

struct WebOptionActions {
  std::function<bool()> is_default_browser;
  std::function<void(bool own)> set_default_browser;  // own: this program, else the desktop's choice
  // The address list's copy and writing it back ("删除", "全部删除").
  std::function<std::vector<std::string>()> addresses;
  std::function<void(const std::vector<std::string>&)> set_addresses;
  std::function<bool(const QString& text, const QString& caption)> ask;
  std::function<void(const QString& text, const QString& caption)> tell;
};

class TWebFormOption final : public QDialog {
  Q_OBJECT

 public:
  enum Page { kBrowse = 0, kAuto = 1, kFilter = 2, kOther = 3 };

  TWebFormOption(TWebGlobalOption& options, WebOptionActions actions, QWidget* parent = nullptr);

  void ShowPage(int page);
  // Adds a keyword line to the pop-up (or advertisement) exemption list.
  void AppendExemption(bool popup, const QString& address);
  // "确定": the controls into the options.
  void TakeValues();
  // "全部默认(&M)": the controls to the defaults (not the lists, not the addresses).
  void ResetControls();

  QTabWidget* Pages() const { return pages_; }
  QPlainTextEdit* PopupList() const { return popup_list_; }
  QPlainTextEdit* AdList() const { return ad_list_; }

 private:
  void Load(const TWebGlobalOption& values);

  TWebGlobalOption& options_;
  WebOptionActions actions_;
  QTabWidget* pages_;
  std::vector<std::pair<QCheckBox*, bool TWebGlobalOption::*>> boxes_;
  QPlainTextEdit* popup_list_ = nullptr;
  QPlainTextEdit* ad_list_ = nullptr;
  QButtonGroup* search_ = nullptr;
  QComboBox* addresses_ = nullptr;
};

// Opens the window on `page`; true when "确定" saved.
bool ShowBrowserOptions(QWidget* parent, int page, TWebGlobalOption& options, const WebOptionActions& actions,
                        const std::function<void(TWebFormOption&)>& prepare = {});

}  // namespace corvane::browser::ui
