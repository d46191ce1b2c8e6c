/*
 * Implements one chat window for one friend: a read-only conversation view, an input box, and
 * named actions that serve shortcuts, the toolbar, the bottom buttons and the context menus. Every
 * shown message goes through AppendMessage into AppendBlock, which writes to the view and also to
 * history_, a rich document that SaveHistory writes as RTF through history_page_ on a timer, on
 * close and on destruction. The stored page is read lazily by PrepareHistory on first show or
 * first save, with messages shown earlier kept after it. Sending disables the input and sets
 * sending_ until the done callback; a close request during a send hides the window and closes it
 * afterwards. Incoming messages flash the window and play a sound while it is not active.
 */
#include "contacts/ui/chat_form.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <chrono>

#include "app/interface_font.h"
#include "app/status_names.h"
#include "app/text_list.h"
#include "app/ui/user_dialogs.h"
#include "contacts/face_table.h"
#include "contacts/link_runs.h"
#include "contacts/quick_replies.h"
#include "contacts/ui/chat_file_dialogs.h"
#include "contacts/ui/face_panel.h"
#include "contacts/ui/rich_text_bridge.h"

namespace corvane::contacts::ui {
namespace {

constexpr int kBodyIndent = 15;
constexpr int kWidth = 534;
constexpr int kHeight = 391;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Line breaks as the view and the pages keep them.
std::string UnixLines(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Face pictures are registered in the view's document under these URLs, so each is added once and
// then reused.
QUrl FaceUrl(int face) { return QUrl(QStringLiteral("face:%1").arg(face)); }

}  // namespace

TChatForm::TChatForm(ChatFriend chat_friend, ChatFormContext context, QWidget* parent)
    : QWidget(parent, Qt::Window),
      friend_(std::move(chat_friend)),
      context_(std::move(context)),
      history_page_(THistoryStore(context_.history_folder, context_.own_account, friend_.user_name)) {
  setAttribute(Qt::WA_DeleteOnClose);
  resize(kWidth, kHeight);
  BuildControls();
  BuildActions();
  RefreshLabels();
  RefreshStatusBar();
  flash_timer_ = new QTimer(this);
  flash_timer_->setInterval(kFlashMs);
  // While the window is inactive, each tick asks the platform to alert it; the timer stops once
  // the window is active.
  connect(flash_timer_, &QTimer::timeout, this, [this] {
    if (IsActive()) flash_timer_->stop();
    else QApplication::alert(this, kFlashMs);
  });
  save_timer_ = new QTimer(this);
  save_timer_->setInterval(TChatHistoryPage::kSaveIntervalMs);
  connect(save_timer_, &QTimer::timeout, this, &TChatForm::SaveHistory);
}

// Saves here as well, so messages are written even when the window is destroyed without a close
// event.
TChatForm::~TChatForm() { SaveHistory(); }

void TChatForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  auto* top = new QHBoxLayout;
  user_label_ = new QLabel(this);
  status_label_ = new QLabel(this);
  caption_label_ = new QLabel(this);
  top->addWidget(user_label_);
  top->addWidget(status_label_);
  top->addStretch();
  top->addWidget(caption_label_);
  layout->addLayout(top);

  displayer_ = new QTextBrowser(this);
  // Link clicks go to context_.open_link instead of making the browser navigate.
  displayer_->setOpenLinks(false);
  connect(displayer_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (context_.open_link) context_.open_link(url.toString().toStdString());
  });
  displayer_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(displayer_, 3);

  auto* tools = new QToolBar(this);
  tools->setObjectName(QStringLiteral("ChatTools"));
  layout->addWidget(tools);

  input_ = new QTextEdit(this);
  // Plain text only; Enter and Escape are handled in eventFilter.
  input_->setAcceptRichText(false);
  input_->setContextMenuPolicy(Qt::CustomContextMenu);
  input_->installEventFilter(this);
  layout->addWidget(input_, 1);
  connect(input_, &QTextEdit::textChanged, this, [this] {
    const QString text = input_->toPlainText();
    // Cuts anything past kMaxInputChars. The removal fires textChanged again, which then returns
    // at this check.
    if (text.size() <= kMaxInputChars) return;
    QTextCursor cursor(input_->document());
    cursor.setPosition(kMaxInputChars);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  });

