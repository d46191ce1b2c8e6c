// "重新验证网络类型" on loopback: behind a private address the keep-alive goes
// to the message server at once with the check flag; with a public one the
// main server is asked with command 41.
#include <gtest/gtest.h>

#include "dispatcher_rig.h"
#include "net/keep_alive.h"
#include "net/nat_recheck.h"

namespace corvane::net {
namespace {

using testing::DispatcherRig;
using testing::kOwnAccount;

TEST(NatRecheck, PrivateAddressSendsTheKeepAliveWithTheCheckFlag) {
  DispatcherRig rig;
  rig.LogIn();
  LoginState state;
  EXPECT_TRUE(RecheckNatType(rig.Dm(), state, "192.168.1.20"));
  EXPECT_FALSE(state.NatCheckMarked()) << "the flag went out with this keep-alive";
  ASSERT_TRUE(rig.MessageServer().Log().WaitFor(1));
  const std::vector<testing::CommandEvent> sent = rig.MessageServer().WithCode(kKeepAliveCode);
  ASSERT_EQ(sent.size(), 1u);
  const TSocketTransmitParams keep_alive({}, sent[0].msg);
  EXPECT_EQ(keep_alive.Text(76), kOwnAccount);
  EXPECT_EQ(keep_alive.Text(79), "0");
  EXPECT_EQ(keep_alive.Text(194), "1");
  EXPECT_TRUE(rig.MainServer().WithCode(kNatRecheckCode).empty());
}

TEST(NatRecheck, PublicAddressAsksTheMainServerWithCommand41) {
  DispatcherRig rig;
  rig.LogIn();
  rig.MainServer().SetResponder([](const testing::CommandEvent& event) -> std::optional<Bytes> {
    if (BytesToInt4(event.msg) != kNatRecheckCode) return std::nullopt;
    return IntToBytes4(kReplyOk);
  });
  LoginState state;
  EXPECT_TRUE(RecheckNatType(rig.Dm(), state, "203.0.113.5"));
  const std::vector<testing::CommandEvent> asked = rig.MainServer().WithCode(kNatRecheckCode);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(TSocketTransmitParams({}, asked[0].msg).Text(51), kOwnAccount);
  EXPECT_FALSE(state.NatCheckMarked());
  EXPECT_TRUE(rig.MessageServer().WithCode(kKeepAliveCode).empty());
}

}  // namespace
}  // namespace corvane::net
