// The file service of the real server with the client's share index: what is
// announced is found by keyword and by FileID while its holder is online,
// withdrawals and logging off take it away, the checksum sync announces
// again only when the server's copy differs, finished downloads are indexed,
// and only the logged-in address may speak for an account.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"
#include "share/client_database.h"
#include "share/file_id.h"
#include "share/share_index.h"
#include "support_temp_dir.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

// Creates an account through the server's admin tool and reads its number from standard output;
// std::stoll skips leading whitespace and stops at a trailing newline, but it throws if the output
// does not start with a number, and the EXPECT above does not stop the test first.
std::int64_t CreateAccount(const ServerProcess& server) {
  const ProcessRun run = server.Admin({"create-account", "--password", "pw"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return std::stoll(run.out);
}

// A logged-in test client with the client's share index on a real database,
// speaking to the server through the client's transport.
class SharingUser {
 public:
  // Members are initialised in declaration order, so `account` exists before `client` logs in with
  // it. `link.send` posts a record without waiting for a reply (wait 0), while `link.request`
  // waits through ToMain. `send` keeps a reference to `server`, so the ServerProcess must outlive
  // this user, as it does when it is declared first in each test.
  explicit SharingUser(const ServerProcess& server)
      : account(CreateAccount(server)), client(server) {
    EXPECT_TRUE(net::IsReplyOk(client.Login(account, "pw")));
    EXPECT_TRUE(db.OpenDatabase(share::ClientDatabasePath(home / "user"), net::DatabaseKey()));
    share::ShareServerLink link;
    link.send = [this, &server](const Bytes& record) {
      client.Transport().Request("127.0.0.1", server.MainPort(), 0, false, {}, false, record);
    };
    link.request = [this](const Bytes& record) { return client.ToMain(record); };
    share::ShareIndexHooks hooks;
    // Names containing this character are still counted by the index, but the first test expects
    // them never to reach the server.
    hooks.is_blocked_name = [](std::string_view name) { return name.find("禁") != std::string_view::npos; };
    index = std::make_unique<share::ShareIndex>(db, link, hooks);
    index->SetIdentity({std::to_string(account), "pw"});
    index->SetDownloadFolder((home / "down").string());
  }
  // The index holds `db` and link lambdas that capture `this`, so it is ended here in the body,
  // before any member it uses is destroyed.
  ~SharingUser() { index.reset(); }

  // Writes `size` bytes of 'm'. The size matters because a file's identity pairs its name with its
  // size, as in MakeFileID("two.mp3", 200).
  std::string Song(const std::string& relative, std::size_t size) {
    WriteFileBytes(home / relative, std::string(size, 'm'));
    return (home / relative).string();
  }
  // ASSERT_EQ in a void helper returns only from Share, not from the test. WaitIdle lets the scan
  // and its announcements finish before any search runs.
  void Share(const std::string& relative) {
    ASSERT_EQ(index->AddShareFolder((home / relative).string()), share::AddFolderResult::kAdded);
    index->WaitIdle();
  }
  // Code 12, 70 "2", kind 59 with text 72; the reply's field 133 (empty on 145).
  std::string Search(const std::string& kind, const std::string& text) {
    // The account is hex-enciphered with the command key and the password is sent plain. The text
    // goes through ToWireText, so non-ASCII keywords reach the server in wire encoding.
    const Bytes reply = client.ToMain(RecordBuilder(12)
                                          .Add(51, net::HexEncipher(std::to_string(account), net::CommandKey()))
                                          .Add(52, "pw")
                                          .Add(69, "100")
                                          .Add(70, "2")
                                          .Add(72, net::ToWireText(text))
                                          .Add(59, kind)
                                          .Add(73, "5")
                                          .Take());
    // A refused or missing reply also yields "", so an expected empty result covers both "nothing
    // found" and "request failed".
    return net::IsReplyOk(reply) ? net::FromWireText(ReplyField(reply, 133)) : std::string();
  }
  // The suffix after the holder's IP is port, a 0 and the account, each led by \x02: port 40000
  // and account 1001 give "\x02" "40000\x02" "0\x02" "1001". The literals are split so that \x02
  // is not read together with a following digit as one longer hex escape.
  std::string Holder() const { return "\x02" + std::to_string(client.Port()) + "\x02" "0\x02" + std::to_string(account); }

  // Declaration order is also construction order: account, client, home, db, index.
  std::int64_t account;
  TestClient client;
  TempDir home;
  share::ClientDatabase db;
  std::unique_ptr<share::ShareIndex> index;
};

TEST(ShareServer, AnnouncedSongsAreFoundWhileTheirHolderIsOnline) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  SharingUser alice(server), bob(server);
  alice.Song("m/Blue Moon.mp3", 3000);
  alice.Song("m/禁曲 moon.mp3", 3001);  // indexed, never announced
  alice.Song("m/moon.txt", 3002);       // not music
  alice.Share("m");
  // All three files are indexed locally, even though only the first one is announced.
  EXPECT_EQ(alice.index->CountFiles(), 3u);

  // Kind 1 is a keyword search and matches "MOON" regardless of case. Each hit is name, size,
  // holder count, then IP plus Holder(), and ends with a tab.
  const std::string found = bob.Search("1", "MOON");
  EXPECT_EQ(found, "Blue Moon.mp3\x01" "3000\x01" "1\x01" "127.0.0.1" + alice.Holder() + "\t");
  // Kind 2 looks a file up by its name\x03size identity. The reply has no holder count and no
  // trailing tab.
  EXPECT_EQ(bob.Search("2", "blue moon.mp3\x03" "3000"),
            "Blue Moon.mp3\x01" "3000\x01" "127.0.0.1" + alice.Holder());
  // Kind 0 lists one holder's files by account number; the blocked name is absent because it was
  // never announced.
  const std::string files = bob.Search("0", std::to_string(alice.account));
  EXPECT_NE(files.find("Blue Moon.mp3\x01" "3000\t"), std::string::npos);
  EXPECT_EQ(files.find("禁曲"), std::string::npos);

  // A second holder of the same song is listed beside the first.
  bob.Song("x/blue moon.MP3", 3000);
  // Bob's "blue moon.MP3" differs from alice's file only in letter case and has the same size; the
  // holder count of 2 shows the server treats them as one file.
  bob.Share("x");
  EXPECT_NE(alice.Search("1", "moon").find("\x01" "2\x01"), std::string::npos);

  // Logged off: no longer offered.
  const std::string key = net::CommandKey();
  // Code 2 with 55 "0" logs alice off. Unlike Search, this record hex-enciphers the password as
  // well as the account.
  ASSERT_TRUE(net::IsReplyOk(alice.client.ToMain(RecordBuilder(2)
                                                     .Add(51, net::HexEncipher(std::to_string(alice.account), key))
                                                     .Add(52, net::HexEncipher("pw", key))
                                                     .Add(55, "0")
                                                     .Add(57, "0")
                                                     .Take())));
  // With alice gone, the single remaining hit shows bob's own spelling of the name and his
  // address.
  EXPECT_EQ(bob.Search("1", "moon"), "blue moon.MP3\x01" "3000\x01" "1\x01" "127.0.0.1" + bob.Holder() + "\t");
}

TEST(ShareServer, WithdrawalsAndDeletionsLeaveTheIndex) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  SharingUser alice(server), bob(server);
  alice.Song("m/one.mp3", 100);
  alice.Song("m/two.mp3", 200);
  alice.Share("m");
  EXPECT_NE(bob.Search("1", "two").find("two.mp3"), std::string::npos);
  // Withdrawals travel through link.send, which waits for no reply, so the test sleeps before
  // searching.
  ASSERT_TRUE(alice.index->DeleteSharedFile(share::MakeFileID("two.mp3", 200)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(bob.Search("1", "two"), "");
  ASSERT_TRUE(alice.index->RemoveShareFolder((alice.home / "m").string()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(bob.Search("1", "one"), "");
}

TEST(ShareServer, TheChecksumSyncAnnouncesAgainOnlyWhenTheServerDiffers) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  SharingUser alice(server), bob(server);
  alice.Song("m/Alpha.mp3", 10);
  alice.Song("m/Beta.mp3", 20);
  alice.Share("m");
  EXPECT_FALSE(alice.index->SyncWithServer());
  // The server loses one entry (a withdrawal the index never made).
  alice.index->Announcer().WithdrawFileID(share::MakeFileID("beta.mp3", 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(bob.Search("1", "beta"), "");
  // Returns true because the server's copy now differs and the files were announced again; the
  // calls at 140 and 148 find the two sides matching and return false.
  EXPECT_TRUE(alice.index->SyncWithServer());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(bob.Search("1", "beta").find("Beta.mp3"), std::string::npos);
  EXPECT_FALSE(alice.index->SyncWithServer());
}

TEST(ShareServer, AFinishedDownloadIsIndexedAndCreditsItsHolder) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  SharingUser alice(server), bob(server);
  // 3 × 1048576 = 3,145,728 bytes; the heartbeat check below expects alice's field 80 to rise by
  // exactly 3 for this one download.
  const std::int64_t big = 3 * 1048576;
  alice.Song("m/Big.mp3", big);
  alice.Share("m");
  const std::string got = bob.Song("down/Big.mp3", big);
  // Read before the download is reported, so the difference isolates the credit for this file.
  const Bytes before = alice.client.Heartbeat(alice.account, "pw");
  // The second argument lists holders as account\x01size, each ending with a tab.
  ASSERT_TRUE(bob.index->AddFinishedDownload(got, std::to_string(alice.account) + "\x01" + std::to_string(big) + "\t"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(alice.Search("2", "big.mp3\x03" + std::to_string(big)).find(std::to_string(bob.account)),
            std::string::npos);
  const Bytes after = alice.client.Heartbeat(alice.account, "pw");
  EXPECT_EQ(std::stoll(ReplyField(after, 80)) - std::stoll(ReplyField(before, 80)), 3);
}

TEST(ShareServer, OnlyTheLoggedInAddressSpeaksForAnAccount) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  SharingUser alice(server), bob(server);
  TestClient stranger(server);
  const std::string key = net::CommandKey();
  // An announced entry is identity\x01name\x01size followed by a tab; here the identity agrees
  // with the name and size.
  const std::string entry = "fake.mp3\x03" "5\x01" "fake.mp3\x01" "5\t";
  auto announce = [&](TestClient& from, const std::string& password) {
    return from.ToMain(RecordBuilder(12)
                           .Add(51, net::HexEncipher(std::to_string(alice.account), key))
                           .Add(52, password)
                           .Add(70, "0")
                           .Add(71, entry)
                           .Take());
  };
  // The right password from another client's address is refused, and so is a wrong password from
  // alice's own address.
  EXPECT_EQ(Status(announce(stranger, "pw")), net::kReplyFail);
  EXPECT_EQ(Status(announce(alice.client, "wrong")), net::kReplyFail);
  EXPECT_EQ(bob.Search("1", "fake"), "");
  // An entry whose FileID does not match its name and size is skipped.
  EXPECT_EQ(Status(alice.client.ToMain(RecordBuilder(12)
                                           .Add(51, std::to_string(alice.account))
                                           .Add(52, "pw")
                                           .Add(70, "0")
                                           .Add(71, std::string("other.mp3\x03" "9\x01" "fake.mp3\x01" "5\t"))
                                           .Take())),
            net::kReplyOk);
  EXPECT_EQ(bob.Search("1", "fake"), "");
  // Only now does the same entry go through, which shows the earlier refusals came from the
  // sender's address and password, not from the entry itself.
  EXPECT_EQ(Status(announce(alice.client, "pw")), net::kReplyOk);
  EXPECT_NE(bob.Search("1", "fake"), "");
}

TEST(ShareServer, ABrowseTravelsToTheFriendThroughTheRelay) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  SharingUser alice(server), bob(server);
  // Wrapped as field 84 of a code-20 message from alice (82) to bob (83); bob must receive it as a
  // push carrying the same fields.
  const Bytes browse =
      RecordBuilder(12).Add(74, "1").Add(75, "").AddNumber(51, alice.account).Take();
  EXPECT_TRUE(net::IsReplyOk(alice.client.ToMessage(RecordBuilder(20)
                                                        .AddNumber(82, alice.account)
                                                        .AddNumber(83, bob.account)
                                                        .Add(84, browse)
                                                        .Take())));
  const std::optional<Push> push = bob.client.WaitPush(12);
  ASSERT_TRUE(push);
  EXPECT_EQ(push->record.Text(74), "1");
  EXPECT_EQ(push->record.Text(51), std::to_string(alice.account));
}

TEST(ShareServer, ChineseNamesAndPartialKeywordsAreFound) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  SharingUser alice(server), bob(server);
  alice.Song("m/周杰伦-青花瓷.mp3", 5000);
  alice.Song("m/中文歌.mp3", 5001);
  alice.Share("m");
  const std::string song = "周杰伦-青花瓷.mp3\x01" "5000\x01" "1\x01" "127.0.0.1" + alice.Holder() + "\t";
  // Any contiguous run of characters from the name matches, including one that spans the "-".
  EXPECT_EQ(bob.Search("1", "青花"), song);
  EXPECT_EQ(bob.Search("1", "瓷"), song);
  EXPECT_EQ(bob.Search("1", "杰伦-青"), song);
  // Characters that are not next to each other in the name do not match.
  EXPECT_EQ(bob.Search("1", "伦青"), "");
  // "形" is the byte pair between 中 and 文 in wire text: no character of the name.
  EXPECT_EQ(bob.Search("1", "形"), "");
  EXPECT_NE(bob.Search("1", "文歌").find("中文歌.mp3\x01" "5001\x01" "1\x01"), std::string::npos);
  // The ASCII extension matches regardless of case even in a lookup by identity.
  EXPECT_EQ(bob.Search("2", "中文歌.MP3\x03" "5001"), "中文歌.mp3\x01" "5001\x01" "127.0.0.1" + alice.Holder());
}

TEST(ShareServer, TheSharedFileTotalReachesLoginAndHeartbeat) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  SharingUser alice(server);
  alice.Song("m/a.mp3", 10);
  alice.Song("m/b.wma", 11);
  alice.Song("m/c.txt", 12);  // not music: never announced
  alice.Share("m");
  // The total is counted at most every ten seconds; the first count came
  // with alice's login, before she shared.
  std::this_thread::sleep_for(std::chrono::milliseconds(10200));
  TestClient carol(server);
  const std::int64_t account = CreateAccount(server);
  const Bytes login = carol.Login(account, "pw");
  ASSERT_TRUE(net::IsReplyOk(login));
  // The login reply carries the total as text, while the heartbeat reply at 252 carries it as a
  // raw 4-byte integer. The total is 2 because the .txt file was never announced.
  EXPECT_EQ(ReplyField(login, 122), "2");
  const Bytes beat = carol.Heartbeat(account, "pw");
  ASSERT_TRUE(net::IsReplyOk(beat));
  EXPECT_EQ(net::BytesToInt4(ReplyField(beat, 122)), 2);
}

// `corvane-server admin` reaches online clients with codes 30, 32 and 33.
TEST(ShareServer, AdminCommandsReachOnlineClients) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const std::int64_t account = CreateAccount(server);
  TestClient client(server);
  ASSERT_TRUE(net::IsReplyOk(client.Login(account, "pw")));
  const std::string to = std::to_string(account);
  // Commands sent before the server records the session would find no one online.
  ASSERT_TRUE(server.WaitOnline(to)) << "the admin side sees sessions once the server wrote them";

  ProcessRun run = server.Admin({"ui-command", "1", "青花瓷", "--to", to});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto push = client.WaitPush(30);
  ASSERT_TRUE(push);
  EXPECT_EQ(push->record.Text(59), "1");
  EXPECT_EQ(push->record.Text(72), net::ToWireText("青花瓷"));

  // Without --to the command goes to every online client; only the push code is checked.
  run = server.Admin({"check-shares"});  // everyone online
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(client.WaitPush(32));

  run = server.Admin({"share-file", "新歌", "歌.mp3", "--to", to});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  push = client.WaitPush(33);
  ASSERT_TRUE(push);
  // The file name arrives in field 153 and the subject in field 51, both in wire text.
  EXPECT_EQ(push->record.Text(79), "0");
  EXPECT_EQ(push->record.Text(153), net::ToWireText("歌.mp3"));
  EXPECT_EQ(push->record.Text(51), net::ToWireText("新歌"));

  // Exit code 2 marks malformed arguments: missing text, a non-numeric kind, kind 1001, an empty
  // file name or a non-numeric target. Exit code 1 marks a well-formed target that is not online.
  struct Refusal {
    std::vector<std::string> words;
    int exit_code;
  } refusals[] = {
      {{"ui-command", "1"}, 2},
      {{"ui-command", "x", "t"}, 2},
      {{"ui-command", "1001", "t"}, 2},
      {{"share-file", "sub", ""}, 2},
      {{"check-shares", "--to", "nobody"}, 2},
      {{"check-shares", "--to", "99999999"}, 1},  // not online
  };
  for (const Refusal& r : refusals) EXPECT_EQ(server.Admin(r.words).exit_code, r.exit_code) << r.words[0];
  // Each WaitPush above removed its push, so any push left after this pause means a command was
  // delivered twice or a refused one got through.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(client.PushCount(), 0u) << "each command went once; refused ones never";
}

}  // namespace
}  // namespace corvane::testing
