// Chat between two corvane-cli clients through the real server: straight
// between the clients and relayed by the server, a message to an offline
// friend delivered at its next login, and a spoofed direct message dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "contacts/chat_message.h"
#include "net/command_record.h"
#include "net/xtcp_udp.h"
#include "server_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Each ChatCli owns one account that the server's admin tool creates with password "pw" and the
// given nick, plus its own temporary home. Every Run starts a fresh corvane-cli process logged in
// as that account, and calls on the same object share the same home.
class ChatCli {
 public:
  ChatCli(const ServerProcess& server, const std::string& nick) : server_(server) {
    const ProcessRun run = server.Admin({"create-account", "--password", "pw", "--nick", nick});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The first line of the admin output is taken as the new account number. If there is no
    // newline, find gives npos and substr keeps the whole output.
    account_ = run.out.substr(0, run.out.find('\n'));
  }
  std::vector<std::string> Args(const std::vector<std::string>& words) const {
    std::vector<std::string> all = {"--home",     home_.path().string(),
                                    "--server",   "127.0.0.1:" + std::to_string(server_.MainPort()),
                                    "--account",  account_,
                                    "--password", "pw"};
    all.insert(all.end(), words.begin(), words.end());
    return all;
  }
  ProcessRun Run(const std::vector<std::string>& words) const {
    return RunProcess(CORVANE_CLI_BINARY, Args(words));
  }
  const std::string& Account() const { return account_; }

 private:
  // This is held by reference, so a ChatCli must not outlive its server. The fixture declares
  // server before a and b, so server is destroyed after them.
  const ServerProcess& server_;
  TempDir home_;
  std::string account_;
};

// `chat listen` running in the background; its output read as it comes.
class Listener {
 public:
  // The child's stdout goes into the write end of a pipe, and the parent keeps only the read end
  // in fd_.
  explicit Listener(const ChatCli& cli) {
    std::vector<std::string> words = cli.Args({"chat", "listen"});
    words.insert(words.begin(), CORVANE_CLI_BINARY);
    std::array<int, 2> out{};
    EXPECT_EQ(pipe2(out.data(), O_CLOEXEC), 0);
    pid_ = SpawnTiedChild(words, ChildStreams::To(out[1]));
    EXPECT_GT(pid_, 0);
    // The parent closes its own copy of the write end. Without this, read would never report end
    // of file after the child exits, and Wait would keep polling until its deadline.
    close(out[1]);
    fd_ = out[0];
  }
  ~Listener() { Stop(); }

  // Waits up to `limit` for output matching `pattern`; the first group.
  std::optional<std::string> Wait(const std::string& pattern, std::chrono::milliseconds limit = 15s) {
    // text_ keeps everything read so far and is searched whole on every call. A match already seen
    // matches again at once, so Port() and a later Wait for the same text both succeed.
    const std::regex wanted(pattern);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::smatch match;
      if (std::regex_search(text_, match, wanted)) return match.size() > 1 ? match[1].str() : match[0].str();
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      pollfd fd{fd_, POLLIN, 0};
      // Polling for 100 ms at a time means the deadline is checked at least that often, even when
      // the child prints nothing.
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(fd_, buffer, sizeof(buffer));
      // A read of 0 means the child closed its output, and a negative read is an error. Either way
      // Wait gives up at once instead of waiting out the limit.
      if (got <= 0) return std::nullopt;
      text_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  // If the port line never appears, value_or supplies "0", so stoi does not throw and callers'
  // ASSERT_GT(port, 0) fails with the collected text.
  int Port() { return std::stoi(Wait(R"(listening on UDP port (\d+)\n)").value_or("0")); }
  const std::string& Text() const { return text_; }

  // SIGTERM and the exit code.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(fd_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string text_;
};

class CliChat : public ::testing::Test {
 protected:
  // The ChatCli objects are emplaced only after Start succeeds, because their constructors call
  // the admin tool. Alpha adds beta, and every test builds on that friendship.
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    a.emplace(server, "alpha");
    b.emplace(server, "beta");
    const ProcessRun added = a->Run({"add", b->Account()});
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }
  ServerProcess server;
  std::optional<ChatCli> a;
  std::optional<ChatCli> b;
};

// The listener starts first so beta is online and its port is known. WaitOnline makes the server
// aware of beta before alpha sends; the test expects the unrouted send to be reported as sent
// straight to beta.
TEST_F(CliChat, FriendsChatDirectlyAndThroughTheServer) {
  Listener listen(*b);
  ASSERT_GT(listen.Port(), 0) << listen.Text();
  ASSERT_TRUE(server.WaitOnline(b->Account()));

  const ProcessRun direct = a->Run({"chat", "send", b->Account(), "你好 :) direct"});
  EXPECT_EQ(direct.exit_code, 0) << direct.err;
  EXPECT_EQ(direct.out, "sent to " + b->Account() + "\n");
  // The ')' is escaped because Wait treats its argument as a regex. Each received message prints
  // as the sender's account, a tab, then the text.
  EXPECT_TRUE(listen.Wait(a->Account() + "\t你好 :\\) direct\n")) << listen.Text();

  const ProcessRun relayed = a->Run({"chat", "send", b->Account(), "line one\nline two", "--route", "server"});
  EXPECT_EQ(relayed.exit_code, 0) << relayed.err;
  EXPECT_EQ(relayed.out, "sent to " + b->Account() + " through the server\n");
  // The newline inside the relayed text is printed as a space, so "line one\nline two" arrives as
  // one output line.
  EXPECT_TRUE(listen.Wait(a->Account() + "\tline one line two\n")) << listen.Text();
  EXPECT_EQ(listen.Stop(), 0);
}

