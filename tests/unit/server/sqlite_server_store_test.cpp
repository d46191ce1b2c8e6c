// The embedded stores (accounts and queue, shared files) on real files in a
// temporary folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "password_hasher.h"
#include "sqlite_server_store.h"
#include "sqlite_shared_file_store.h"
#include "support_temp_dir.h"

namespace corvane::server {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;

// A low hashing cost, one pass and 8192 of memory, so that hashing in these tests stays quick.
const PwhashCost kCheap{1, 8192};

// A registration with a placeholder hash, a nick and an optional domain; the account number is
// left at its default, so the store chooses it.
NewAccount Fresh(const std::string& nick, const std::string& domain = {}) {
  NewAccount account;
  account.password_hash = "hash-of-" + nick;
  account.profile.nick = nick;
  account.domain = domain;
  return account;
}

// Numbers start at 10000, a chosen number is used as given, and the next automatic number follows
// the highest one, so 20000 is followed by 20001.
TEST(SqliteServerStore, AllocatesAccountsFrom10000Upward) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  EXPECT_EQ(store.Register(Fresh("a"))->account, 10000);
  EXPECT_EQ(store.Register(Fresh("b"))->account, 10001);
  NewAccount chosen = Fresh("c");
  chosen.account = 20000;
  EXPECT_EQ(store.Register(chosen)->account, 20000);
  EXPECT_EQ(store.Register(Fresh("d"))->account, 20001);
  // Register returns an empty optional, not an exception, when the number is already in use.
  EXPECT_FALSE(store.Register(chosen)) << "a taken number is refused";
}

TEST(SqliteServerStore, KeepsEveryProfileFieldAndOnlyTheHash) {
  TempDir dir;
  const PasswordHasher hasher(kCheap);
  AccountId number = 0;
  {
    SqliteServerStore store(dir / "s.db");
    NewAccount fresh = Fresh("\xc4\xe3\xba\xc3");  // GBK bytes as they travel
    fresh.password_hash = hasher.Hash("sesame-plain-password");
    fresh.answer_hash = hasher.Hash("my-pet-answer");
    AccountProfile& p = fresh.profile;
    p.profile_no = "3";
    p.email = "e@x";
    p.country = "c";
    p.age = "20";
    p.sex = "s";
    p.province = "p";
    p.city = "ci";
    p.full_name = "fn";
    p.mobile = "m";
    p.address = "ad";
    p.description = "de";
    p.id_card = "id";
    p.edition = "1";
    p.add_policy = 2;
    p.question = 7;
    // The store lives only inside this scope, so it is closed before it is opened again below.
    number = store.Register(fresh)->account;
  }
  SqliteServerStore store(dir / "s.db");  // reopened: it was committed
  const std::optional<AccountRecord> record = store.FindAccount(number);
  ASSERT_TRUE(record);
  const AccountProfile& p = record->profile;
  EXPECT_EQ(p.nick, "\xc4\xe3\xba\xc3");
  EXPECT_EQ(p.profile_no, "3");
  // The twelve text fields are compared as one string; every value is distinct, so a lost or
  // swapped field changes the result.
  EXPECT_EQ(p.email + p.country + p.age + p.sex + p.province + p.city + p.full_name + p.mobile +
                p.address + p.description + p.id_card + p.edition,
            "e@xc20spcifnmaddeid1");
  EXPECT_EQ(p.add_policy, 2);
  EXPECT_EQ(p.question, 7);
  // The stored value verifies the original password but not a prefix of it.
  EXPECT_TRUE(hasher.Verify(record->password_hash, "sesame-plain-password"));
  EXPECT_FALSE(hasher.Verify(record->password_hash, "sesame"));
  EXPECT_TRUE(hasher.Verify(record->answer_hash, "my-pet-answer"));
  // Neither the main file nor its write-ahead log may hold either plaintext, so only hashes reach
  // the disk.
  for (const char* file : {"s.db", "s.db-wal"}) {
    const std::string bytes = ReadFileBytes(dir / file);
    EXPECT_EQ(bytes.find("sesame-plain-password"), std::string::npos) << file;
    EXPECT_EQ(bytes.find("my-pet-answer"), std::string::npos) << file;
  }
}

