#pragma once
// TChatForm: the chat window with one friend. It shows the conversation
// (mmDisplayer, faces as pictures), takes input (mmInput, at most 2000
// characters), sends through its context's send hook, and keeps a hidden
// copy of the conversation (the history buffer, plain text with face codes)
// that it saves to the friend's last history page when first shown, every
// 180000 ms and when it closes.
//
// UI thread only. The window never touches the engines: sending and the
// friend's other windows go through ChatFormContext.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/global_option.h"
#include "contacts/chat_history_page.h"
#include "contacts/chat_message.h"
#include "contacts/chat_sender.h"
#include "contacts/msg_font.h"
#include "contacts/rich_text.h"

class QAction;
class QLabel;
class QTextBrowser;
class QTextEdit;
class QTimer;

namespace corvane::app::ui {
class UserDialogs;
}

namespace corvane::contacts::ui {

class ChatFileDialogs;
class TFacePanel;

// The friend as the window shows it.
struct ChatFriend {
  std::string user_name;
  std::string nick_name;
  int status = 0;
  std::string DisplayName() const { return nick_name.empty() ? user_name : nick_name; }
};

struct ChatFormContext {
  std::string own_account;  // the own user name (and the pages' header)
  std::string own_nick;
  std::filesystem::path history_folder;    // <user folder>/history
  std::filesystem::path quick_reply_file;  // "QuikMsg.txt" in the program folder
  std::function<app::UserOptions()> options;
  // The font dialog's choice, to be stored in the options.
  std::function<void(const MsgFont& font)> set_font;
  // Sends in the background and calls done on the UI thread.
  std::function<void(const TQQMsg& message, const std::string& font_spec,
                     std::function<void(SendOutcome outcome)> done)>
      send;
  std::function<void()> play_message_sound;  // "Sound/msg.wav" (the player checks the options)
  std::function<void(const std::string& user_name)> open_history;
  std::function<void(const std::string& user_name)> view_info;
  std::function<void(const std::string& user_name)> send_file;
  std::function<void()> edit_quick_replies;
  // The window closed at this place and size (the window-geometry options).
  std::function<void(const QRect& placed)> record_geometry;
  // A link clicked in the conversation view: the built-in browser.
  std::function<void(const std::string& address)> open_link;
  app::ui::UserDialogs* dialogs = nullptr;  // required
  ChatFileDialogs* files = nullptr;         // required
};

class TChatForm final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFlashMs = 500;

  TChatForm(ChatFriend chat_friend, ChatFormContext context, QWidget* parent = nullptr);
  ~TChatForm() override;

  const ChatFriend& Friend() const { return friend_; }
  // Message 1109: new nick name or status for the labels and caption.
  void UpdateFriend(const ChatFriend& chat_friend);

  // Shows a message: the header + " 说：" block, then the body. An incoming
  // body is the sender's font text, a tab, and the text.
  void AppendMessage(const std::string& header, const std::string& body, bool own);
  // SendChat with the given text (actSend passes the input's text).
  void SendChat(const QString& text);

  // Writes the history buffer to the last page (nothing when it is empty).
  void SaveHistory();
  const RichDocument& HistoryBuffer() const { return history_; }

  QTextBrowser* Displayer() const { return displayer_; }
  QTextEdit* Input() const { return input_; }
  QLabel* StatusBar() const { return status_bar_; }
  TFacePanel* FacePanel() const { return face_panel_; }
  bool Sending() const { return sending_; }
  bool Flashing() const;
  QAction* Action(const QString& name) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Loads the last page under the buffer (writing a new page as the page
  // rules ask); messages already in the buffer stay after it.
  void PrepareHistory();
  void BuildControls();
  void BuildActions();
  void RefreshLabels();
  void RefreshStatusBar();
  void AppendBlock(const RichStyle& style, const std::string& text, int indent, bool faces);
  bool IsActive() const;
  void ShowFaces();
  void InsertFace(int face);
  void ShowQuickReplies();
  void ChooseFont();
  void SaveLogFile();
  void Find(bool again);
  void DeleteSelection();
  void UpdateMenuItems();
  QTextEdit* FocusedText() const;

  ChatFriend friend_;
  ChatFormContext context_;
  TChatHistoryPage history_page_;
  RichDocument history_;
  bool history_prepared_ = false;
  bool history_dirty_ = false;  // changed since the last save
  bool sending_ = false;
  bool close_after_send_ = false;
  QString last_search_;
  QLabel* user_label_;     // mmUser
  QLabel* status_label_;   // lbUserStatus
  QLabel* caption_label_;  // lbCaption
  QTextBrowser* displayer_;
  QTextEdit* input_;
  QLabel* status_bar_;
  TFacePanel* face_panel_;
  QTimer* flash_timer_;
  QTimer* save_timer_;
};

}  // namespace corvane::contacts::ui
