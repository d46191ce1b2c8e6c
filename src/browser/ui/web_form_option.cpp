/*
 * Builds the browser options dialog on four tab pages and ties each check box to a bool member of
 * TWebGlobalOption through a member pointer kept in boxes_, so Load and TakeValues copy every box
 * in one loop each way. The constructor fills the controls from the referenced options.
 * ShowBrowserOptions then fills the two exemption lists, picks the page and runs the dialog
 * modally. "确定" writes the controls back through TakeValues before accepting, and "取消" leaves
 * options_ untouched. The default-browser button and the address deletions act at once through the
 * action callbacks, whichever way the dialog closes.
 */
#include "browser/ui/web_form_option.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace corvane::browser::ui {
namespace {

// Reads the std::string as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TWebFormOption::TWebFormOption(TWebGlobalOption& options, WebOptionActions actions, QWidget* parent)
    : QDialog(parent), options_(options), actions_(std::move(actions)), pages_(new QTabWidget) {
  setObjectName(QStringLiteral("TWebFormOption"));
  setWindowTitle(QStringLiteral("岚川浏览器 选项"));
  resize(468, 316);
  // Creates a box, places it in `layout` and records the pair. Every box created here is what Load
  // and TakeValues walk, so a new option needs only one more call to this lambda with its member
  // pointer.
  auto check = [this](QLayout* layout, const char* caption, bool TWebGlobalOption::*field) {
    auto* box = new QCheckBox(QString::fromUtf8(caption));
    layout->addWidget(box);
    boxes_.push_back({box, field});
  };

  // 浏览
  auto* browse = new QWidget;
  auto* browse_column = new QVBoxLayout(browse);
  check(browse_column, "总在后台打开新窗口", &TWebGlobalOption::NewWinBack);
  check(browse_column, "网页出错时弹出窗口提示", &TWebGlobalOption::ErrShowMsg);
  check(browse_column, "地址栏回车总是新建窗口", &TWebGlobalOption::NewUrlNewWin);
  check(browse_column, "启动时检测默认浏览器", &TWebGlobalOption::LoginCheckDefault);
  auto* default_group = new QGroupBox(QStringLiteral("默认浏览器"));
  auto* default_row = new QHBoxLayout(default_group);
  auto* own = new QRadioButton(QStringLiteral("Corvane Explorer"));
  auto* other = new QRadioButton(QStringLiteral("系统默认浏览器"));
  (actions_.is_default_browser && actions_.is_default_browser() ? own : other)->setChecked(true);
  // Applies the radio choice immediately through set_default_browser, so it does not wait for "确定"
  // and "取消" cannot undo it.
  auto* set = new QPushButton(QStringLiteral("设置"));
  connect(set, &QPushButton::clicked, this, [this, own] {
    if (actions_.set_default_browser) actions_.set_default_browser(own->isChecked());
    if (actions_.tell) actions_.tell(QStringLiteral("默认浏览器设置成功!"), QStringLiteral("成功"));
  });
  default_row->addWidget(own);
  default_row->addWidget(other);
  default_row->addWidget(set);
  browse_column->addWidget(default_group);
  auto* typed_group = new QGroupBox(QStringLiteral("删除输入网址"));
  auto* typed_row = new QHBoxLayout(typed_group);
  addresses_ = new QComboBox;
  addresses_->setEditable(true);
  if (actions_.addresses)
    for (const std::string& entry : actions_.addresses()) addresses_->addItem(Q(entry));
  // Rebuilds the whole list from the combo's items in their order and hands it to set_addresses. A
  // deletion is therefore stored at once, even if the dialog is later cancelled.
  auto write_back = [this] {
    std::vector<std::string> entries;
    for (int i = 0; i < addresses_->count(); ++i) entries.push_back(addresses_->itemText(i).toStdString());
    if (actions_.set_addresses) actions_.set_addresses(entries);
  };
  auto* remove = new QPushButton(QStringLiteral("删除"));
  connect(remove, &QPushButton::clicked, this, [this, write_back] {
    // Matches the edited text exactly against the items. Typed text that is not in the list gives
    // -1, so nothing is removed, yet the unchanged list is still written back.
    const int index = addresses_->findText(addresses_->currentText());
    if (index >= 0) addresses_->removeItem(index);
    write_back();
  });
  auto* remove_all = new QPushButton(QStringLiteral("全部删除"));
  connect(remove_all, &QPushButton::clicked, this, [this, write_back] {
    addresses_->clear();
    write_back();
  });
  typed_row->addWidget(addresses_, 1);
  typed_row->addWidget(remove);
  typed_row->addWidget(remove_all);
  browse_column->addWidget(typed_group);
  pages_->addTab(browse, QStringLiteral("浏览"));

  // 自动
  auto* automatic = new QWidget;
  auto* auto_row = new QHBoxLayout(automatic);
  auto* block = new QGroupBox(QStringLiteral("屏蔽控制"));
  auto* block_column = new QVBoxLayout(block);
  check(block_column, "过滤自动弹出式窗口", &TWebGlobalOption::FilterDapWindow);
  check(block_column, "过滤漂浮广告", &TWebGlobalOption::FilterAd);
  check(block_column, "禁止ActiveX控件下载", &TWebGlobalOption::NO_DLActiveXCTLS);
  check(block_column, "禁止弹出插件安装窗口", &TWebGlobalOption::Silent);
  check(block_column, "禁止下载和显示图片", &TWebGlobalOption::NoDLImages);
  check(block_column, "禁止下载和播放视频", &TWebGlobalOption::NoVideos);
  check(block_column, "禁止下载和播放声音", &TWebGlobalOption::NoBGSounds);
  check(block_column, "禁止运行网页脚本", &TWebGlobalOption::NO_Scripts);
  check(block_column, "禁止运行Java小程序", &TWebGlobalOption::No_Java);
  check(block_column, "禁止运行ActiveX控件", &TWebGlobalOption::NO_RunActiveXCTLS);
  auto* on_close = new QGroupBox(QStringLiteral("关闭时清除"));
  auto* close_column = new QVBoxLayout(on_close);
  check(close_column, "全部清空", &TWebGlobalOption::CloseClearAll);
  check(close_column, "清除Cookies", &TWebGlobalOption::CloseClearCook);
  check(close_column, "清除地址栏", &TWebGlobalOption::CloseClearAddres);
  check(close_column, "清除历史", &TWebGlobalOption::CloseClearHistory);
  check(close_column, "清除临时文件(Cache)", &TWebGlobalOption::CloseClearTempFile);
  close_column->addStretch(1);
  auto_row->addWidget(block);
  auto_row->addWidget(on_close);
  pages_->addTab(automatic, QStringLiteral("自动"));

  // 过滤器
  auto* filter = new QWidget;
  auto* filter_row = new QHBoxLayout(filter);
  // `edit` is taken by reference so popup_list_ and ad_list_ themselves get assigned. The button's
  // handler captures the `target` copy instead, because the reference would no longer be valid
  // once this lambda returns.
  auto list = [this, filter_row](const char* caption, QPlainTextEdit*& edit) {
    auto* group = new QGroupBox(QString::fromUtf8(caption));
    auto* column = new QVBoxLayout(group);
    edit = new QPlainTextEdit;
    column->addWidget(edit);
    auto* reset = new QPushButton(QStringLiteral("缺省"));
    QPlainTextEdit* target = edit;
    connect(reset, &QPushButton::clicked, this, [this, target] {
      if (actions_.ask && !actions_.ask(QStringLiteral("是否重设过滤赦免名单为缺省值?"), QStringLiteral("缺省"))) return;
      // Both lists' "缺省" buttons restore the same kDefaultExemptKeys. They do so only when `ask`
      // is missing or answers Yes.
      target->setPlainText(Q(KeysToLines(kDefaultExemptKeys)));
    });
    column->addWidget(reset);
    filter_row->addWidget(group);
  };
  list("弹出窗口赦免名单：", popup_list_);
  list("广告过滤赦免名单：", ad_list_);
  auto* filter_page = new QWidget;
  auto* filter_column = new QVBoxLayout(filter_page);
  filter_column->addWidget(filter, 1);
  filter_column->addWidget(new QLabel(QStringLiteral("* 网页地址包含以上规则将不被过滤")));
  pages_->addTab(filter_page, QStringLiteral("过滤器"));

  // 其它
  auto* more = new QWidget;
  auto* more_column = new QVBoxLayout(more);
  check(more_column, "域名自动完成", &TWebGlobalOption::AutoFillUrl);
  const char* forms[] = {"Ctrl: http://www. … .com", "Shift: http:// … .<社区域名>",
                         "Ctrl+Shift: http://www. … .net", "Alt: http://www. … .com.cn"};
  for (const char* form : forms) {
    auto* line = new QLineEdit(QString::fromUtf8(form));
    line->setReadOnly(true);
    more_column->addWidget(line);
  }
  auto* quick = new QGroupBox(QStringLiteral("地址栏快速搜索"));
  auto* quick_column = new QVBoxLayout(quick);
  // The button ids 0 to 3 are stored directly as AutoSearchType. Id 3 is the "no quick search"
  // choice.
  search_ = new QButtonGroup(this);
  const char* engines[] = {"Google", "Baidu", "3721", "不使用快速搜索(直接点\"转到\"也不使用)"};
  for (int i = 0; i < 4; ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(engines[i]));
    search_->addButton(button, i);
    quick_column->addWidget(button);
  }
  more_column->addWidget(quick);
  pages_->addTab(more, QStringLiteral("其它"));

