// How the real server tells a client's address-translation type. Clients
// bound to this machine's own non-loopback address look to the server like
// hosts elsewhere; a client that answers the probe stands for a translator
// that lets strangers in, one that stays silent for one that lets in only
// answers, and a keep-alive from another port for one that maps per
// destination.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>

#include "server_process.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

// An IPv4 address of this machine outside 127.0.0.0/8, empty when none.
std::string OwnOutsideAddress() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return {};
  std::string found;
  for (const ifaddrs* it = all; it && found.empty(); it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    if (!std::string(text).starts_with("127.")) found = text;
  }
  freeifaddrs(all);
  return found;
}

// A login from behind a translator (a private local address other than the
// one the server sees) that asks for the type check.
Bytes TranslatedLogin(std::int64_t account, const std::string& password, int local_port) {
  return TestClient::LoginRecord(account, password, local_port, "192.168.77.2", 3, true);
}

Bytes KeepAlive(std::int64_t account, const std::string& password) {
  return RecordBuilder(15).AddNumber(76, account).Add(79, "1").Add(52, password).Take();
}

struct Translator {
  const char* name;
  bool answers_probe;
  bool keep_alive_from_another_port;
  int type;
};

TEST(NatClassification, TheProbeComesFromAPortTheClientNeverSentToAndDecidesTheType) {
  const std::string outside = OwnOutsideAddress();
  if (outside.empty()) GTEST_SKIP() << "this machine has no address outside loopback";
  const Translator cases[] = {
      {"lets strangers in", true, false, 1},
      {"lets in only answers", false, false, 2},
      {"maps per destination", true, true, 3},
  };
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  for (const Translator& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient registrar(server);
    const std::int64_t account = NewAccount(registrar, "pw");
    TestClient client(server, c.answers_probe, outside);
    ASSERT_TRUE(net::IsReplyOk(client.ToMain(TranslatedLogin(account, "pw", client.Port()), true)));
    client.Transport().SetSerialPrefix(static_cast<std::int32_t>(account));
    TestClient elsewhere(server, true, outside);
    TestClient& keeper = c.keep_alive_from_another_port ? elsewhere : client;
    EXPECT_TRUE(net::IsReplyOk(keeper.ToMessage(KeepAlive(account, "pw"))));

    const std::optional<Push> probe = client.WaitPush(15);
    ASSERT_TRUE(probe.has_value());
    EXPECT_NE(probe->from_port, server.MainPort());
    EXPECT_NE(probe->from_port, server.MessagePort())
        << "a keep-alive toward the message endpoint must not open the way for the probe";
    // The probe's answer and the keep-alive's port may each bring a verdict;
    // the last one stands.
    std::optional<Push> verdict = client.WaitPush(39);
    ASSERT_TRUE(verdict.has_value());
    while (std::optional<Push> later = client.WaitPush(39, std::chrono::seconds(3))) verdict = later;
    EXPECT_EQ(verdict->from_port, server.MainPort());
    EXPECT_EQ(verdict->record.Int(125, -1), c.type);
  }
}

}  // namespace
}  // namespace corvane::testing
