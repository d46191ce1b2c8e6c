/*
 * Tests IsPrivateAddress against a table of address texts, and LocalAddress with and without the
 * CORVANE_LOCAL_ADDRESS override. The fixture saves that variable and puts it back, so later tests
 * see the environment they started with.
 */
#include "app/net_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace corvane::app {
namespace {

TEST(IsPrivateAddressTest, Table) {
  // Only the 10/8, 172.16/12 and 192.168/16 ranges count as private. Loopback, partial,
  // out-of-range, trailing-space, five-part, IPv6 and signed texts all give false.
  const std::pair<const char*, bool> cases[] = {
      {"10.0.0.1", true},        {"10.255.255.255", true}, {"9.255.255.255", false}, {"11.0.0.1", false},
      {"172.15.255.255", false}, {"172.16.0.0", true},     {"172.20.1.2", true},     {"172.31.255.255", true},
      {"172.32.0.1", false},     {"192.168.0.1", true},    {"192.168.255.3", true},  {"192.169.0.1", false},
      {"192.167.0.1", false},    {"8.8.8.8", false},       {"127.0.0.1", false},     {"", false},
      {"garbage", false},        {"10.0.0", false},        {"10.0.0.256", false},    {"10.0.0.1 ", false},
      {"192.168.1.1.5", false},  {"::1", false},           {"-10.0.0.1", false},
  };
  for (const auto& [text, is_private] : cases) EXPECT_EQ(IsPrivateAddress(text), is_private) << '"' << text << '"';
}

// Restores $CORVANE_LOCAL_ADDRESS after a test that sets or clears it.
class LocalAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* value = getenv("CORVANE_LOCAL_ADDRESS");
    had_value_ = value != nullptr;
    if (had_value_) saved_ = value;
  }
  void TearDown() override {
    if (had_value_) {
      setenv("CORVANE_LOCAL_ADDRESS", saved_.c_str(), 1);
    } else {
      unsetenv("CORVANE_LOCAL_ADDRESS");
    }
  }

 private:
  bool had_value_ = false;
  std::string saved_;
};

TEST_F(LocalAddressTest, OverrideWins) {
  setenv("CORVANE_LOCAL_ADDRESS", "192.168.7.9", 1);
  EXPECT_EQ(LocalAddress(), "192.168.7.9");
}

// Without the override, the result depends on the machine's interfaces, so only its form is
// checked: either empty, or text that inet_pton accepts as IPv4.
TEST_F(LocalAddressTest, FromInterfacesIsEmptyOrDottedIpv4) {
  unsetenv("CORVANE_LOCAL_ADDRESS");
  const std::string address = LocalAddress();
  if (!address.empty()) {
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
  }
}

}  // namespace
}  // namespace corvane::app