  auto* bottom = new QHBoxLayout;
  status_bar_ = new QLabel(this);
  bottom->addWidget(status_bar_, 1);
  layout->addLayout(bottom);

  face_panel_ = new TFacePanel(this);
  face_panel_->hide();
  connect(face_panel_, &TFacePanel::picked, this, &TChatForm::InsertFace);
  connect(face_panel_, &TFacePanel::cancelled, this, [this] {
    face_panel_->hide();
    input_->setFocus();
  });
}

void TChatForm::BuildActions() {
  const auto add = [this](const char* name, const QString& caption, const QKeySequence& key,
                          auto slot) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) action->setShortcut(key);
    // Window-wide shortcuts; later code finds these actions by object name through Action().
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
  };
  QAction* send = add("actSend", QStringLiteral("发送(&S)"), QKeySequence(), [this] {
    SendChat(input_->toPlainText());
  });
  // Send has two shortcuts, Ctrl+S and Alt+S.
  send->setShortcuts({QKeySequence(QStringLiteral("Ctrl+S")), QKeySequence(QStringLiteral("Alt+S"))});
  add("actSendFile", QStringLiteral("发送文件"), QKeySequence(QStringLiteral("Ctrl+Alt+F")), [this] {
    if (context_.send_file) context_.send_file(friend_.user_name);
  });
  add("ActHistory", QStringLiteral("聊天记录"), QKeySequence(), [this] {
    // Saves first so that the history viewer sees the latest messages.
    SaveHistory();
    if (context_.open_history) context_.open_history(friend_.user_name);
  });
  add("ActViewInfo", QStringLiteral("查看好友信息"), QKeySequence(), [this] {
    if (context_.view_info) context_.view_info(friend_.user_name);
  });
  add("ActFont", QStringLiteral("字体设置"), QKeySequence(), [this] { ChooseFont(); });
  add("ActImage", QStringLiteral("图释"), QKeySequence(), [this] { ShowFaces(); });
  add("ActQuickSend", QStringLiteral("快速回复"), QKeySequence(), [this] { ShowQuickReplies(); });
  add("actCopy", QStringLiteral("复制(&C)"), QKeySequence(QStringLiteral("Ctrl+C")), [this] {
    if (QTextEdit* text = FocusedText()) text->copy();
  });
  add("actCut", QStringLiteral("剪切(&T)"), QKeySequence(QStringLiteral("Ctrl+X")), [this] {
    if (FocusedText() == input_) input_->cut();
  });
  add("actPaster", QStringLiteral("粘贴(&P)"), QKeySequence(QStringLiteral("Ctrl+V")), [this] {
    if (FocusedText() == input_) input_->paste();
  });
  add("actSelectAll", QStringLiteral("全选(&A)"), QKeySequence(QStringLiteral("Ctrl+A")), [this] {
    if (QTextEdit* text = FocusedText()) text->selectAll();
  });
  add("ActDelSel", QStringLiteral("删除"), QKeySequence(), [this] { DeleteSelection(); });
  add("ActFind", QStringLiteral("查找(&F)"), QKeySequence(QStringLiteral("Ctrl+F")), [this] { Find(false); });
  add("ActFindNext", QStringLiteral("查找下一个"), QKeySequence(QStringLiteral("F3")), [this] { Find(true); });
  add("acCleanHistory", QStringLiteral("清除全部聊天记录(&C)"), QKeySequence(), [this] {
    if (context_.dialogs->Ask(this, QStringLiteral("您是否要删除历史聊天记录?"), QStringLiteral("删除提醒")))
      displayer_->clear();
  });
  add("actSaveLogFile", QStringLiteral("保存聊天记录(&S)"), QKeySequence(), [this] { SaveLogFile(); });
  QAction* on_top = add("actStayOnTop", QStringLiteral("总在最前面(&T)"), QKeySequence(QStringLiteral("Ctrl+T")),
                        [this](bool checked) {
                          // Changing a window flag hides the window in Qt, so it is shown again.
                          setWindowFlag(Qt::WindowStaysOnTopHint, checked);
                          show();
                        });
  on_top->setCheckable(true);
  add("actClose", QStringLiteral("关闭(&X)"), QKeySequence(QStringLiteral("Ctrl+Q")), [this] { close(); });

  auto* tools = findChild<QToolBar*>(QStringLiteral("ChatTools"));
  for (const char* name : {"ActFont", "ActImage", "ActQuickSend", "ActHistory", "ActViewInfo", "actSendFile",
                           "actSaveLogFile"})
    tools->addAction(Action(QLatin1String(name)));
  // The bottom row is the last layout BuildControls adds, so this depends on that order.
  auto* bottom = static_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout());
  for (const char* name : {"actClose", "actSend"}) {
    auto* button = new QPushButton(Action(QLatin1String(name))->text(), this);
    button->setObjectName(QStringLiteral("btn_") + QLatin1String(name));
    // The buttons take no focus, so clicking one leaves focus, and FocusedText, where it was.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, Action(QLatin1String(name)), &QAction::trigger);
    bottom->addWidget(button);
  }

  const auto popup = [this](QTextEdit* area, const QPoint& at) {
    // Focus moves to the clicked area first, so FocusedText and UpdateMenuItems refer to it.
    area->setFocus();
    QMenu menu(this);
    for (const char* name : {"actCopy", "actCut", "actPaster", "ActDelSel", "actSelectAll", "ActFind",
                             "ActFindNext"})
      menu.addAction(Action(QLatin1String(name)));
    UpdateMenuItems();
    menu.exec(area->viewport()->mapToGlobal(at));
    // The menu shares the window's actions, so they are enabled again afterwards to keep their
    // shortcuts working.
    for (QAction* action : menu.actions()) action->setEnabled(true);
  };
  connect(displayer_, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup(displayer_, at); });
  connect(input_, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup(input_, at); });
}

