// The chat window offscreen: which key sends under each "EnterSend" value,
// faces as pictures, the offline notice, the history buffer and its page,
// and one pending window for two messages with "MsgAutoShow" off.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QLabel>
#include <QTextFragment>
#include <memory>
#include <vector>

#include "app/recording_dialogs.h"
#include "contacts/face_table.h"
#include "contacts/history_store.h"
#include "contacts/rich_text.h"
#include "contacts/ui/chat_file_dialogs.h"
#include "contacts/ui/chat_form.h"
#include "contacts/ui/chat_windows.h"
#include "contacts/ui/form_quick_msg.h"
#include "contacts/quick_replies.h"
#include <QPlainTextEdit>
#include "support_temp_dir.h"

namespace corvane::contacts::ui {
namespace {

class NoFiles final : public ChatFileDialogs {
 public:
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QStringList OpenFiles(QWidget*, const QString&) override { return {}; }
};

// Fixture that builds chat windows from fields it owns. The options hook is a lambda that returns
// `options` each time the window calls it, so a change made after a window exists is seen on the
// window's next call.
class ChatFormTest : public ::testing::Test {
 protected:
  // Sets own account 10001 as the sender, puts history pages under the temp folder, and wires
  // every hook to a recorder in this fixture instead of a network, sound or real dialog.
  ChatFormContext Context() {
    ChatFormContext context;
    context.own_account = "10001";
    context.own_nick = "Me";
    context.history_folder = HistoryFolder(dir.path());
    context.quick_reply_file = dir / "QuikMsg.txt";
    context.options = [this] { return options; };
    // Records the message and calls done with the current `outcome` before returning. The window's
    // completion path therefore runs inside the send call, before SendChat or the key press
    // returns.
    context.send = [this](const TQQMsg& message, const std::string&, std::function<void(SendOutcome)> done) {
      sent.push_back(message);
      done(outcome);
    };
    context.play_message_sound = [this] { ++sounds; };
    context.dialogs = &dialogs;
    context.files = &files;
    return context;
  }
  // Friend 20002 "Bo", status 1 unless given. WA_DeleteOnClose is cleared so close() doesn't
  // schedule deletion of a widget the unique_ptr still owns, and the window can still be read
  // after closing.
  std::unique_ptr<TChatForm> Window(int status = 1) {
    auto window = std::make_unique<TChatForm>(ChatFriend{"20002", "Bo", status}, Context());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
  }
  // Walks every fragment of every block and counts those with an image format.
  static int Pictures(const QTextDocument& document) {
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) ++count;
    return count;
  }

  corvane::testing::TempDir dir;
  app::UserOptions options;
  // The result the fake send reports. It is kDirect unless a test switches it, for example to
  // kOffline.
  SendOutcome outcome = SendOutcome::kDirect;
  // Every message handed to send, in call order.
  std::vector<TQQMsg> sent;
  // Incremented by the play_message_sound hook, so tests can count sounds without playing them.
  int sounds = 0;
  app::ui::RecordingDialogs dialogs;
  NoFiles files;
};

// One Return press: the enter_sends option, the modifiers held, and whether that press should
// produce a message.
struct KeyCase {
  const char* name;
  bool enter_sends;
  Qt::KeyboardModifiers modifiers;
  bool sends;
};

class ChatKeys : public ChatFormTest, public ::testing::WithParamInterface<KeyCase> {};

// Types "hello", then presses Return with the case's modifiers. In a sending case the input is
// expected cleared and enabled and the displayer shows the echo. Otherwise the press becomes a
// newline in the input. The status bar hint depends only on the option.
TEST_P(ChatKeys, EnterAndCtrlEnterFollowTheOption) {
  options.enter_sends = GetParam().enter_sends;
  auto window = Window();
  window->show();
  window->Input()->setFocus();
  QTest::keyClicks(window->Input(), QStringLiteral("hello"));
  QTest::keyClick(window->Input(), Qt::Key_Return, GetParam().modifiers);
  if (GetParam().sends) {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Receiver, "20002");
    EXPECT_EQ(sent[0].Sender, "10001");
    EXPECT_TRUE(window->Input()->toPlainText().isEmpty());
    EXPECT_TRUE(window->Input()->isEnabled());
    EXPECT_TRUE(window->Displayer()->toPlainText().contains(QStringLiteral("Me :(")));
    EXPECT_TRUE(window->Displayer()->toPlainText().contains(QStringLiteral("hello")));
  } else {
    EXPECT_TRUE(sent.empty());
    // The non-sending Return inserts a line break, which toPlainText shows as the trailing "\n".
    EXPECT_EQ(window->Input()->toPlainText(), QStringLiteral("hello\n"));
  }
  const QString bar = window->StatusBar()->text();
  EXPECT_EQ(bar, GetParam().enter_sends
                     ? QStringLiteral("请按 \"回车\" 或 \"Alt+S\" 发送信息, \"Ctrl + 回车\" 换行")
                     : QStringLiteral("请按 \"Ctrl + 回车\" 或 \"Alt+S\" 发送信息, \"回车\" 换行"));
}