  auto* buttons = new QDialogButtonBox;
  QPushButton* defaults = buttons->addButton(QStringLiteral("全部默认(&M)"), QDialogButtonBox::ResetRole);
  buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  connect(defaults, &QPushButton::clicked, this, &TWebFormOption::ResetControls);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    TakeValues();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* column = new QVBoxLayout(this);
  column->addWidget(pages_, 1);
  column->addWidget(buttons);
  // Runs last, once every entry in boxes_ and the search group exist. Otherwise some controls
  // would keep their unchecked state.
  Load(options_);
}

void TWebFormOption::Load(const TWebGlobalOption& values) {
  for (auto& [box, field] : boxes_) box->setChecked(values.*field);
  // An AutoSearchType outside 0 to 3 has no button, so the group keeps whatever radio was already
  // checked, which is none on first load.
  if (QAbstractButton* button = search_->button(values.AutoSearchType)) button->setChecked(true);
}

void TWebFormOption::ShowPage(int page) { pages_->setCurrentIndex(page); }

void TWebFormOption::AppendExemption(bool popup, const QString& address) {
  (popup ? popup_list_ : ad_list_)->appendPlainText(address);
}

void TWebFormOption::TakeValues() {
  for (auto& [box, field] : boxes_) options_.*field = box->isChecked();
  // With no radio checked, checkedId is -1 and the previous AutoSearchType is kept.
  if (search_->checkedId() >= 0) options_.AutoSearchType = search_->checkedId();
  // Whatever the lists hold is converted back into keys here. The text typed into them is not read
  // before "确定".
  options_.NoFrmFilterKey = LinesToKeys(popup_list_->toPlainText().toStdString());
  options_.NoADFilterKey = LinesToKeys(ad_list_->toPlainText().toStdString());
}

// A default-constructed TWebGlobalOption only feeds the check boxes and the search group. The
// exemption lists and the address list keep their contents, and options_ changes only on "确定".
void TWebFormOption::ResetControls() { Load(TWebGlobalOption{}); }

bool ShowBrowserOptions(QWidget* parent, int page, TWebGlobalOption& options, const WebOptionActions& actions,
                        const std::function<void(TWebFormOption&)>& prepare) {
  // The dialog lives on the stack and exec blocks until it closes.
  TWebFormOption window(options, actions, parent);
  // The lists are filled here rather than in Load, which is why "全部默认(&M)" does not reset them.
  window.PopupList()->setPlainText(Q(KeysToLines(options.NoFrmFilterKey)));
  window.AdList()->setPlainText(Q(KeysToLines(options.NoADFilterKey)));
  window.ShowPage(page);
  // Runs after the lists are filled, so a prepared AppendExemption adds its line after the
  // existing keys.
  if (prepare) prepare(window);
  return window.exec() == QDialog::Accepted;
}

}  // namespace corvane::browser::ui