TEST_F(CliChat, MessageToAnOfflineFriendArrivesAfterItLogsIn) {
  const ProcessRun sent = a->Run({"chat", "send", b->Account(), "while you were away"});
  EXPECT_EQ(sent.exit_code, 0) << sent.err;
  // No listener runs yet, so beta is offline and the send reports the server route. The listener
  // started next receives the stored message when it logs in.
  EXPECT_EQ(sent.out, "sent to " + b->Account() + " through the server\n");

  Listener listen(*b);
  EXPECT_TRUE(listen.Wait(a->Account() + "\twhile you were away\n")) << listen.Text();
}

// A socket on its own port at `ip`, sending dialogs.
std::unique_ptr<net::TXTcpUDP> SocketAt(const std::string& ip) {
  auto socket = std::make_unique<net::TXTcpUDP>();
  socket->SetPort(0);
  socket->SetBindAddress(ip);
  socket->SetWorkEventThd(1);
  socket->Open();
  socket->StartWorkers();
  return socket;
}

TEST_F(CliChat, SpoofedDirectMessageNamingAFriendIsDropped) {
  Listener listen(*b);
  const int port = listen.Port();
  ASSERT_GT(port, 0) << listen.Text();
  ASSERT_TRUE(server.WaitOnline(b->Account()));
  // Alpha comes online, so beta's list holds its address and port.
  const ProcessRun real = a->Run({"chat", "send", b->Account(), "genuine"});
  EXPECT_EQ(real.exit_code, 0) << real.err;
  EXPECT_TRUE(listen.Wait(a->Account() + "\tgenuine\n")) << listen.Text();

  // Another local address than any the list holds for alpha, and alpha's
  // own address from another socket: neither is alpha.
  for (const char* ip : {"127.0.0.2", "127.0.0.1"}) {
    const std::unique_ptr<net::TXTcpUDP> spoofer = SocketAt(ip);
    const contacts::TQQMsg forged = contacts::MakeChatMessage(
        a->Account(), b->Account(), std::string("forged from ") + ip, std::chrono::system_clock::now());
    const net::Bytes reply = spoofer->Request("127.0.0.1", port, 1000, true, {}, true,
                                              contacts::BuildChatCommand(forged, ""));
    // An empty reply means beta's listener did not answer. The stranger test shows that an
    // accepted message does get a non-empty reply.
    EXPECT_TRUE(reply.empty()) << ip << ": a spoofed message gets no answer";
    spoofer->Close();
  }
  // A genuine message after the forged ones proves the listener is still running. Because it is
  // sent last, any printed forged line would already be in text_ when it is searched next.
  const ProcessRun again = a->Run({"chat", "send", b->Account(), "genuine again"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(listen.Wait(a->Account() + "\tgenuine again\n")) << listen.Text();
  EXPECT_EQ(listen.Text().find("forged"), std::string::npos) << listen.Text();
}

// A sender outside beta's friend list is still shown if its name is a plain number like 77777. Its
// control characters are printed as escapes: ESC becomes \x1b, BEL becomes \x07 and tab becomes
// \t. Names that are a path or contain escape codes get no reply and print nothing.
TEST_F(CliChat, AStrangersTextIsPrintedEscapedAndAHostileNameNotAtAll) {
  Listener listen(*b);
  const int port = listen.Port();
  ASSERT_GT(port, 0) << listen.Text();
  const std::unique_ptr<net::TXTcpUDP> stranger = SocketAt("127.0.0.1");
  const auto say = [&](const std::string& name, const std::string& text) {
    const contacts::TQQMsg message =
        contacts::MakeChatMessage(name, b->Account(), text, std::chrono::system_clock::now());
    return stranger->Request("127.0.0.1", port, 1000, true, {}, true,
                             contacts::BuildChatCommand(message, ""));
  };
  EXPECT_TRUE(say("../../../tmp/x", "named by a path").empty());
  EXPECT_TRUE(say("\x1b]0;owned\x07", "named by escapes").empty());
  EXPECT_FALSE(say("77777", "title\x1b]0;owned\x07 clear\x1b[2J tab\tend").empty());
  // In the raw pattern, a doubled backslash matches one literal backslash. So
  // "title\x1b]0;owned\x07" must appear as the characters \x1b]0;owned\x07, not as the raw bytes.
  EXPECT_TRUE(listen.Wait(R"(77777\ttitle\\x1b\]0;owned\\x07 clear\\x1b\[2J tab\\tend\n)"))
      << listen.Text();
  // The output must contain no raw ESC byte anywhere, from either the accepted text or the refused
  // names.
  EXPECT_EQ(listen.Text().find('\x1b'), std::string::npos);
  EXPECT_EQ(listen.Text().find("named by"), std::string::npos) << listen.Text();
  stranger->Close();
}

TEST_F(CliChat, SendRefusals) {
  // The unknown recipient 99999 fails at the request and exits 1. The later cases are usage errors
  // that exit 2: missing text, empty text, an unknown route, no chat subcommand, and an extra word
  // after listen.
  EXPECT_EQ(a->Run({"chat", "send", "99999", "hi"}).exit_code, 1);
  EXPECT_EQ(a->Run({"chat", "send", b->Account()}).exit_code, 2);
  EXPECT_EQ(a->Run({"chat", "send", b->Account(), ""}).exit_code, 2);
  EXPECT_EQ(a->Run({"chat", "send", b->Account(), "x", "--route", "moon"}).exit_code, 2);
  EXPECT_EQ(a->Run({"chat"}).exit_code, 2);
  EXPECT_EQ(a->Run({"chat", "listen", "x"}).exit_code, 2);
}

}  // namespace
}  // namespace corvane::testing
