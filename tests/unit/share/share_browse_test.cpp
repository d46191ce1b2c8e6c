/*
 * Tests the share browse command as a peer sends it. A kBrowseCode record carries the kind in
 * field 74, the folder as wire text in 75 and the sender's account in 51, and goes to the data
 * module's dispatcher, where the registered ShareCommandHandlers answer. A sender gets contents
 * only as a friend whose account and stored IP both match the socket's address. Any other sender,
 * for either kind, gets a reply holding only the OK status. Kind 0 returns a folder's listing and
 * kind 1 the tree of shared folders. A record relayed with no address is believed on its account
 * alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "contacts/all_groups.h"
#include "net/client_command_dm.h"
#include "net/wire_text.h"
#include "share/share_command_handlers.h"
#include "share_rig.h"

namespace corvane::share {
namespace {

constexpr int kServerPort = 46610;

// A logged-in data module (its server on a port nobody serves) with a
// friend 10002 at 203.0.113.7 and a blacklisted 10003 at 203.0.113.8.
class BrowseRig {
 public:
  // The handlers are built last, from the opened module, the loaded groups and the rig's share
  // index, so each browse reaches them through DispatchCommand.
  BrowseRig() {
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.server_option = "127.0.0.1:" + std::to_string(kServerPort);
    config.workers = 1;
    dm = std::make_unique<net::TClientCommandDM>(config);
    dm->Open();
    dm->SetOwnAccount("10001");
    dm->Session().SetLoggedIn(true);
    // A path that does not exist leaves the groups empty before the two users are added by hand.
    groups.Load("/nonexistent/none.GRP");
    groups.SetLoginCompleted(true);
    groups.MyFriends().AddUser("10002", "friend").Ip = "203.0.113.7";
    groups.Blacklist().AddUser("10003", "blocked").Ip = "203.0.113.8";
    handlers = std::make_unique<ShareCommandHandlers>(*dm, groups, *share.index);
  }
  // The handlers are released before the module is closed, the reverse of construction.
  ~BrowseRig() {
    handlers.reset();
    dm->Close();
  }

  // Dispatches one browse record as if it came from ip on port 5000 and returns the dispatcher's
  // outcome unchanged.
  net::DispatchOutcome Browse(const std::string& account, const std::string& ip,
                              const std::string& kind, const std::string& folder) {
    const net::Bytes record = net::RecordBuilder(kBrowseCode)
                                  .Add(74, kind)
                                  .Add(75, net::ToWireText(folder))
                                  .Add(51, account)
                                  .Take();
    return dm->DispatchCommand("0000000001", record, net::TMySocketHandle{ip, 5000});
  }

  testing::ShareRig share;
  contacts::TAllGroups groups;
  std::unique_ptr<net::TClientCommandDM> dm;
  std::unique_ptr<ShareCommandHandlers> handlers;
};

// Four senders fail the check: an account not among the friends, a blacklisted account at its own
// IP, the friend's account from another IP, and no account from the friend's IP. Each must get an
// automatic reply of just the four OK bytes, for both kinds.
TEST(ShareBrowseTest, StrangersBlacklistedAndFalseSendersGetAnEmptyOk) {
  BrowseRig rig;
  rig.share.Song("m/a.mp3");
  rig.share.Share((rig.share.dir / "m").string());
  const std::string ok_only = net::IntToBytes4(net::kReplyOk);
  struct Case {
    const char* account;
    const char* ip;
  };
  for (const Case c : {Case{"10009", "203.0.113.9"},   // not in the list
                       Case{"10003", "203.0.113.8"},   // blacklisted
                       Case{"10002", "203.0.113.99"},  // the friend's number from elsewhere
                       Case{"", "203.0.113.7"}}) {
    for (const char* kind : {"1", "0"}) {
      const net::DispatchOutcome outcome =
          rig.Browse(c.account, c.ip, kind, (rig.share.dir / "m").string());
      EXPECT_TRUE(outcome.auto_reply);
      EXPECT_EQ(outcome.reply, ok_only) << c.account << " " << c.ip << " kind " << kind;
    }
  }
}

TEST(ShareBrowseTest, AFriendGetsTheTreeAndTheListing) {
  BrowseRig rig;
  const std::string m = (rig.share.dir / "m").string();
  rig.share.Song("m/歌.mp3", 5);
  rig.share.Share(m);
  net::DispatchOutcome outcome = rig.Browse("10002", "203.0.113.7", "0", m);
  net::FieldList fields;
  // The reply is a four-byte status followed by fields, so the fields start at offset 4.
  net::SplitFields(std::string_view(outcome.reply).substr(4), fields);
  EXPECT_EQ(net::BytesToInt4(outcome.reply), net::kReplyOk);
  // Field 133 lists name\x01size entries, each ending in TAB. Field 132 counts the files, here the
  // one song.
  EXPECT_EQ(net::FromWireText(net::FindFieldText(fields, 133)), "歌.mp3\x01" "5\t");
  EXPECT_EQ(net::FindFieldText(fields, 132), "1");

  outcome = rig.Browse("10002", "203.0.113.7", "1", "");
  fields.clear();
  net::SplitFields(std::string_view(outcome.reply).substr(4), fields);
  // The tree begins with a two-digit depth, 00 for a top-level shared folder, then the path and
  // \x01.
  EXPECT_EQ(net::FromWireText(net::FindFieldText(fields, 133)), "00" + m + "\x01");
  // Relayed by the server (inside a heartbeat reply): believed without an address.
  outcome = rig.dm->DispatchCommand(
      "0000000001",
      net::RecordBuilder(kBrowseCode).Add(74, "0").Add(75, net::ToWireText(m)).Add(51, "10002").Take(),
      std::nullopt);
  fields.clear();
  net::SplitFields(std::string_view(outcome.reply).substr(4), fields);
  // With no address, the account 10002 alone is enough, so the listing still counts one file.
  EXPECT_EQ(net::FindFieldText(fields, 132), "1");
}

}  // namespace
}  // namespace corvane::share