TEST(SqliteServerStore, DomainsAreUniqueAndARefusedRegistrationClaimsNothing) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  const Registration first = *store.Register(Fresh("a", "music"));
  EXPECT_EQ(first.domain, DomainOutcome::kRegistered);
  // A second request for a taken domain still registers the account, reports kTaken and leaves the
  // account with no domain.
  const Registration second = *store.Register(Fresh("b", "music"));
  EXPECT_EQ(second.domain, DomainOutcome::kTaken);
  EXPECT_TRUE(store.FindAccount(second.account)) << "the account is made without the domain";
  EXPECT_EQ(store.FindAccount(first.account)->domain, "music");
  EXPECT_EQ(store.FindAccount(second.account)->domain, "");

  NewAccount clash = Fresh("c", "free-name");
  clash.account = first.account;  // taken: the whole registration rolls back
  // Because the whole registration rolls back, the domain it asked for must not remain claimed,
  // which DomainTaken confirms.
  EXPECT_FALSE(store.Register(clash));
  EXPECT_FALSE(store.DomainTaken("free-name"));
  // A registration that asks for no domain reports kNone.
  EXPECT_EQ(store.Register(Fresh("d"))->domain, DomainOutcome::kNone);
}

// A refused claim reserves nothing: after a fails to claim "other", b can still register it.
TEST(SqliteServerStore, ClaimDomainCases) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  const AccountId a = store.Register(Fresh("a"))->account;
  const AccountId b = store.Register(Fresh("b"))->account;
  EXPECT_EQ(store.ClaimDomain(a, "site"), DomainClaim::kRegistered);
  EXPECT_TRUE(store.DomainTaken("site"));
  EXPECT_EQ(store.ClaimDomain(b, "site"), DomainClaim::kTaken);
  EXPECT_EQ(store.ClaimDomain(a, "other"), DomainClaim::kAccountHasOne);
  EXPECT_EQ(store.ClaimDomain(99999, "x"), DomainClaim::kNoAccount);
  EXPECT_FALSE(store.DomainTaken("other"));
  EXPECT_EQ(store.ClaimDomain(b, "other"), DomainClaim::kRegistered);
}

// With default limits an addressee's queue keeps 200 records, so writing 205 drops the five
// oldest; another addressee's queue is untouched.
TEST(SqliteServerStore, QueueKeepsTheNewestUpToTheLimit) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  const QueueLimits limits;
  for (int i = 0; i < 205; ++i) store.Enqueue(10000, 0, "record-" + std::to_string(i), limits);
  store.Enqueue(10001, 0, "other", limits);
  EXPECT_EQ(store.QueuedCount(10000), 200);
  // A budget of a million bytes takes the whole queue, oldest first, and empties it.
  const std::vector<std::string> first = store.TakeQueued(10000, 1'000'000);
  ASSERT_EQ(first.size(), 200u);
  EXPECT_EQ(first.front(), "record-5") << "the five oldest were dropped";
  EXPECT_EQ(first.back(), "record-204");
  EXPECT_EQ(store.QueuedCount(10000), 0);
  EXPECT_EQ(store.QueuedCount(10001), 1);
}

TEST(SqliteServerStore, QueueBoundsBytesPerAddresseeAndPerSender) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  // As the checks below show, 1000 bounds the bytes in one addressee's queue and 600 the bytes one
  // sender may have queued in all.
  const QueueLimits limits{100, 1000, 600};
  EXPECT_TRUE(store.Enqueue(10000, 20000, std::string(300, 'a'), limits));
  EXPECT_TRUE(store.Enqueue(10001, 20000, std::string(300, 'b'), limits));
  // Sender 20000 already holds 300 + 300 = 600 bytes, so even one more byte is refused.
  EXPECT_FALSE(store.Enqueue(10002, 20000, "c", limits)) << "the sender holds 600 bytes";
  // A record larger than a whole 1000-byte queue is refused rather than emptying the queue to make
  // room.
  EXPECT_FALSE(store.Enqueue(10000, 0, std::string(1001, 'x'), limits)) << "larger than a queue";
  // Three more 300-byte records from different senders bring queue 10000 to 1200 bytes, above
  // 1000, so the oldest, the 'a' record from 20000, is dropped.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(store.Enqueue(10000, 20001 + i, std::string(300, static_cast<char>('d' + i)), limits));
  const std::vector<std::string> kept = store.TakeQueued(10000, 1'000'000);
  ASSERT_EQ(kept.size(), 3u) << "the oldest went to keep 1000 bytes";
  EXPECT_EQ(kept.front(), std::string(300, 'd'));
  // Dropping the 'a' record lowered sender 20000's total to 300 bytes, so another 300 fits within
  // 600.
  EXPECT_TRUE(store.Enqueue(10002, 20000, std::string(300, 'c'), limits))
      << "records dropped from a queue no longer count against their sender";
}