QAction* TChatForm::Action(const QString& name) const { return findChild<QAction*>(name); }

QTextEdit* TChatForm::FocusedText() const {
  // The input counts as focused whenever the view does not have focus.
  if (displayer_->hasFocus()) return displayer_;
  return input_;
}

void TChatForm::UpdateMenuItems() {
  const bool in_input = FocusedText() == input_;
  const bool selected = FocusedText()->textCursor().hasSelection();
  // Paste and cut work only in the input, and find works only in the view; find-next also needs an
  // earlier search.
  Action(QStringLiteral("actPaster"))->setEnabled(in_input);
  Action(QStringLiteral("actCut"))->setEnabled(in_input && selected);
  Action(QStringLiteral("actCopy"))->setEnabled(selected);
  Action(QStringLiteral("ActDelSel"))->setEnabled(selected);
  Action(QStringLiteral("ActFind"))->setEnabled(!in_input);
  Action(QStringLiteral("ActFindNext"))->setEnabled(!in_input && !last_search_.isEmpty());
}

void TChatForm::UpdateFriend(const ChatFriend& chat_friend) {
  friend_.nick_name = chat_friend.nick_name;
  friend_.status = chat_friend.status;
  RefreshLabels();
}

void TChatForm::RefreshLabels() {
  const QString display = Q(friend_.DisplayName());
  user_label_->setText(display + QStringLiteral(" <") + Q(friend_.user_name) + QStringLiteral(">"));
  status_label_->setText(Q(app::StatusDisplayText(friend_.status)));
  const QString caption = QStringLiteral("与 ") + display + QStringLiteral(" 正在聊天中...");
  caption_label_->setText(caption);
  setWindowTitle(caption);
}

void TChatForm::RefreshStatusBar() {
  // Without an options callback, Enter sends.
  const bool enter_sends = context_.options ? context_.options().enter_sends : true;
  status_bar_->setText(enter_sends
                           ? QStringLiteral("请按 \"回车\" 或 \"Alt+S\" 发送信息, \"Ctrl + 回车\" 换行")
                           : QStringLiteral("请按 \"Ctrl + 回车\" 或 \"Alt+S\" 发送信息, \"回车\" 换行"));
}

bool TChatForm::IsActive() const { return isVisible() && isActiveWindow() && !isMinimized(); }

bool TChatForm::Flashing() const { return flash_timer_->isActive(); }

