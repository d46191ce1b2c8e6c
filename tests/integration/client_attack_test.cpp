// A hostile peer against the client's engines over real UDP on loopback: a
// piece planted under the serial of the server's next message never joins the
// server's own pieces (no forged chat, no ban marker), and a sharing client
// sends no block to anyone who did not complete the file-information exchange
// from that very address under that very account.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contacts/all_groups.h"
#include "contacts/chat_message.h"
#include "contacts/chat_receiver.h"
#include "contacts/contact_list.h"
#include "net/ban_marker.h"
#include "net/cipher_keys.h"
#include "net/client_command_dm.h"
#include "net/client_command_handlers.h"
#include "net/dialog_datagram.h"
#include "net/login_state.h"
#include "net/string_ciphers.h"
#include "raw_socket.h"
#include "share/file_id.h"
#include "share/peer_messages.h"
#include "share/tcp_trans_file.h"
#include "share/trans_file_binding.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using net::Bytes;

// Polls `done` until it holds or five seconds pass.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A logged-in client's engines (the dispatcher's handlers, the contact list
// and the chat receiver) on a data module whose server is `server_port`,
// recording what the client shows. An offline friend is in its list.
class Victim {
 public:
  static constexpr const char* kAccount = "10001";
  static constexpr const char* kFriend = "10002";

  explicit Victim(int server_port) {
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.server_option = std::string(kLoopback) + ":" + std::to_string(server_port);
    config.workers = 4;
    dm_ = std::make_unique<net::TClientCommandDM>(config);
    groups_.Load(folders_.path() / "none.GRP");
    groups_.SetLoginCompleted(true);
    groups_.MyFriends().AddUser(kFriend, "offline friend");
    contacts_ = std::make_unique<contacts::TContactList>(groups_, *dm_, state_, contacts::ContactEvents{});
    net::DispatcherEvents events;
    events.banned = [this] { banned_ = true; };
    events.file_offer = [this](const net::FileOffer& offer) { Note("offer " + offer.file_id); };
    net::DispatcherHooks hooks;
    contacts_->FillHooks(hooks);
    handlers_ = std::make_unique<net::ClientCommandHandlers>(
        *dm_, events, hooks, net::CommandHandlerFolders{SystemFolder(), folders_.path() / "machine"});
    contacts::ChatReceiverEvents chat_events;
    chat_events.incoming = [this](const contacts::IncomingChat& chat) {
      Note("chat " + chat.sender + " " + chat.text);
    };
    chat_ = std::make_unique<contacts::TChatReceiver>(groups_, *contacts_, *dm_,
                                                       contacts::ChatReceiverOptions{}, chat_events);
    dm_->SetOwnAccount(kAccount);
    dm_->Session().SetLoggedIn(true);
    dm_->Open();
  }
  ~Victim() { dm_->Close(); }  // before its handlers go