// A queue table without a sender column, built directly through SQLite; opening the store must add
// the column and keep the old row.
TEST(SqliteServerStore, AnOlderQueueTableGetsItsSenderColumn) {
  TempDir dir;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "s.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE queued(id INTEGER PRIMARY KEY AUTOINCREMENT, account "
                           "INTEGER NOT NULL, record BLOB NOT NULL, queued_unix INTEGER NOT NULL);"
                           "INSERT INTO queued(account, record, queued_unix) VALUES(10000, 'old', 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  SqliteServerStore store(dir / "s.db");
  EXPECT_TRUE(store.Enqueue(10000, 20000, "new", QueueLimits{}));
  // The old row still comes before the new one, so insertion order holds across the upgrade.
  EXPECT_EQ(store.TakeQueued(10000, 1000), (std::vector<std::string>{"old", "new"}));
}

TEST(SqliteServerStore, TakeQueuedStaysWithinTheBytesButTakesAtLeastOne) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  store.Enqueue(10000, 0, std::string(100, 'a'), QueueLimits{});  // 104 bytes as a field
  store.Enqueue(10000, 0, std::string(100, 'b'), QueueLimits{});
  store.Enqueue(10000, 0, std::string(100, 'c'), QueueLimits{});
  // Two records make 208 bytes as fields, exactly the budget, so two are taken; a third would
  // exceed it.
  EXPECT_EQ(store.TakeQueued(10000, 208).size(), 2u);
  EXPECT_EQ(store.TakeQueued(10000, 10).size(), 1u) << "an oversized head still goes alone";
  // All three records have been taken, so the queue is now empty.
  EXPECT_TRUE(store.TakeQueued(10000, 1000).empty());
}

// Add takes a cap on the files one account may hold, while FilesOf and Holders take a row limit.
TEST(SqliteSharedFileStore, AccountCapAndBoundedQueries) {
  TempDir dir;
  SqliteSharedFileStore store(dir / "f.db");
  // file_id joins the lowercase name and the size with a 0x03 byte.
  const auto file = [](int n) {
    SharedFile f;
    f.name = "song" + std::to_string(n) + ".mp3";
    f.name_lower = f.name;
    f.size = 1000 + n;
    f.file_id = f.name_lower + '\x03' + std::to_string(f.size);
    return f;
  };
  store.Add(10000, {file(1), file(2), file(3), file(4), file(5)}, 3);
  EXPECT_EQ(store.FilesOf(10000, 100).size(), 3u) << "new entries past the cap are left out";
  SharedFile renamed = file(1);
  renamed.name = "SONG1.mp3";
  // renamed has the same file_id as file(1), so it updates the held entry instead of counting as
  // new, while file(6) is left out at the cap of 3.
  store.Add(10000, {renamed, file(6)}, 3);
  const std::vector<SharedFile> held = store.FilesOf(10000, 100);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](const SharedFile& f) { return f.name == "SONG1.mp3"; }))
      << "a held entry may still change";
  EXPECT_EQ(store.FilesOf(10000, 2).size(), 2u);
  // Nine more accounts each share file(1), so ten hold it, but a limit of 4 returns only four of
  // them.
  for (AccountId a = 10001; a < 10010; ++a) store.Add(a, {file(1)}, 3);
  EXPECT_EQ(store.Holders(file(1).file_id, 4).size(), 4u);
  EXPECT_TRUE(store.Holds(10005, file(1).file_id));
  EXPECT_FALSE(store.Holds(10005, file(2).file_id));
}

TEST(SqliteServerStore, SessionsAreWrittenInBatches) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  SessionRow a{10000, "127.0.0.1", 9000, "", 0, "\xb1\xbe", 9000, 1, 0, 5};
  SessionRow b{10001, "10.0.0.2", 9001, "10.0.0.2", 9002, "192.168.1.2", 9001, 2, 3, 6};
  store.WriteSessions({a, b}, {});
  b.status = 3;
  // One batch both rewrites b with status 3 and removes account 10000, so a single row remains,
  // carrying the new status.
  store.WriteSessions({b}, {10000});
  const std::vector<SessionRow> rows = store.Sessions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].account, 10001);
  EXPECT_EQ(rows[0].status, 3);
  EXPECT_EQ(rows[0].message_port, 9002);
  EXPECT_EQ(rows[0].local_ip, "192.168.1.2");
  store.ClearSessions();
  EXPECT_TRUE(store.Sessions().empty());
}

