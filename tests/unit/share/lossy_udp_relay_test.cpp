// The test relay itself: what it promises the transfer tests (exact counts,
// the same fate for the same seed, replies finding their way back).
#include "support_lossy_udp_relay.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

// A loopback UDP socket with a receive time-out.
class Endpoint {
 public:
  // Binds loopback with port 0 left in the zeroed address and reads back the port the system
  // chose. The 8 MiB receive buffer keeps bursts of up to 2000 datagrams, sent at once, from being
  // dropped before they are read.
  Endpoint() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int buffer = 8 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any);
    socklen_t length = sizeof any;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&any), &length);
    port_ = ntohs(any.sin_port);
  }
  ~Endpoint() { ::close(fd_); }
  std::uint16_t Port() const { return port_; }

  void SendTo(std::uint16_t port, const std::string& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // The next datagram and its sender's port, or nothing within `wait_ms`.
  std::optional<std::pair<std::string, std::uint16_t>> Receive(int wait_ms) const {
    pollfd ready{fd_, POLLIN, 0};
    // A time-out and a poll error both count as nothing arriving.
    if (::poll(&ready, 1, wait_ms) <= 0) return std::nullopt;
    // 65536 bytes is above any UDP payload, so no datagram is cut short.
    char buffer[65536];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) return std::nullopt;
    return std::pair{std::string(buffer, static_cast<std::size_t>(got)), ntohs(from.sin_port)};
  }
  // Everything that arrives until the line is quiet for `quiet_ms`.
  std::vector<std::string> ReceiveAll(int quiet_ms) const {
    std::vector<std::string> all;
    while (auto got = Receive(quiet_ms)) all.push_back(got->first);
    return all;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Sends numbered datagrams through a relay with `settings` and returns what arrived.
std::vector<std::string> Pass(const LossyUdpRelay::Settings& settings, int count, LossyUdpRelay::Counts* counts) {
  Endpoint sink, sender;
  LossyUdpRelay relay(sink.Port(), settings);
  for (int i = 0; i < count; ++i) sender.SendTo(relay.Port(), std::to_string(i));
  // 300 ms of quiet ends the collection. The counts are read afterwards so they cover every
  // datagram the relay handled.
  auto got = sink.ReceiveAll(300);
  if (counts != nullptr) *counts = relay.GetCounts();
  return got;
}

TEST(LossyUdpRelayTest, WithoutSettingsEverythingPassesInOrderAndRepliesComeBack) {
  Endpoint target, client;
  LossyUdpRelay relay(target.Port(), {});
  client.SendTo(relay.Port(), "hello");
  const auto at_target = target.Receive(2000);
  ASSERT_TRUE(at_target);
  EXPECT_EQ(at_target->first, "hello");
  // The relay forwards from a socket of its own for this client, not from the client's port.
  EXPECT_NE(at_target->second, client.Port());  // the relay's own socket for this client
  // The target answers the address it saw: the answer returns to the client.
  target.SendTo(at_target->second, "hi back");
  const auto at_client = client.Receive(2000);
  ASSERT_TRUE(at_client);
  EXPECT_EQ(at_client->first, "hi back");
  // The answer comes back from the relay's public port, so the client never sees the target's
  // address.
  EXPECT_EQ(at_client->second, relay.Port());

  LossyUdpRelay::Counts counts;
  const auto got = Pass({}, 500, &counts);
  std::vector<std::string> expected;
  for (int i = 0; i < 500; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(counts.received, 500u);
  EXPECT_EQ(counts.sent, 500u);
}

TEST(LossyUdpRelayTest, TwoClientsGetSeparateRoutesBack) {
  Endpoint target, one, two;
  LossyUdpRelay relay(target.Port(), {});
  one.SendTo(relay.Port(), "one");
  const auto first = target.Receive(2000);
  two.SendTo(relay.Port(), "two");
  const auto second = target.Receive(2000);
  ASSERT_TRUE(first && second);
  // Each client gets a separate relay-side socket, so answers sent in reverse order still reach
  // the right client.
  ASSERT_NE(first->second, second->second);
  target.SendTo(second->second, "to two");
  target.SendTo(first->second, "to one");
  EXPECT_EQ(one.Receive(2000)->first, "to one");
  EXPECT_EQ(two.Receive(2000)->first, "to two");
}

TEST(LossyUdpRelayTest, LossIsNearItsShareAndTheSameSeedDropsTheSameDatagrams) {
  // For each loss share at seed 7, every datagram counted as sent arrives, drops plus sends make
  // 2000, and the drop share is within 0.04 of the setting. A second run with the same seed drops
  // exactly the same datagrams, and seed 8 drops others.
  for (const double loss : {0.05, 0.30}) {
    LossyUdpRelay::Settings settings;
    settings.loss = loss;
    settings.seed = 7;
    LossyUdpRelay::Counts counts;
    const auto first = Pass(settings, 2000, &counts);
    EXPECT_EQ(first.size(), counts.sent) << loss;
    EXPECT_EQ(counts.dropped + counts.sent, 2000u) << loss;
    EXPECT_NEAR(static_cast<double>(counts.dropped) / 2000, loss, 0.04) << loss;
    EXPECT_EQ(Pass(settings, 2000, nullptr), first) << loss;
    settings.seed = 8;
    EXPECT_NE(Pass(settings, 2000, nullptr), first) << loss;
  }
}

TEST(LossyUdpRelayTest, DuplicatesAndReorderingShowAtTheReceiver) {
  LossyUdpRelay::Settings settings;
  settings.duplicate = 0.05;
  settings.reorder = 0.1;
  settings.reorder_ms = 20;
  settings.seed = 3;
  LossyUdpRelay::Counts counts;
  const auto got = Pass(settings, 1000, &counts);
  // Nothing is dropped here, so each duplicate adds exactly one arrival. The distinct texts still
  // number 1000.
  EXPECT_EQ(got.size(), 1000u + counts.duplicated);
  EXPECT_GT(counts.duplicated, 20u);
  EXPECT_GT(counts.reordered, 50u);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), 1000u);
  // Overtaken: arrived after a later-sent datagram.
  std::uint64_t overtaken = 0;
  // A number arriving below the highest seen so far was overtaken; for example 0, 2, 1 counts one.
  // The test expects at least half of the reordered datagrams to show this way.
  int latest = -1;
  for (const std::string& one : got) {
    const int number = std::stoi(one);
    overtaken += number < latest;
    latest = std::max(latest, number);
  }
  EXPECT_GE(overtaken, counts.reordered / 2);
}

