// The server endpoints taken from the server option and the login reply, and
// the rule of who may issue which command, without sockets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/command_source_rule.h"
#include "net/server_endpoints.h"

namespace corvane::net {
namespace {

TEST(ServerEndpointsTest, TheOptionMayCarryTheMainPort) {
  struct Case {
    std::string option;
    std::string host;
    int main_port;
    int message_port;
  };
  const Case cases[] = {
      {"203.0.113.5", "203.0.113.5", 6600, 6601},
      {"203.0.113.5:7700", "203.0.113.5", 7700, 7701},
      {" cv.example.net : 7000 ", "cv.example.net", 7000, 7001},
      {"cv.example.net:", "cv.example.net", 6600, 6601},
      {"cv.example.net:abc", "cv.example.net", 6600, 6601},
      {"cv.example.net:65535", "cv.example.net", 6600, 6601},  // no room for port + 1
      {"cv.example.net:0", "cv.example.net", 6600, 6601},
      {"", "", 6600, 6601},
  };
  // The option text is streamed into each failure message, so a failing row names itself.
  for (const Case& c : cases) {
    const ServerEndpoints servers(c.option);
    EXPECT_EQ(servers.Main().host, c.host) << c.option;
    EXPECT_EQ(servers.Main().port, c.main_port) << c.option;
    EXPECT_EQ(servers.Message().host, c.host) << c.option;
    EXPECT_EQ(servers.Message().port, c.message_port) << c.option;
  }
}

// SetMessageHost replaces only the message host, and text of spaces alone leaves it unchanged. A
// later SetServerOption resets both endpoints from the new option, which drops the host taken from
// the login reply and gives back the default ports 6600 and 6601.
TEST(ServerEndpointsTest, MessageHostComesFromTheLoginReplyUntilTheOptionChanges) {
  ServerEndpoints servers("203.0.113.5:7700");
  servers.SetMessageHost("203.0.113.9");
  EXPECT_EQ(servers.Message().host, "203.0.113.9");
  EXPECT_EQ(servers.Message().port, 7701);
  servers.SetMessageHost("  ");
  EXPECT_EQ(servers.Message().host, "203.0.113.9") << "an empty tag 123 keeps the host";
  servers.SetServerOption("198.51.100.1");
  EXPECT_EQ(servers.Message().host, "198.51.100.1");
  EXPECT_EQ(servers.Message().port, 6601);
}

// A match needs the sender IP to equal the resolved IP of one endpoint's host and the port to be
// that same endpoint's port, so the main host with the message port fails. A host that does not
// resolve matches nothing, not even its own name given as text.
TEST(ServerEndpointsTest, ServerAddressNeedsTheHostsIpAndTheEndpointsPort) {
  ServerEndpoints servers("localhost:7700");
  servers.SetMessageHost("127.0.0.3");
  EXPECT_TRUE(servers.IsServerAddress("127.0.0.1", 7700)) << "host names are resolved";
  EXPECT_TRUE(servers.IsServerAddress("127.0.0.3", 7701));
  EXPECT_FALSE(servers.IsServerAddress("127.0.0.1", 7701));
  EXPECT_FALSE(servers.IsServerAddress("127.0.0.3", 7700));
  EXPECT_FALSE(servers.IsServerAddress("127.0.0.2", 7700));
  EXPECT_FALSE(servers.IsServerAddress("", 7700));

  ServerEndpoints unresolvable("no-such-host.invalid");
  EXPECT_FALSE(unresolvable.IsServerAddress("127.0.0.1", 6600));
  EXPECT_FALSE(unresolvable.IsServerAddress("no-such-host.invalid", 6600));
}

TEST(CommandSourceRuleTest, NoticesOnlyFromTheServerOrAHeartbeatAnd43OnlyFrom127001) {
  ServerEndpoints servers("127.0.0.1:7700");
  // An empty optional leaves the command's sender unset, as for a record delivered inside a
  // heartbeat reply, which has no source address.
  const std::optional<TMySocketHandle> heartbeat;
  const TMySocketHandle main{"127.0.0.1", 7700};
  const TMySocketHandle message{"127.0.0.1", 7701};
  const TMySocketHandle peer{"127.0.0.1", 9000};
  const TMySocketHandle other_host{"127.0.0.2", 7700};

  struct Case {
    Bytes record;
    bool heartbeat, main, message, peer, other_host;
  };
  const Bytes ban = RecordBuilder(38).Add(51, "x").Add(79, "0").Take();
  const Bytes offer = RecordBuilder(38).Add(51, "x").Take();
  const Case cases[] = {
      {RecordBuilder(24).Take(), true, true, true, false, false},
      {RecordBuilder(30).Take(), true, true, true, false, false},
      {RecordBuilder(31).Take(), true, true, true, false, false},
      {RecordBuilder(32).Take(), true, true, true, false, false},
      {RecordBuilder(33).Add(79, "0").Take(), true, true, true, false, false},
      {ban, true, true, true, false, false},
      {RecordBuilder(39).Take(), true, true, true, false, false},
      {offer, true, true, true, true, true},
      {RecordBuilder(43).Take(), false, true, true, true, false},  // any port of 127.0.0.1
      {RecordBuilder(22).Take(), true, true, true, true, true},
      {RecordBuilder(15).Take(), true, true, true, true, true},
  };
  for (const Case& c : cases) {
    auto may = [&](const std::optional<TMySocketHandle>& from) {
      TSocketTransmitParams command("", c.record);
      if (from) command.sender = *from;
      return SenderMayIssue(command, servers);
    };
    // The record's first four bytes are its code, printed with each failure.
    const int code = BytesToInt4(c.record);
    EXPECT_EQ(may(heartbeat), c.heartbeat) << code;
    EXPECT_EQ(may(main), c.main) << code;
    EXPECT_EQ(may(message), c.message) << code;
    EXPECT_EQ(may(peer), c.peer) << code;
    EXPECT_EQ(may(other_host), c.other_host) << code;
  }
}

}  // namespace
}  // namespace corvane::net