TEST(SqliteServerStore, AccountCountersBansFriendsActionsSettings) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  const AccountId a = store.Register(Fresh("a"))->account;
  // AddPoints returns the new total, 5 and then 3, and an empty value for an unknown account.
  EXPECT_EQ(store.AddPoints(a, 5), 5);
  EXPECT_EQ(store.AddPoints(a, -2), 3);
  EXPECT_FALSE(store.AddPoints(424242, 1));
  // CountLogin adds one on each call and returns the new count.
  EXPECT_EQ(store.CountLogin(a), 1);
  EXPECT_EQ(store.CountLogin(a), 2);
  EXPECT_TRUE(store.SetBanned(a, true));
  EXPECT_TRUE(store.FindAccount(a)->banned);
  EXPECT_FALSE(store.SetBanned(424242, true));

  // The repeated AddFriend adds no second entry, and Watchers lists numbers in ascending order,
  // 10003 before 10005.
  store.AddFriend(10005, a);
  store.AddFriend(10003, a);
  store.AddFriend(10005, a);
  EXPECT_EQ(store.Watchers(a), (std::vector<AccountId>{10003, 10005}));

  // AddAdminAction returns the new action's id, which MarkAdminActionDone takes later.
  const std::int64_t first = store.AddAdminAction({0, "ban", a, {}});
  // The text holds a zero byte, built with an explicit length of 3, and must come back whole.
  store.AddAdminAction({0, "notice", 0, std::string("x\0y", 3)});
  std::vector<AdminAction> pending = store.PendingAdminActions();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[1].text, std::string("x\0y", 3));
  store.MarkAdminActionDone(first);
  pending = store.PendingAdminActions();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].kind, "notice");

  // An unset key reads as empty, and a second SetSetting replaces the first value.
  EXPECT_FALSE(store.Setting("k"));
  store.SetSetting("k", "v1");
  store.SetSetting("k", "v2");
  EXPECT_EQ(store.Setting("k"), "v2");
}

TEST(SqliteServerStore, MenusKeepTheNewestPerAccountAndANameAgainReplaces) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  auto menu = [](AccountId account, const std::string& name, const std::string& list) {
    return UploadedMenu{0, account, name, "2026-12-13 10:00:00", 2, list, "intro", 1};
  };
  // With a cap of 3 per account, only the three newest of these five menus remain: m4, m3 and m2.
  for (int i = 0; i < 5; ++i) store.AddUploadedMenu(menu(1, "m" + std::to_string(i), "l"), 3);
  store.AddUploadedMenu(menu(2, "other", "l"), 3);
  // Uploading m3 again replaces the earlier m3 and makes it the newest, so m2 stays and the order
  // becomes m3, m4, m2.
  store.AddUploadedMenu(menu(1, "m3", "new list"), 3);
  std::vector<std::string> names;
  for (const UploadedMenu& kept : store.UploadedMenus(1, 10)) names.push_back(kept.name);
  EXPECT_EQ(names, (std::vector<std::string>{"m3", "m4", "m2"})) << "newest first, three kept";
  // With no account the list spans all accounts, newest first, so a limit of 2 gives the new m3
  // and then account 2's menu.
  const std::vector<UploadedMenu> everyone = store.UploadedMenus(std::nullopt, 2);
  ASSERT_EQ(everyone.size(), 2u);
  EXPECT_EQ(everyone[0].file_list, "new list");
  EXPECT_EQ(everyone[1].account, 2);
  const std::optional<UploadedMenu> found = store.FindUploadedMenu(everyone[1].id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "other");
  EXPECT_EQ(found->menu_type, 2);
  EXPECT_EQ(found->build_time, "2026-12-13 10:00:00");
  // An id beyond those issued finds nothing.
  EXPECT_FALSE(store.FindUploadedMenu(everyone[0].id + 100));
}

// 4096 'x' bytes carry no database header, so the constructor throws StoreError.
TEST(SqliteServerStore, RefusesAFileThatIsNotADatabase) {
  TempDir dir;
  corvane::testing::WriteFileBytes(dir / "bad.db", std::string(4096, 'x'));
  EXPECT_THROW(SqliteServerStore(dir / "bad.db"), StoreError);
}

}  // namespace
}  // namespace corvane::server