// The four cases cover option × modifier. Only the Return that matches the option sends. The name
// lambda gives each instance a readable test name, so names must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Options, ChatKeys,
    ::testing::Values(KeyCase{"enter_sends_enter", true, Qt::NoModifier, true},
                      KeyCase{"enter_sends_ctrl_enter", true, Qt::ControlModifier, false},
                      KeyCase{"ctrl_sends_enter", false, Qt::NoModifier, false},
                      KeyCase{"ctrl_sends_ctrl_enter", false, Qt::ControlModifier, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Blank input sends nothing on Return. Triggering actSend then sends text that was set with
// setPlainText, without any key event.
TEST_F(ChatFormTest, EmptyInputSendsNothingAndAltSSends) {
  auto window = Window();
  window->show();
  window->Input()->setFocus();
  QTest::keyClicks(window->Input(), QStringLiteral("   "));
  QTest::keyClick(window->Input(), Qt::Key_Return);
  EXPECT_TRUE(sent.empty());
  window->Input()->setPlainText(QStringLiteral("via alt s"));
  window->Action(QStringLiteral("actSend"))->trigger();
  ASSERT_EQ(sent.size(), 1u);
}

// With kOffline, exactly one message dialog is expected, and the text still appears in both the
// displayer and the history buffer.
TEST_F(ChatFormTest, OfflineFriendGetsTheNoticeAndTheMessageStays) {
  outcome = SendOutcome::kOffline;
  auto window = Window();
  window->show();
  window->SendChat(QStringLiteral("are you there"));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("对方不在线,不能发送信息!"));
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("不能发送"));
  EXPECT_TRUE(window->Displayer()->toPlainText().contains(QStringLiteral("are you there")));
  EXPECT_NE(window->HistoryBuffer().PlainText().find("are you there"), std::string::npos);
}

// Appends the first 22 face-table codes as one body. The expectations are 21 image fragments and
// shown text ending in "(F", while the history buffer keeps the raw codes.
TEST_F(ChatFormTest, TwentyTwoFacesShowTwentyOnePicturesAndTheHistoryKeepsCodes) {
  std::string faces;
  // The face table is indexed by std::size_t, hence the cast from the int counter.
  for (int i = 0; i < 22; ++i) faces += ChatFaces()[static_cast<std::size_t>(i)].code;
  auto window = Window();
  // An incoming body with no style prefix is a tab followed by the text.
  window->AppendMessage("Bo : (2026-01-02 03:04:05)", "\t" + faces, false);
  EXPECT_EQ(Pictures(*window->Displayer()->document()), 21);
  EXPECT_TRUE(window->Displayer()->toPlainText().endsWith(QStringLiteral("(F")));
  EXPECT_NE(window->HistoryBuffer().PlainText().find(faces), std::string::npos);
  // Set after the window exists and read through the options lambda. The ":)" that follows is
  // expected to add no picture, so the count stays at 21.
  options.hide_faces = true;
  window->AppendMessage("Bo : (2026-01-02 03:04:05)", "\t:)", false);
  EXPECT_EQ(Pictures(*window->Displayer()->document()), 21);
}

