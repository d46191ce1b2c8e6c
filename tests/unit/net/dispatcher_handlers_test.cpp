// The server link's own command handlers on loopback: notices from the server
// (duplicate login, maintenance, system message, ban, address-translation
// type), who may issue them, opening a text, greetings, address-translation
// messages and connect requests from peers, and heartbeat-delivered notices.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shared_options.h"
#include "dispatcher_rig.h"
#include "net/ban_marker.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"

namespace corvane::net {
namespace {

using testing::DispatcherRig;
using testing::FakeParty;
using testing::kLoopback;
using testing::kOwnAccount;
using testing::LoopbackSocket;
using testing::ReadPlain;
using testing::RigOptions;
using Entries = std::vector<std::string>;

const Bytes kOk = IntToBytes4(kReplyOk);
const Bytes kFail = IntToBytes4(kReplyFail);

// Builds a code-38 record with mode tag 79, with the account in tag 51 hex-enciphered under
// CommandKey. The handler ignores accounts that do not decipher, as
// BanNoticeWithAPlainOrDamagedAccountChangesNothing checks.
Bytes BanNotice(const std::string& account, const std::string& mode) {
  return RecordBuilder(38).Add(51, HexEncipher(account, CommandKey())).Add(79, mode).Take();
}

// The fixture logs in and sets the session NAT type to 1 before each test, so tests that expect no
// change can compare against 1.
class DispatcherHandlersTest : public ::testing::Test {
 protected:
  // The options can be passed in so that the peer-handler fixture can build a rig with its own
  // RigOptions.
  explicit DispatcherHandlersTest(RigOptions options = {}) : rig(std::move(options)) {
    rig.LogIn();
    rig.Dm().Session().SetNatType(1);
  }
  DispatcherRig rig;
};

// The notice is answered OK whatever account it names, but only a notice naming the own account
// sets the flag and reports "duplicate_login".
TEST_F(DispatcherHandlersTest, DuplicateLoginForTheOwnAccountSetsTheFlag) {
  EXPECT_EQ(rig.Exchange(rig.MainServer(), RecordBuilder(24).Add(51, "20003").Take()), kOk);
  EXPECT_FALSE(rig.Dm().Session().DuplicateLogin()) << "another account changes nothing";
  EXPECT_TRUE(rig.Reported().Entries().empty());

  EXPECT_EQ(rig.Exchange(rig.MainServer(), RecordBuilder(24).Add(51, kOwnAccount).Take()), kOk);
  EXPECT_TRUE(rig.Dm().Session().DuplicateLogin());
  EXPECT_EQ(rig.Reported().Entries(), Entries{"duplicate_login"});
}

// Code 26 gets a bare OK from any sender, and the tag 139 text is not sent back.
TEST_F(DispatcherHandlersTest, GreetingIsAnsweredOkWithNoFields) {
  FakeParty stranger;
  EXPECT_EQ(rig.Exchange(stranger, RecordBuilder(26).Add(139, "hello").Take()), kOk);
}

TEST_F(DispatcherHandlersTest, MaintenanceNoticeIsReported) {
  EXPECT_EQ(rig.Exchange(rig.MainServer(), RecordBuilder(31).Take()), kOk);
  EXPECT_EQ(rig.Reported().Entries(), Entries{"maintenance"});
}

// With mode "1", the whole body of tag 195, here two nested fields, is stored unchanged and handed
// out once by TakePendingSystemMessage. The report is raised even when tag 195 is absent.
TEST_F(DispatcherHandlersTest, SystemMessageIsStoredAndReported) {
  const Bytes message = MakeField(86, "2024-01-02") + MakeField(89, "welcome");
  EXPECT_EQ(rig.Exchange(rig.MainServer(), RecordBuilder(33).Add(79, "1").Add(195, message).Take()),
            kOk);
  EXPECT_EQ(rig.Dm().Session().TakePendingSystemMessage(), message);

  // Without tag 195 the stored message stays as it was.
  rig.Dm().Session().SetPendingSystemMessage("earlier");
  EXPECT_EQ(rig.Exchange(rig.MainServer(), RecordBuilder(33).Add(79, "1").Take()), kOk);
  EXPECT_EQ(rig.Dm().Session().TakePendingSystemMessage(), "earlier");
  EXPECT_EQ(rig.Reported().Entries(), (Entries{"system_message", "system_message"}));
}

// Mode "0" reports the tag 153 file name and the tag 51 text joined by "|", and sends no answer,
// so Exchange yields nullopt.
TEST_F(DispatcherHandlersTest, FileToShareIsReportedWithoutAnswer) {
  EXPECT_EQ(
      rig.Exchange(rig.MainServer(),
                   RecordBuilder(33).Add(79, "0").Add(153, "song.mp3").Add(51, "live").Take()),
      std::nullopt);
  EXPECT_EQ(rig.Reported().Entries(), Entries{"share_file song.mp3|live"});
}

// Code 30 is reported as "ui_command" with the kind from tag 59 and tag 72, and is never answered.
// A kind that does not parse is reported as -1. The stranger's copy is dropped before reporting,
// which is why only two entries appear.
TEST_F(DispatcherHandlersTest, UserInterfaceCommandIsReportedWithoutAnswer) {
  EXPECT_EQ(rig.Exchange(rig.MainServer(), RecordBuilder(30).Add(59, "70").Add(72, "10001").Take()),
            std::nullopt);
  // A kind that is no number reaches nobody's switch as a real kind.
  EXPECT_EQ(rig.Exchange(rig.MainServer(), RecordBuilder(30).Add(59, "x").Add(72, "t").Take()), std::nullopt);
  FakeParty stranger;
  EXPECT_EQ(rig.Exchange(stranger, RecordBuilder(30).Add(59, "31").Take()), std::nullopt);
  EXPECT_EQ(rig.Reported().Entries(), (Entries{"ui_command 70|10001", "ui_command -1|t"}));
}

// SystemFolder does not exist beforehand. Mode "0" for the own account creates the folder and the
// marker and reports "banned". Mode "1" removes the marker without a report, and sending it again
// with no marker left is still answered OK.
TEST_F(DispatcherHandlersTest, BanNoticeCreatesAndLiftsTheMarkerForTheOwnAccountOnly) {
  ASSERT_FALSE(std::filesystem::exists(rig.SystemFolder()));

  EXPECT_EQ(rig.Exchange(rig.MainServer(), BanNotice("20003", "0")), kOk);
  EXPECT_FALSE(BanMarkerExists(rig.SystemFolder())) << "a ban for another account changes nothing";
  EXPECT_TRUE(rig.Reported().Entries().empty());

  EXPECT_EQ(rig.Exchange(rig.MainServer(), BanNotice(kOwnAccount, "0")), kOk);
  EXPECT_TRUE(BanMarkerExists(rig.SystemFolder())) << "folder and marker are created";
  EXPECT_EQ(rig.Reported().Entries(), Entries{"banned"});

  EXPECT_EQ(rig.Exchange(rig.MainServer(), BanNotice(kOwnAccount, "1")), kOk);
  EXPECT_FALSE(BanMarkerExists(rig.SystemFolder()));
  EXPECT_EQ(rig.Exchange(rig.MainServer(), BanNotice(kOwnAccount, "1")), kOk)
      << "lifting without a marker is fine";
  EXPECT_EQ(rig.Reported().Entries(), Entries{"banned"}) << "lifting raises nothing";
}

// Accounts that do not decipher (plain text, odd text, empty) are still answered OK, but they
// leave no marker and no report.
TEST_F(DispatcherHandlersTest, BanNoticeWithAPlainOrDamagedAccountChangesNothing) {
  for (const Bytes& account : {Bytes(kOwnAccount), Bytes("ZZ"), Bytes()}) {
    EXPECT_EQ(
        rig.Exchange(rig.MainServer(), RecordBuilder(38).Add(51, account).Add(79, "0").Take()),
        kOk);
  }
  EXPECT_FALSE(BanMarkerExists(rig.SystemFolder()));
  EXPECT_TRUE(rig.Reported().Entries().empty());
}

// Without tag 79, code 38 is accepted from a peer as a file offer. The report lists account, path,
// tag 142, the size text unchanged (even above 32-bit range) and the sender IP.
TEST_F(DispatcherHandlersTest, CommandWithout79IsAFileOfferFromAnyone) {
  FakeParty friend_peer;
  EXPECT_EQ(rig.Exchange(friend_peer, RecordBuilder(38)
                                          .Add(51, "20003")
                                          .Add(168, "/music/a.mp3")
                                          .Add(142, "abc123")
                                          .Add(169, "5000000000")
                                          .Take()),
            kOk);
  EXPECT_EQ(rig.Reported().Entries(),
            Entries{"file_offer 20003|/music/a.mp3|abc123|5000000000|127.0.0.1"});
}

// Each case first sets the session type to 2, so a stored 0 shows up as a change. The type lands
// both in the session and in the shared options under MachineFolder. It is reported as
// "apply_nat_type" and then "nat_type". A missing tag, the value 9 or text that is no number gives
// type 0.
TEST_F(DispatcherHandlersTest, NatTypeNoticeStoresSavesAndReportsTheType) {
  struct Case {
    Bytes record;
    int type;
  };
  const Case cases[] = {
      {RecordBuilder(39).Add(125, "3").Take(), 3},
      {RecordBuilder(39).Take(), 0},  // no tag 125: type 0
      {RecordBuilder(39).Add(125, "4").Take(), 4},
      {RecordBuilder(39).Add(125, "9").Take(), 0},  // no such type
      {RecordBuilder(39).Add(125, "x").Take(), 0},
  };
  const app::TSharedOptions shared(rig.MachineFolder());
  for (const Case& c : cases) {
    rig.Dm().Session().SetNatType(2);
    EXPECT_EQ(rig.Exchange(rig.MainServer(), c.record), kOk);
    EXPECT_EQ(rig.Dm().Session().NatType(), c.type);
    EXPECT_EQ(shared.NatType(), c.type);
    const Entries expected{"apply_nat_type " + std::to_string(c.type),
                           "nat_type " + std::to_string(c.type)};
    const Entries reported = rig.Reported().Entries();
    // Reports add up across the cases, so only the last two entries are compared.
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(Entries(reported.end() - 2, reported.end()), expected);
  }
}

TEST_F(DispatcherHandlersTest, OpenTextIsObeyedOnlyFrom127001) {
  FakeParty second_copy;  // on 127.0.0.1
  EXPECT_EQ(rig.Exchange(second_copy, RecordBuilder(43).Add(197, "http://a.example/x").Take()),
            kOk);
  EXPECT_EQ(rig.Reported().Entries(), Entries{"open_text http://a.example/x"});

  LoopbackSocket other_host("127.0.0.2");
  EXPECT_EQ(rig.Exchange(other_host, RecordBuilder(43).Add(197, "http://b.example/").Take()),
            std::nullopt);
  rig.Dm().DispatchQueued(MakeField(43, std::string_view(MakeField(197, "http://c.example/"))));
  EXPECT_EQ(rig.Reported().Entries(), Entries{"open_text http://a.example/x"});
}

// Server notices from anyone but the two server endpoints or a heartbeat are
// dropped: no effect and no answer.
TEST_F(DispatcherHandlersTest, ServerNoticesFromOtherAddressesHaveNoEffect) {
  // One record of each server-notice kind, including codes 30 and 32, which reach handlers
  // registered below.
  const Bytes notices[] = {
      RecordBuilder(24).Add(51, kOwnAccount).Take(),
      RecordBuilder(31).Take(),
      RecordBuilder(33).Add(79, "1").Add(195, "forged").Take(),
      RecordBuilder(33).Add(79, "0").Add(153, "x.mp3").Take(),
      BanNotice(kOwnAccount, "0"),
      RecordBuilder(39).Add(125, "4").Take(),
      RecordBuilder(30).Add(59, "1").Take(),
      RecordBuilder(32).Take(),
  };
  bool other_ran = false;
  // These handlers only flip other_ran, so it shows whether any 30 or 32 record got past the
  // sender check.
  rig.Dm().RegisterHandler(30, [&other_ran](TSocketTransmitParams&) { return other_ran = true; });
  rig.Dm().RegisterHandler(32, [&other_ran](TSocketTransmitParams&) { return other_ran = true; });

  FakeParty same_host_other_port;
  LoopbackSocket other_host("127.0.0.2");
  for (const Bytes& notice : notices) {
    EXPECT_EQ(rig.Exchange(same_host_other_port, notice), std::nullopt) << BytesToInt4(notice);
    EXPECT_EQ(rig.Exchange(other_host, notice), std::nullopt) << BytesToInt4(notice);
  }
  EXPECT_FALSE(other_ran);
  EXPECT_TRUE(rig.Reported().Entries().empty());
  EXPECT_FALSE(rig.Dm().Session().DuplicateLogin());
  EXPECT_FALSE(BanMarkerExists(rig.SystemFolder()));
  // Still the type 1 set by the fixture.
  EXPECT_EQ(rig.Dm().Session().NatType(), 1);
  EXPECT_EQ(rig.Dm().Session().TakePendingSystemMessage(), "");

  // The message endpoint is the server too.
  EXPECT_EQ(rig.Exchange(rig.MessageServer(), RecordBuilder(31).Take()), kOk);
  EXPECT_EQ(rig.Reported().Entries(), Entries{"maintenance"});
}

// The queued bytes are fields in a row, each holding a code and then that record's body. They are
// dispatched in order with no sender, which server notices accept. The ban body is BanNotice
// without its four code bytes.
TEST_F(DispatcherHandlersTest, NoticesDeliveredInAHeartbeatReplyAreObeyedInOrder) {
  const Bytes queued = MakeField(31, "") +
                       MakeField(33, std::string_view(MakeField(79, "1") + MakeField(195, "m"))) +
                       MakeField(24, std::string_view(MakeField(51, kOwnAccount))) +
                       MakeField(38, std::string_view(BanNotice(kOwnAccount, "0").substr(4)));
  rig.Dm().DispatchQueued(queued);
  EXPECT_EQ(rig.Reported().Entries(),
            (Entries{"maintenance", "system_message", "duplicate_login", "banned"}));
  EXPECT_EQ(rig.Dm().Session().TakePendingSystemMessage(), "m");
  EXPECT_TRUE(BanMarkerExists(rig.SystemFolder()));

  // The main server got nothing but code 144 records, so none of the queued notices was answered.
  EXPECT_TRUE(rig.SentNothingBut144(rig.MainServer())) << "nothing was answered";
}

// --- Address-translation messages (15) and connect requests (18) ---

class DispatcherPeerHandlersTest : public DispatcherHandlersTest {
 protected:
  // Builds the rig with "20003" in its options; the tests below treat that account as a known
  // friend.
  DispatcherPeerHandlersTest() : DispatcherHandlersTest(RigOptions{1, {"20003"}, {}}) {}
  // Code-15 record: sender account in tag 76, the sender's type in tag 125, and the kind in tag
  // 79.
  static Bytes Nat(const std::string& account, const std::string& type, const std::string& kind) {
    return RecordBuilder(15).Add(76, account).Add(125, type).Add(79, kind).Take();
  }
  // The suffix the reports append: the sender's IP and port.
  std::string At(const FakeParty& party) { return "@127.0.0.1:" + std::to_string(party.Port()); }
};

// Kind 9 is never answered. It reports "mark_reachable" only for own type 0 with sender type 3,
// and own type 1 with sender type 4. The other pairs in the table, such as own 0 with sender 1,
// report nothing.
TEST_F(DispatcherPeerHandlersTest, HolePunchFromAKnownFriendMarksItReachableWithoutAnswer) {
  FakeParty peer;
  struct Case {
    int own_type;
    std::string sender_type;
    bool marks;
  };
  const Case cases[] = {{0, "3", true},  {1, "4", true},  {1, "2", false},
                        {2, "3", false}, {3, "4", false}, {0, "1", false}};
  for (const Case& c : cases) {
    rig.Dm().Session().SetNatType(c.own_type);
    const std::size_t before = rig.Reported().Entries().size();
    EXPECT_EQ(rig.Exchange(peer, Nat("20003", c.sender_type, "9")), std::nullopt);
    const Entries after = rig.Reported().Entries();
    ASSERT_EQ(after.size(), before + (c.marks ? 1 : 0)) << c.own_type << " " << c.sender_type;
    if (c.marks) {
      EXPECT_EQ(after.back(), "mark_reachable 20003" + At(peer));
    }
  }
}

// Kind 8 from the known friend is answered OK for each of the five types. It is noted only for
// types 2, 3 and 4, giving three entries.
TEST_F(DispatcherPeerHandlersTest, TraversalNoticeFromAKnownPeerIsNotedAndAnsweredOk) {
  FakeParty peer;
  for (const char* type : {"2", "3", "4", "0", "1"})
    EXPECT_EQ(rig.Exchange(peer, Nat("20003", type, "8")), kOk) << type;
  const std::string noted = "note_traversal 20003" + At(peer);
  EXPECT_EQ(rig.Reported().Entries(), (Entries{noted, noted, noted}));
}

// With no friends and "30004" in the third option list, a kind-8 notice naming 30004 counts from
// any peer. A different account, kind 9, or the same notice from the main server gets no answer
// and no report.
TEST(DispatcherAwaitedNoticeTest, AnAwaitedTraversalNoticeCountsFromAnyPeerButNotFromTheServer) {
  DispatcherRig rig(RigOptions{1, {}, {"30004"}});
  rig.LogIn();
  const auto nat = [](const std::string& account, const std::string& kind) {
    return RecordBuilder(15).Add(76, account).Add(125, "3").Add(79, kind).Take();
  };
  FakeParty holder;
  EXPECT_EQ(rig.Exchange(holder, nat("30004", "8")), kOk);
  EXPECT_EQ(rig.Reported().Entries(),
            (Entries{"note_traversal 30004@127.0.0.1:" + std::to_string(holder.Port())}));
  // Not awaited from another account, never a hole punch, never via the server.
  EXPECT_EQ(rig.Exchange(holder, nat("30005", "8")), std::nullopt);
  EXPECT_EQ(rig.Exchange(holder, nat("30004", "9")), std::nullopt);
  EXPECT_EQ(rig.Exchange(rig.MainServer(), nat("30004", "8")), std::nullopt);
  EXPECT_EQ(rig.Reported().Entries().size(), 1u);
}

// The NAT type is 0, so by the hole-punch table a kind 9 of type 3 would mark a known friend. Here
// the account is unknown, and kinds 8 and 9 and the connect request are all dropped without
// answer.
TEST_F(DispatcherPeerHandlersTest, MessagesNamingAnUnknownSenderAreDropped) {
  rig.Dm().Session().SetNatType(0);
  FakeParty stranger;
  EXPECT_EQ(rig.Exchange(stranger, Nat("30004", "3", "9")), std::nullopt);
  EXPECT_EQ(rig.Exchange(stranger, Nat("30004", "3", "8")), std::nullopt);
  EXPECT_EQ(rig.Exchange(stranger,
                         RecordBuilder(18).Add(76, "30004").Add(79, "TCP").Add(142, "f").Take()),
            std::nullopt);
  // A heartbeat copy carries no source address to act on, and a copy pushed
  // by the server (a relayed record) carries the server's, not the friend's.
  rig.Dm().DispatchQueued(MakeField(15, std::string_view(Nat("20003", "3", "9").substr(4))));
  EXPECT_EQ(rig.Exchange(rig.MainServer(), Nat("20003", "3", "8")), std::nullopt);
  EXPECT_EQ(rig.Exchange(rig.MessageServer(), Nat("20003", "3", "9")), std::nullopt);
  EXPECT_TRUE(rig.Reported().Entries().empty());
  // A probe of any other kind is answered, whoever sends it.
  EXPECT_EQ(rig.Exchange(stranger, Nat("30004", "3", "1")), kOk);
  EXPECT_EQ(rig.Exchange(stranger, Nat("30004", "", "")), kOk);
}

// A TCP connect request via the main server is answered OK. It reports the requester, the address
// from tags 95 and 96, the type, the file id and the path.
TEST_F(DispatcherPeerHandlersTest, ConnectRequestOfKindTcpIsServed) {
  const Bytes request = RecordBuilder(18)
                            .Add(76, "30004")
                            .Add(95, "198.51.100.7")
                            .Add(96, "9100")
                            .Add(77, kOwnAccount)
                            .Add(142, "fileid")
                            .Add(192, "/share/a.mp3")
                            .Add(125, "3")
                            .Add(79, "TCP")
                            .Take();
  EXPECT_EQ(rig.Exchange(rig.MainServer(), request), kOk);
  EXPECT_EQ(rig.Reported().Entries(),
            Entries{"serve_connect 30004|198.51.100.7:9100|3|fileid|/share/a.mp3"});
}

// Any kind other than TCP sends the address in tags 95 and 96 an unenciphered code-15 probe. The
// probe carries the own account, the request's kind and tag 68 "0", and nothing is reported.
TEST_F(DispatcherPeerHandlersTest, OtherConnectRequestsProbeTheRequesterUnenciphered) {
  LoopbackSocket requester;
  const Bytes request = RecordBuilder(18)
                            .Add(76, "30004")
                            .Add(95, kLoopback)
                            .Add(96, std::to_string(requester.Port()))
                            .Add(79, "1")
                            .Take();
  EXPECT_EQ(rig.Exchange(rig.MainServer(), request), kOk);
  const std::optional<Bytes> datagram = requester.Receive();
  ASSERT_TRUE(datagram);
  const auto probe = ReadPlain(*datagram);
  ASSERT_TRUE(probe) << "unenciphered";
  EXPECT_EQ(probe->payload,
            RecordBuilder(15).Add(76, kOwnAccount).Add(79, "1").Add(68, "0").Take());
  EXPECT_TRUE(rig.Reported().Entries().empty());
}

}  // namespace
}  // namespace corvane::net