void TChatForm::AppendBlock(const RichStyle& style, const std::string& text, int indent, bool faces) {
  // The view: a new paragraph unless the last one is empty.
  QTextDocument* document = displayer_->document();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat block;
  block.setLeftMargin(indent);
  // The document starts with one empty block, so the first message uses it rather than leaving a
  // blank line.
  if (!cursor.block().text().isEmpty()) cursor.insertBlock(block);
  else cursor.setBlockFormat(block);
  const QTextCharFormat format = CharFormatOf(style);
  // Text with its web addresses as links.
  const auto insert_text = [&](const std::string& part) {
    for (const LinkRun& run : SplitLinks(part)) {
      if (!run.link) {
        cursor.insertText(Q(run.text), format);
        continue;
      }
      // Links keep the run's style but are underlined in blue, with the target taken from
      // LinkAddress.
      QTextCharFormat link = format;
      link.setAnchor(true);
      link.setAnchorHref(Q(LinkAddress(run.text)));
      link.setFontUnderline(true);
      link.setForeground(QColor(0x00, 0x00, 0xFF));
      cursor.insertText(Q(run.text), link);
    }
  };
  if (!faces) {
    insert_text(text);
  } else {
    for (const FaceRun& run : SplitFaceRuns(text)) {
      if (run.face < 0) {
        insert_text(run.text);
        continue;
      }
      // Each face picture is added to the document only the first time it appears.
      if (document->resource(QTextDocument::ImageResource, FaceUrl(run.face)).isNull())
        document->addResource(QTextDocument::ImageResource, FaceUrl(run.face), FacePicture(run.face));
      QTextImageFormat image;
      image.setName(FaceUrl(run.face).toString());
      cursor.insertImage(image);
    }
  }
  displayer_->moveCursor(QTextCursor::End);
  displayer_->ensureCursorVisible();

  // The history buffer: the same text, face codes kept.
  bool first_line = true;
  for (const std::string& line : app::SplitText(text, '\n', true, 1)) {
    // Each line becomes a paragraph in the history buffer. The first line reuses a trailing
    // paragraph that has no runs, and empty lines add paragraphs with no runs.
    const bool reuse = first_line && !history_.paragraphs.empty() && history_.paragraphs.back().runs.empty();
    if (!reuse) history_.paragraphs.emplace_back();
    RichParagraph& paragraph = history_.paragraphs.back();
    paragraph.indent = indent;
    if (!line.empty()) paragraph.runs.push_back(RichRun{style, line});
    first_line = false;
  }
  history_dirty_ = true;
}

void TChatForm::AppendMessage(const std::string& header, const std::string& body, bool own) {
  const app::UserOptions options = context_.options ? context_.options() : app::UserOptions{};
  const MsgFont own_font = MsgFontFromOptions(options);
  RichStyle header_style = StyleOfFont(own_font);
  const app::FontChoice interface_font = app::InterfaceFont();
  header_style.font = interface_font.name;
  header_style.size = interface_font.size;
  // The header colour falls back to 0x6A6A6A when kHeaderColor does not parse.
  header_style.rgb = ColorFromText(kHeaderColor).value_or(0x6A6A6A);
  header_style.bold = header_style.italic = header_style.underline = header_style.strike_out = false;
  AppendBlock(header_style, header + " 说：", 0, false);
  // Only received messages update the status bar's "last received" line.
  if (!own) status_bar_->setText(QStringLiteral("最后接收:  ") + Q(header));

  MsgFont font = own_font;
  std::string text = body;
  if (!own) {
    // A received body may carry a font spec before a tab, as in "spec\thello": the font is read
    // from "spec" and "hello" is shown. Own messages use the user's own font.
    const std::size_t tab = body.find('\t');
    if (tab != std::string::npos) {
      font = ReadMsgFontSpec(body.substr(0, tab), own_font);
      text = body.substr(tab + 1);
    }
  }
  AppendBlock(StyleOfFont(font), ShownBodyText(UnixLines(text)), kBodyIndent, !options.hide_faces);

  // An active window needs no alert. An own message stops any flashing; a received one starts
  // flashing and plays the message sound.
  if (IsActive()) return;
  if (own) {
    flash_timer_->stop();
    return;
  }
  flash_timer_->start();
  if (context_.play_message_sound) context_.play_message_sound();
}