  int Port() const { return dm_->Port(); }
  std::filesystem::path SystemFolder() const { return folders_.path() / "system"; }
  bool Banned() const { return banned_; }
  std::vector<std::string> Shown() {
    std::lock_guard lock(lock_);
    return shown_;
  }
  bool Showed(const std::string& line) {
    return Eventually([&] {
      const auto lines = Shown();
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
  }

 private:
  void Note(std::string line) {
    std::lock_guard lock(lock_);
    shown_.push_back(std::move(line));
  }

  TempDir folders_;
  std::unique_ptr<net::TClientCommandDM> dm_;
  net::LoginState state_;
  contacts::TAllGroups groups_;
  std::unique_ptr<contacts::TContactList> contacts_;
  std::unique_ptr<net::ClientCommandHandlers> handlers_;
  std::unique_ptr<contacts::TChatReceiver> chat_;
  std::atomic<bool> banned_ = false;
  std::mutex lock_;
  std::vector<std::string> shown_;
};

// The first 1200 bytes (one piece) of a record the server relays and of the
// one an attacker forges: the code and one filler field.
Bytes PieceOneOf(std::int32_t code) {
  const Bytes head = net::IntToBytes4(code) + net::MakeField(200, Bytes(1188, 'p'));
  EXPECT_EQ(head.size(), 1200u);
  return head;
}

Bytes ChatTail(const std::string& from, const std::string& to, const std::string& text) {
  return contacts::BuildChatCommand(
             contacts::MakeChatMessage(from, to, text, std::chrono::system_clock::now()), "")
      .substr(4);
}

struct SpliceCase {
  const char* name;
  std::int32_t code;
  Bytes genuine_tail;  // the rest of the record the server relays
  Bytes forged_tail;   // the second piece the attacker plants instead
  std::string genuine_effect;
};

// The server's endpoint is a socket of the test here, so the serial of its
// next message is known for sure whatever the server's own serials are: the
// attacker plants its piece under exactly that serial before the server's
// two pieces arrive.
TEST(ClientSpliceTest, APlantedPieceNeverJoinsTheServersPieces) {
  const std::string attacker = "10003";
  const SpliceCase cases[] = {
      {"a chat from an offline friend", 22, ChatTail(attacker, Victim::kAccount, "genuine"),
       ChatTail(Victim::kFriend, Victim::kAccount, "forged"), "chat " + attacker + " genuine"},
      {"a ban notice", 38,
       net::MakeField(142, "genuine-offer") + net::MakeField(51, attacker) +
           net::MakeField(168, "/music/a.mp3") + net::MakeField(169, "1"),
       net::MakeField(79, "0") + net::MakeField(51, net::HexEncipher(Victim::kAccount, net::CommandKey())),
       "offer genuine-offer"},
  };
  std::int32_t counter = 4000;
  for (const SpliceCase& c : cases) {
    net::TXTcpUDP server;
    server.SetPort(0);
    server.SetBindAddress(kLoopback);
    server.SetWorkEventThd(1);
    server.Open();
    server.StartWorkers();
    Victim victim(server.Port());
    const Bytes alsh = net::IntToBytes4(-1) + net::IntToBytes4(++counter);

    const Bytes forged = PieceOneOf(c.code) + c.forged_tail;
    const std::vector<Bytes> forged_pieces = net::DialogDatagrams(forged, alsh, false, net::DatagramKey());
    ASSERT_EQ(forged_pieces.size(), 2u) << c.name;
    const RawSocket planter(kLoopback);
    planter.Send(victim.Port(), forged_pieces[1]);
    std::this_thread::sleep_for(100ms);

    const Bytes genuine = PieceOneOf(c.code) + c.genuine_tail;
    ASSERT_EQ(net::DialogDatagrams(genuine, alsh, false, net::DatagramKey()).size(), 2u) << c.name;
    server.SendDialog(kLoopback, victim.Port(), genuine, alsh, false);

    EXPECT_TRUE(victim.Showed(c.genuine_effect))
        << c.name << ": " << ::testing::PrintToString(victim.Shown());
    std::this_thread::sleep_for(300ms);
    for (const std::string& line : victim.Shown())
      EXPECT_EQ(line.find(Victim::kFriend), std::string::npos) << c.name << ": " << line;
    EXPECT_FALSE(victim.Banned()) << c.name;
    EXPECT_FALSE(net::BanMarkerExists(victim.SystemFolder())) << c.name;
    server.Close();
  }
}

// A sharing client: its data module and transfer component, serving one file
// from its shares and one offered to account 7 only.
class Holder {
 public:
  static constexpr std::int64_t kOwnAccount = 42;
  static constexpr std::int64_t kOfferedTo = 7;
  static constexpr std::uint64_t kSize = 600 * 1024;  // 600 blocks

  Holder() {
    WriteFileBytes(SharedPath(), Bytes(kSize, 's'));
    WriteFileBytes(OfferedPath(), Bytes(kSize, 'o'));
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.workers = 4;
    dm_ = std::make_unique<net::TClientCommandDM>(config);
    share::TTCPTransFile::Events events;
    events.on_get_file_dir = [this](const std::string& file_id) {
      return file_id == SharedId() ? SharedPath().string() : std::string();
    };
    share::UseTransport(events, *dm_);
    share::TTCPTransFile::Seams seams;
    // The contact list holds the offered-to account at its downloader's socket.
    seams.is_known_peer = [this](std::int64_t account, const std::string& host, int port) {
      return account == kOfferedTo && host == kLoopback && port == known_port_.load();
    };
    transfer_ = std::make_unique<share::TTCPTransFile>(std::move(events), std::move(seams),
                                                       share::TTCPTransFile::Timing{}, share::MsClock{});
    transfer_->SetOwnAccount(kOwnAccount);
    transfer_->Offered().Add({kOfferedTo, {kLoopback}, OfferedId(), OfferedPath().string(), kSize});
    share::BindTransferHooks(*dm_, *transfer_);
    dm_->Open();
  }
  ~Holder() {
    dm_->Close();
    share::UnbindTransferHooks(*dm_);
  }

  static std::string SharedId() { return share::MakeFileID("shared.mp3", kSize); }
  static std::string OfferedId() { return share::MakeFileID("offered.mp3", kSize); }
  std::string OfferedPathText() const { return OfferedPath().string(); }
  int Port() const { return dm_->Port(); }
  void KnowPeerAt(int port) { known_port_ = port; }
  // Offers the file to its account again, standing for `lifetime_ms` only.
  void OfferAgain(std::int64_t lifetime_ms) {
    transfer_->Offered().Add({kOfferedTo, {kLoopback}, OfferedId(), OfferedPath().string(), kSize, lifetime_ms});
  }
  std::size_t Uploads() { return transfer_->Uploads().UploadCount(); }

 private:
  std::filesystem::path SharedPath() const { return dir_.path() / "shares" / "shared.mp3"; }
  std::filesystem::path OfferedPath() const { return dir_.path() / "private" / "offered.mp3"; }

  TempDir dir_;
  std::atomic<int> known_port_ = 0;
  std::unique_ptr<net::TClientCommandDM> dm_;
  std::unique_ptr<share::TTCPTransFile> transfer_;
};

// A requester's socket that counts the block datagrams reaching it.
class Requester {
 public:
  explicit Requester(int holder_port) : holder_port_(holder_port) {
    transport_.SetPort(0);
    transport_.SetBindAddress(kLoopback);
    transport_.SetWorkEventThd(2);
    transport_.SetOnExecReceiData([this](const Bytes& data, const net::TMySocketHandle&) {
      if (share::ParseBlockDatagram(data)) ++blocks_;
    });
    transport_.Open();
    transport_.StartWorkers();
  }
  int Port() const { return transport_.Port(); }
  int Blocks() const { return blocks_.load(); }
  void Send(const std::string& record) {
    transport_.SendDialog(kLoopback, holder_port_, record, transport_.NewSerial().alsh, false);
  }
  // The information request, then time for the holder's answer.
  void Exchange(const std::string& file_id, std::int64_t account, const std::string& path) {
    Send(share::BuildGetFileInfo(file_id, account, path));
    std::this_thread::sleep_for(200ms);
  }
  void AskBlocks(const std::string& file_id, std::uint64_t count, std::int64_t account,
                 const std::string& path) {
    std::vector<std::uint64_t> blocks;
    for (std::uint64_t b = 0; b < count; ++b) blocks.push_back(b);
    Send(share::BuildGetBlocks(file_id, blocks, account, path));
  }

 private:
  const int holder_port_;
  net::TXTcpUDP transport_;
  std::atomic<int> blocks_ = 0;
};

TEST(ClientBlockRequestTest, BlocksGoOnlyToTheAddressThatCompletedTheExchangeUnderItsAccount) {
  Holder holder;
  // The account the file was offered to downloads it: the control.
  Requester downloader(holder.Port());
  holder.KnowPeerAt(downloader.Port());
  downloader.Exchange(Holder::OfferedId(), Holder::kOfferedTo, holder.OfferedPathText());
  downloader.AskBlocks(Holder::OfferedId(), 10, Holder::kOfferedTo, holder.OfferedPathText());
  ASSERT_TRUE(Eventually([&] { return downloader.Blocks() == 10; })) << downloader.Blocks();
  ASSERT_EQ(holder.Uploads(), 1u);

  struct Attack {
    const char* name;
    std::string file_id;
    std::int64_t account;
    bool exchange_first;
    bool with_path;
  };
  const Attack attacks[] = {
      {"a stranger asks 500 blocks of a shared file at once", Holder::SharedId(), 9, false, false},
      {"a stranger names the downloader's account, no path", Holder::OfferedId(), 7, false, false},
      {"the same after asking for the information as that account", Holder::OfferedId(), 7, true,
       false},
      {"the same naming the offered path", Holder::OfferedId(), 7, true, true},
  };
  for (const Attack& attack : attacks) {
    Requester stranger(holder.Port());
    const std::string path = attack.with_path ? holder.OfferedPathText() : std::string();
    if (attack.exchange_first) stranger.Exchange(attack.file_id, attack.account, path);
    stranger.AskBlocks(attack.file_id, 500, attack.account, path);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(stranger.Blocks(), 0) << attack.name;
    // Releasing the downloader's upload in its name changes nothing either.
    stranger.Send(share::BuildRelease(Holder::OfferedId(), Holder::kOfferedTo, false));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(holder.Uploads(), 1u) << attack.name;
  }

  // The downloader goes on; a stranger that completes the exchange for the
  // shared file under its own account gets its blocks at its own address.
  downloader.AskBlocks(Holder::OfferedId(), 5, Holder::kOfferedTo, holder.OfferedPathText());
  EXPECT_TRUE(Eventually([&] { return downloader.Blocks() == 15; })) << downloader.Blocks();
  Requester open(holder.Port());
  open.Exchange(Holder::SharedId(), 9, "");
  open.AskBlocks(Holder::SharedId(), 20, 9, "");
  EXPECT_TRUE(Eventually([&] { return open.Blocks() == 20; })) << open.Blocks();
}

TEST(ClientBlockRequestTest, AnExpiredOfferServesNothingEvenToItsFriend) {
  Holder holder;
  holder.OfferAgain(300);
  Requester late(holder.Port());
  holder.KnowPeerAt(late.Port());
  std::this_thread::sleep_for(400ms);
  late.Exchange(Holder::OfferedId(), Holder::kOfferedTo, holder.OfferedPathText());
  late.AskBlocks(Holder::OfferedId(), 10, Holder::kOfferedTo, holder.OfferedPathText());
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(late.Blocks(), 0);
  EXPECT_EQ(holder.Uploads(), 0u);

  // The control: offered again, the same requests are served.
  holder.OfferAgain(60000);
  late.Exchange(Holder::OfferedId(), Holder::kOfferedTo, holder.OfferedPathText());
  late.AskBlocks(Holder::OfferedId(), 10, Holder::kOfferedTo, holder.OfferedPathText());
  EXPECT_TRUE(Eventually([&] { return late.Blocks() == 10; })) << late.Blocks();
}

}  // namespace
}  // namespace corvane::testing