TEST(LossyUdpRelayTest, DelayHoldsEveryDatagramAtLeastThatLong) {
  Endpoint target, client;
  LossyUdpRelay::Settings settings;
  settings.delay_ms = 50;
  settings.jitter_ms = 20;
  LossyUdpRelay relay(target.Port(), settings);
  const auto sent = std::chrono::steady_clock::now();
  client.SendTo(relay.Port(), "x");
  const auto at_target = target.Receive(3000);
  ASSERT_TRUE(at_target);
  target.SendTo(at_target->second, "y");
  ASSERT_TRUE(client.Receive(3000));
  // The datagram is held on the way out and the reply on the way back, so with a 50 ms delay the
  // round trip must take at least 100 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(100));
}

TEST(LossyUdpRelayTest, ABlackoutDropsEverythingUntilItEnds) {
  Endpoint target, client;
  LossyUdpRelay relay(target.Port(), {});
  // The 20 sends fall inside the 400 ms blackout and nothing arrives within 200 ms. After 300 ms
  // more, 500 ms in all, the blackout is over and "after" passes.
  relay.StartBlackout(std::chrono::milliseconds(400));
  for (int i = 0; i < 20; ++i) client.SendTo(relay.Port(), "lost");
  EXPECT_FALSE(target.Receive(200));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  client.SendTo(relay.Port(), "after");
  const auto got = target.Receive(2000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, "after");
  EXPECT_EQ(relay.GetCounts().dropped, 20u);
}

TEST(LossyUdpRelayTest, ABlackoutStartsOnItsOwnAfterTheGivenCountAndTakesWhatIsInFlight) {
  LossyUdpRelay::Settings settings;
  settings.delay_ms = 100;
  settings.blackout_after = 50;
  settings.blackout_ms = 500;
  LossyUdpRelay::Counts counts;
  // Sent at once: the earlier 49 are still delayed when the blackout starts.
  const auto got = Pass(settings, 100, &counts);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(counts.blackouts, 1u);
  EXPECT_EQ(counts.dropped, 100u);
}

}  // namespace
}  // namespace corvane::testing