void TChatForm::SendChat(const QString& text) {
  // Blank text, or a send already running, is ignored.
  if (text.trimmed().isEmpty() || sending_) return;
  input_->setEnabled(false);
  sending_ = true;
  std::string wire_lines = text.toStdString();
  // Line breaks travel as CR LF.
  std::string crlf;
  // For example "a\nb" is sent as "a\r\nb".
  for (char c : UnixLines(wire_lines)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const TQQMsg message = MakeChatMessage(context_.own_account, friend_.user_name, crlf,
                                         std::chrono::system_clock::now());
  // The message is shown at once, before the send's outcome is known.
  AppendMessage(OwnHeader(context_.own_nick, message.Time), crlf, true);
  const app::UserOptions options = context_.options ? context_.options() : app::UserOptions{};
  const std::string font_spec = MsgFontSpec(MsgFontFromOptions(options));
  QPointer<TChatForm> self(this);
  const auto done = [self](SendOutcome outcome) {
    // The window may have been deleted while the send ran on the worker.
    if (!self) return;
    if (outcome == SendOutcome::kOffline)
      self->context_.dialogs->ShowMessage(self, QStringLiteral("对方不在线,不能发送信息!"),
                                          QStringLiteral("不能发送"), app::ui::MessageIcon::kWarning);
    self->sending_ = false;
    // The input is cleared in every outcome, including offline.
    self->input_->clear();
    self->input_->setEnabled(true);
    self->input_->setFocus();
    const bool auto_hide = self->context_.options && self->context_.options().auto_hide_chat;
    // Also carries out a close that was asked for during the send.
    if (auto_hide || self->close_after_send_) self->close();
  };
  if (context_.send) context_.send(message, font_spec, done);
  else done(SendOutcome::kOffline);
}

void TChatForm::SaveHistory() {
  if (!history_dirty_) return;
  // The stored page is loaded first, so its content is part of what gets saved.
  if (!history_prepared_) PrepareHistory();
  if (history_.Empty()) return;
  // The buffer is emptied only after a save that succeeds.
  if (history_page_.Save(WriteRtf(history_))) history_.paragraphs.clear();
  history_dirty_ = false;
}

void TChatForm::PrepareHistory() {
  // Messages shown while the window waited unshown come after the page.
  RichDocument earlier = ReadRtf(history_page_.Prepare());
  for (RichParagraph& paragraph : history_.paragraphs) earlier.paragraphs.push_back(std::move(paragraph));
  history_ = std::move(earlier);
  history_prepared_ = true;
}

bool TChatForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      const bool ctrl = key->modifiers() & Qt::ControlModifier;
      const bool enter_sends = context_.options ? context_.options().enter_sends : true;
      // Enter sends when enter_sends and Ctrl differ: with enter_sends set, Enter sends and
      // Ctrl+Enter starts a new line; without it, the reverse.
      if (enter_sends != ctrl) {
        SendChat(input_->toPlainText());
        return true;
      }
      input_->textCursor().insertBlock();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TChatForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Refreshed on each show, because the Enter option may have changed.
  RefreshStatusBar();
  if (!history_prepared_) PrepareHistory();
  // Periodic saving starts on the first show.
  if (!save_timer_->isActive()) save_timer_->start();
}

void TChatForm::closeEvent(QCloseEvent* event) {
  // During a send the window only hides; the send's done callback closes it.
  if (sending_) {
    hide();
    close_after_send_ = true;
    event->ignore();
    return;
  }
  SaveHistory();
  // The geometry is recorded only while the window is visible, so a window hidden by a deferred
  // close records nothing.
  if (context_.record_geometry && isVisible()) context_.record_geometry(geometry());
  QWidget::closeEvent(event);
}

void TChatForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Activating the window stops the flashing.
  if (event->type() == QEvent::ActivationChange && IsActive()) flash_timer_->stop();
}

void TChatForm::ShowFaces() {
  // The panel is placed just above the input, but never above the window's top edge.
  face_panel_->move(input_->x(), std::max(0, input_->y() - face_panel_->height()));
  face_panel_->show();
  face_panel_->raise();
  face_panel_->setFocus();
}