// The body carries style fields separated by \x01, then a tab, then the text. The test expects the
// text shown literally after the header, the header in the status bar, and the history run styled
// from the fields.
TEST_F(ChatFormTest, IncomingRtfBodyIsPrefixedAndTheHeaderShowsInTheStatusBar) {
  auto window = Window();
  // The literal is split after each \x01 because a hex escape absorbs following hex digits.
  // Without the split, "\x01" followed by "12" or "clRed" would become one longer escape.
  window->AppendMessage("Bo : (2026-01-02 03:04:05)", "Serif\x01" "12\x01" "clRed\x01" "1000\t{\\rtf1 x}", false);
  EXPECT_TRUE(window->Displayer()->toPlainText().contains(QStringLiteral("Bo : (2026-01-02 03:04:05) 说：")));
  EXPECT_TRUE(window->Displayer()->toPlainText().contains(QStringLiteral("说:{\\rtf1 x}")));
  EXPECT_EQ(window->StatusBar()->text(), QStringLiteral("最后接收:  Bo : (2026-01-02 03:04:05)"));
  const RichDocument& history = window->HistoryBuffer();
  // The last paragraph's first run holds the body. Its expected style is font "Serif", "clRed" as
  // 0xFF0000, bold, and indent 15.
  ASSERT_GE(history.paragraphs.size(), 2u);
  const RichRun& body = history.paragraphs.back().runs.front();
  EXPECT_EQ(body.style.font, "Serif");
  EXPECT_EQ(body.style.rgb, 0xFF0000u);
  EXPECT_TRUE(body.style.bold);
  EXPECT_EQ(history.paragraphs.back().indent, 15);
}

TEST_F(ChatFormTest, AddressesShowAsLinksThatOpenInTheBrowser) {
  std::vector<std::string> opened;
  ChatFormContext context = Context();
  context.open_link = [&opened](const std::string& address) { opened.push_back(address); };
  TChatForm window(ChatFriend{"20002", "Bo", 1}, context);
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  window.AppendMessage("Bo : (x)", "\tsee www.example.cn now", false);
  QString href;
  for (QTextBlock block = window.Displayer()->document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) href = it.fragment().charFormat().anchorHref();
  EXPECT_EQ(href, QStringLiteral("http://www.example.cn"));
  // anchorClicked is emitted directly, so the click is simulated without any mouse event.
  emit window.Displayer()->anchorClicked(QUrl(href));
  EXPECT_EQ(opened, (std::vector<std::string>{"http://www.example.cn"}));
}

// The window is never shown, so it is not active. An incoming message (last argument false) starts
// flashing and plays one sound. An own message (true) stops the flashing and plays none.
TEST_F(ChatFormTest, IncomingMessageInAnInactiveWindowFlashesAndSounds) {
  auto window = Window();
  window->AppendMessage("Bo : (x)", "\thi", false);
  EXPECT_TRUE(window->Flashing());
  EXPECT_EQ(sounds, 1);
  window->AppendMessage("Me :(x)", "mine", true);
  EXPECT_FALSE(window->Flashing());
  EXPECT_EQ(sounds, 1);
}

