// The store's friend lists, waiting friend requests and profile changes, on
// a real SQLite file.
#include <gtest/gtest.h>

#include <ctime>

#include "sqlite_server_store.h"
#include "support_temp_dir.h"

namespace corvane::server {
namespace {

using corvane::testing::TempDir;

// Registers an account with the password hash "hash" and an id card derived from the nick, and
// returns the account number from Register's result.
AccountId NewAccountIn(SqliteServerStore& store, const std::string& nick) {
  NewAccount account;
  account.password_hash = "hash";
  account.profile.nick = nick;
  account.profile.id_card = "ID-" + nick;
  return store.Register(account)->account;
}

TEST(ContactStore, FriendListsAreOneWayAndRemovable) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  const AccountId a = NewAccountIn(store, "a");
  const AccountId b = NewAccountIn(store, "b");
  const AccountId c = NewAccountIn(store, "c");
  store.AddFriend(a, c);
  store.AddFriend(a, b);
  store.AddFriend(a, b);
  // c was added before b, yet the list gives b first, and the repeated AddFriend(a, b) left a
  // single entry.
  EXPECT_EQ(store.Friends(a), (std::vector<AccountId>{b, c}));
  EXPECT_TRUE(store.Friends(b).empty());
  // Watchers reads the same rows in the other direction: who has b on their list.
  EXPECT_EQ(store.Watchers(b), (std::vector<AccountId>{a}));
  EXPECT_TRUE(store.RemoveFriend(a, b));
  // RemoveFriend reports whether a row was actually deleted, so a second removal returns false.
  EXPECT_FALSE(store.RemoveFriend(a, b));
  EXPECT_EQ(store.Friends(a), (std::vector<AccountId>{c}));
  EXPECT_TRUE(store.Watchers(b).empty());
}

TEST(ContactStore, RequestsAreTakenOnceAndOnlyInTheirDirection) {
  TempDir dir;
  // Requests are stored without registered accounts behind these numbers.
  const AccountId a = 10000, b = 10001;
  {
    SqliteServerStore store(dir / "s.db");
    store.AddFriendRequest(a, b, "hi");
    // A second request in the same direction does not create a second takeable request, as the
    // false on the second take shows.
    store.AddFriendRequest(a, b, "hi again");
  }
  SqliteServerStore store(dir / "s.db");  // requests survive a restart
  // Taking a request checks its direction: a request from a to b is not found as one from b to a.
  EXPECT_FALSE(store.TakeFriendRequest(b, a));
  EXPECT_TRUE(store.TakeFriendRequest(a, b));
  EXPECT_FALSE(store.TakeFriendRequest(a, b));
}

TEST(ContactStore, ProfileChangeKeepsTheRestAndRecordsRegistrationTime) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const AccountId a = NewAccountIn(store, "a");
  AccountRecord record = *store.FindAccount(a);
  EXPECT_GE(record.created_unix, before);
  AccountProfile changed = record.profile;
  // The nick contains an embedded NUL and is four bytes long; it must come back byte for byte.
  changed.nick = std::string("n\0ck", 4);
  changed.city = "\xba\xbc\xd6\xdd";  // GBK bytes kept as sent
  changed.add_policy = 0;
  changed.question = 7;
  changed.id_card = "ID-new";
  changed.edition = "ignored";
  ASSERT_TRUE(store.UpdateProfile(a, changed));
  ASSERT_TRUE(store.SetAnswerHash(a, "answer-hash"));
  const AccountRecord after = *store.FindAccount(a);
  EXPECT_EQ(after.profile.nick, changed.nick);
  EXPECT_EQ(after.profile.city, changed.city);
  EXPECT_EQ(after.profile.add_policy, 0);
  EXPECT_EQ(after.profile.question, 7);
  EXPECT_EQ(after.profile.id_card, "ID-new");
  // UpdateProfile leaves edition untouched, whatever the new profile carries.
  EXPECT_EQ(after.profile.edition, record.profile.edition);
  EXPECT_EQ(after.answer_hash, "answer-hash");
  // A profile update and SetAnswerHash both leave the password hash unchanged.
  EXPECT_EQ(after.password_hash, "hash");
  // Both updates return false for an account that does not exist, instead of creating one.
  EXPECT_FALSE(store.UpdateProfile(99999, changed));
  EXPECT_FALSE(store.SetAnswerHash(99999, "x"));
}

}  // namespace
}  // namespace corvane::server