void TChatForm::InsertFace(int face) {
  // Inserts the face's text code, not a picture; out-of-range indices insert nothing.
  if (face >= 0 && face < kFaceCount) input_->textCursor().insertText(QLatin1String(ChatFaces()[face].code));
  face_panel_->hide();
  input_->setFocus();
}

void TChatForm::ShowQuickReplies() {
  QMenu menu(this);
  for (const std::string& reply : LoadQuickReplies(context_.quick_reply_file)) {
    // Empty replies get no menu item.
    if (reply.empty()) continue;
    QAction* item = menu.addAction(QString());
    item->setText(Q(reply).replace(QLatin1Char('&'), QStringLiteral("&&")));  // no accelerators
    connect(item, &QAction::triggered, this, [this, reply] { SendChat(Q(reply)); });
  }
  menu.addSeparator();
  menu.addAction(QStringLiteral("快速回复短信编辑..."), this, [this] {
    if (context_.edit_quick_replies) context_.edit_quick_replies();
  });
  QWidget* button = nullptr;
  if (auto* tools = findChild<QToolBar*>(QStringLiteral("ChatTools")))
    button = tools->widgetForAction(Action(QStringLiteral("ActQuickSend")));
  // The menu opens under the toolbar button, or at the cursor when the button is not found.
  menu.exec(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void TChatForm::ChooseFont() {
  const app::UserOptions options = context_.options ? context_.options() : app::UserOptions{};
  MsgFont font = MsgFontFromOptions(options);
  const QTextCharFormat current = CharFormatOf(StyleOfFont(font));
  bool ok = false;
  // Cancelling the font dialog changes nothing; cancelling the colour dialog keeps the old colour.
  const QFont chosen = QFontDialog::getFont(&ok, current.font(), this, QStringLiteral("字体设置"));
  if (!ok) return;
  const QColor colour =
      QColorDialog::getColor(QColor::fromRgb(ColorFromText(font.color).value_or(0)), this, QStringLiteral("字体设置"));
  font.name = chosen.family().toStdString();
  // A font with no point size keeps the previous size.
  font.size = chosen.pointSize() > 0 ? chosen.pointSize() : font.size;
  // The colour is masked to its 24 RGB bits before it is turned into text.
  if (colour.isValid()) font.color = ColorText(colour.rgb() & 0xFFFFFF);
  font.style = FontStyleText(FontStyle{chosen.bold(), chosen.italic(), chosen.underline(), chosen.strikeOut()});
  if (context_.set_font) context_.set_font(font);
  input_->setCurrentCharFormat(CharFormatOf(StyleOfFont(font)));
}

void TChatForm::SaveLogFile() {
  const QString file = context_.files->SaveFile(this, QString(), RtfTxtFilter(), QStringLiteral("rtf"));
  if (file.isEmpty()) return;
  // The file dialog does not confirm replacing a file, so the window asks here.
  if (QFileInfo::exists(file) &&
      !context_.dialogs->Ask(this, QStringLiteral("文件存在,是否覆盖?"), QStringLiteral("文件存在")))
    return;
  const RichDocument shown = RichFromDocument(*displayer_->document());
  // A name ending in .txt (any case) gets plain text; any other name gets RTF of what the view
  // shows.
  const std::string bytes =
      file.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) ? shown.PlainText() : WriteRtf(shown);
  QFile out(file);
  if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void TChatForm::Find(bool again) {
  if (!again || last_search_.isEmpty()) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("请输入您要查找的内容:"),
                                               QLineEdit::Normal, last_search_, &ok);
    if (!ok || text.isEmpty()) return;
    last_search_ = text;
  }
  // When no match is found after the cursor, the search starts over from the top once.
  if (!displayer_->find(last_search_)) {
    displayer_->moveCursor(QTextCursor::Start);
    displayer_->find(last_search_);
  }
}

void TChatForm::DeleteSelection() {
  // The input's selection is deleted at once; the view's selection is deleted only after the user
  // confirms.
  if (FocusedText() == input_) {
    input_->textCursor().removeSelectedText();
    return;
  }
  if (!displayer_->textCursor().hasSelection()) return;
  if (context_.dialogs->Ask(this, QStringLiteral("您是否要删除历史聊天记录??"), QStringLiteral("删除提醒")))
    displayer_->textCursor().removeSelectedText();
}

}  // namespace corvane::contacts::ui