TEST_F(ChatFormTest, ClosingSavesTheBufferToTheLastPage) {
  QRect recorded;
  {
    ChatFormContext context = Context();
    context.record_geometry = [&recorded](const QRect& placed) { recorded = placed; };
    auto window = std::make_unique<TChatForm>(ChatFriend{"20002", "Bo", 1}, context);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    window->SendChat(QStringLiteral("keep me"));
    window->close();
    // The window is still readable after close() because WA_DeleteOnClose was cleared. The
    // geometry hook must have received its size.
    EXPECT_EQ(recorded.size(), window->size());
  }
  const THistoryStore store(HistoryFolder(dir.path()), "10001", "20002");
  ASSERT_EQ(store.PageCount(), 1);
  const std::optional<std::string> page = store.Read(0);
  ASSERT_TRUE(page);
  EXPECT_NE(ReadRtf(*page).PlainText().find("keep me"), std::string::npos);
  // A new window starts with the page under its new messages.
  auto again = Window();
  again->AppendMessage("Bo : (x)", "\tlater", false);
  // The new message is appended before show(), yet the saved page must still come first in the
  // buffer.
  again->show();
  const std::string text = again->HistoryBuffer().PlainText();
  ASSERT_NE(text.find("keep me"), std::string::npos);
  EXPECT_LT(text.find("keep me"), text.find("later"));
}

// With msg_auto_show off, two messages from one sender make one hidden window, passed once to
// show_queued and holding both texts. OpenChat then returns and shows that same window.
TEST_F(ChatFormTest, TwoMessagesWithAutoShowOffMakeOnePendingWindow) {
  options.msg_auto_show = false;
  std::vector<QWidget*> queued;
  ChatWindowsContext context;
  context.form = Context();
  context.show_queued = [&queued](QWidget* window) { queued.push_back(window); };
  TChatWindows windows(context);
  IncomingChat message;
  message.sender = "20002";
  message.header = "Bo : (2026-01-02 03:04:05)";
  message.text = "first";
  windows.OnIncoming(message, ChatFriend{"20002", "Bo", 1});
  message.text = "second";
  windows.OnIncoming(message, ChatFriend{"20002", "Bo", 1});
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(windows.WindowCount(), 1);
  TChatForm* window = windows.FindWindow("20002");
  // Compares the TChatForm* with the QWidget* handed to show_queued, so both must be the same
  // object.
  ASSERT_EQ(window, queued[0]);
  EXPECT_FALSE(window->isVisible());
  const QString shown = window->Displayer()->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("first")) && shown.contains(QStringLiteral("second")));
  // Opening the chat shows the waiting window instead of a new one.
  EXPECT_EQ(windows.OpenChat(ChatFriend{"20002", "Bo", 1}), window);
  EXPECT_TRUE(window->isVisible());
  // For a sender with no window and status 0, OpenChat returns nullptr and the window count stays
  // at one.
  EXPECT_EQ(windows.OpenChat(ChatFriend{"30003", "Cy", 0}), nullptr);
  EXPECT_EQ(windows.WindowCount(), 1);
}

// The caption uses the nick. After UpdateFriend with an empty nick, the account number takes its
// place.
TEST_F(ChatFormTest, LabelsAndCaptionFollowTheFriend) {
  auto window = Window();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("与 Bo 正在聊天中..."));
  window->UpdateFriend(ChatFriend{"20002", "", 2});
  EXPECT_EQ(window->windowTitle(), QStringLiteral("与 20002 正在聊天中..."));
}

// The editor opens on a file not yet in the fresh temp folder and starts with a default list.
// Accept writes one reply per line, which LoadQuickReplies reads back in order.
TEST_F(ChatFormTest, QuickReplyEditorReplacesTheList) {
  const std::filesystem::path file = dir / "QuikMsg.txt";
  TFormQuickMsg editor(file);
  editor.setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_TRUE(editor.Memo()->toPlainText().startsWith(QStringLiteral("我有事找您，请您过来一下!\n呵呵!")));
  editor.Memo()->setPlainText(QStringLiteral("马上来\nok"));
  ASSERT_TRUE(editor.Accept());
  EXPECT_EQ(LoadQuickReplies(file), (std::vector<std::string>{"马上来", "ok"}));
}

}  // namespace
}  // namespace corvane::contacts::ui
