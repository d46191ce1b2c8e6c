// Notices mirrored to the desktop's notification service, through the running
// client's own wiring: a notification service of the test's own on a private
// session bus records what the client sends while the option is on, and sees
// nothing while it is off.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>
#include <vector>

#include "app/recording_dialogs.h"
#include "app/ui/form_corvane_msg.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "contacts/ui/tell_msg_frm.h"
#include "support_private_bus.h"
#include "support_temp_dir.h"

namespace corvane::client::ui {
namespace {

struct Notification {
  QString summary;
  QString body;
};

// Answers Notify like a notification server and keeps what it was told.
class RecordingNotificationServer final : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8) return false;
    received.push_back({message.arguments().at(3).toString(), message.arguments().at(4).toString()});
    connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(received.size()))));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<Notification> received;
};

class DesktopNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::UsePrivateBus();
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
    ASSERT_TRUE(bus_->isConnected());
    ASSERT_TRUE(bus_->registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(bus_->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server_));
    corvane::testing::UseClientFolders(dir_.path());
  }
  void TearDown() override {
    bus_->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    bus_->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    if (app::ui::TFormCorvaneMsg* notice = app::ui::TFormCorvaneMsg::Instance()) notice->close();
  }

  corvane::testing::TempDir dir_;
  std::unique_ptr<QDBusConnection> bus_;
  RecordingNotificationServer server_;
};

TEST_F(DesktopNotificationTest, NoticesReachTheDesktopOnlyWhileTheOptionIsOn) {
  app::ui::RecordingDialogs dialogs;
  net::ui::TCorvaneClient client(corvane::testing::TestClientSetup(dir_.path()), dialogs);
  ComposeClient(client);

  // Off by default: the pop-up shows, the desktop hears nothing.
  app::ui::ShowNotice(QStringLiteral("默认不通知"));
  QTest::qWait(300);
  EXPECT_TRUE(server_.received.empty());

  client.Options().user.desktop_notifications = true;
  app::ui::ShowNotice(QStringLiteral("文件 <b>a&b</b> 下载完成"));
  contacts::ui::TTellMsgFrm::ShowUserOnline(QStringLiteral("小明"), QStringLiteral("10001"), nullptr)->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.received.size() == 2; }, 5000));
  // Plain text: markup from other users' texts is escaped, not drawn.
  EXPECT_EQ(server_.received[0].summary, QStringLiteral("Corvane"));
  EXPECT_EQ(server_.received[0].body, QStringLiteral("文件 &lt;b&gt;a&amp;b&lt;/b&gt; 下载完成"));
  EXPECT_EQ(server_.received[1].summary, QStringLiteral("通知信息"));
  EXPECT_EQ(server_.received[1].body, QStringLiteral("昵称：小明\n帐号：10001"));

  client.Options().user.desktop_notifications = false;
  app::ui::ShowNotice(QStringLiteral("又关了"));
  QTest::qWait(300);
  EXPECT_EQ(server_.received.size(), 2u);
}

}  // namespace
}  // namespace corvane::client::ui
