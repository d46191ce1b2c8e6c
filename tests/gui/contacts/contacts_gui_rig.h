#pragma once
// What the contacts windows' tests share: groups without a server, options in a
// temporary folder, dialogs that record, the notice pop-up's text, and a wait
// until the pop-up is gone between tests.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <optional>

#include "app/global_option.h"
#include "app/recording_dialogs.h"
#include "app/ui/form_corvane_msg.h"
#include "contacts/all_groups.h"
#include "contacts/ui/friend_tree_hooks.h"
#include "support_reversing_cipher.h"
#include "support_temp_dir.h"

namespace corvane::contacts::ui::testing {

// The text on show in the notice pop-up; empty when none shows.
inline QString NoticeShown() {
  app::ui::TFormCorvaneMsg* notice = app::ui::TFormCorvaneMsg::Instance();
  if (!notice) return {};
  auto* label = notice->findChild<QLabel*>(QStringLiteral("noticeText"));
  return label ? label->text() : QString();
}

inline void CloseNotice() {
  if (app::ui::TFormCorvaneMsg* notice = app::ui::TFormCorvaneMsg::Instance()) notice->close();
  const bool gone = QTest::qWaitFor([] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return app::ui::TFormCorvaneMsg::Instance() == nullptr;
  });
  EXPECT_TRUE(gone);
}

struct ContactsGuiRig {
  ContactsGuiRig() {
    groups.Load("/nonexistent/none.GRP");
    groups.SetLoginCompleted(true);
  }
  ~ContactsGuiRig() { CloseNotice(); }

  TAUser& AddUser(TAGroup& group, const std::string& account, const std::string& nick, int status) {
    TAUser& user = group.AddUser(account, nick);
    user.Status = status;
    return user;
  }

  ::corvane::testing::TempDir dir;
  ::corvane::testing::ReversingCipher cipher;
  app::TGlobalOption options{dir / "machine", cipher};
  app::ui::RecordingDialogs dialogs;
  TAllGroups groups;
  FriendTreeHooks hooks;
};

}  // namespace corvane::contacts::ui::testing
