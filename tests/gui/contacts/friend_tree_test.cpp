// The friend tree: captions and images for each status, the order a group
// shows, the pop-up menu for each kind of node, group management with its
// notices, deleting and moving friends, and the keys and clicks that open a
// chat.
#include "contacts/ui/friend_tree.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <deque>
#include <mutex>

#include "contacts_gui_rig.h"

namespace corvane::contacts::ui {
namespace {

// Collects the column-0 captions of a group's children in tree order.
QStringList ChildCaptions(const QTreeWidgetItem* group) {
  QStringList captions;
  for (int i = 0; i < group->childCount(); ++i) captions << group->child(i)->text(0);
  return captions;
}

// Collects the captions of the top-level nodes in tree order.
QStringList RootCaptions(const QTreeWidget& tree) {
  QStringList captions;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) captions << tree.topLevelItem(i)->text(0);
  return captions;
}

// Reads the image index a node stores under kImageRole; a node without one gives 0.
int ImageOf(const QTreeWidgetItem* item) { return item->data(0, TFriendTree::kImageRole).toInt(); }

class FriendTreeTest : public ::testing::Test, protected testing::ContactsGuiRig {
 protected:
  void SetUp() override {
    // Parts takes the rig's groups, options, dialogs and hooks, then three callbacks: delete,
    // profile and find. The delete callback records the account under deleted_lock and reports
    // success; the lock is there because the deletion finishes asynchronously, as the
    // FriendDeleteFinished wait shows.
    tree = std::make_unique<TFriendTree>(TFriendTree::Parts{
        groups, options, dialogs, hooks,
        [this](const std::string& user) {
          std::lock_guard lock(deleted_lock);
          deleted.push_back(user);
          return true;
        },
        [this](const std::string& user) { profiles.push_back(user); }, [this] { ++finds; }});
    // Replaces the text input box. Each call is recorded as "title|prompt|default text", then
    // answered with the next queued answer; an empty queue gives nullopt, which the tree treats as
    // cancel.
    tree->SetTextInput([this](const QString& title, const QString& prompt, const QString& text) {
      asked.push_back(title + "|" + prompt + "|" + text);
      std::optional<QString> answer;
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
      return answer;
    });
    // Records every chat the tree opens, by account.
    hooks.open_chat = [this](const std::string& user) { chats.push_back(user); };
    // The tree is sized and shown so that visualItemRect returns real geometry for clicks.
    tree->resize(300, 400);
    tree->show();
  }

  // Tries the account first and the group name second. The ASSERT ends only this helper, so a
  // missing node fails the test but the test body goes on.
  void Select(const std::string& user_or_group) {
    QTreeWidgetItem* item = tree->UserItem(user_or_group);
    if (!item) item = tree->GroupItem(user_or_group);
    ASSERT_NE(item, nullptr) << user_or_group;
    tree->setCurrentItem(item);
  }

  // Scrolls the node into view first, then clicks the centre of its rectangle in viewport
  // coordinates, where the tree takes mouse input.
  void ClickOn(QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }

  // Looks up an action by object name and reports whether it is visible.
  bool Visible(const char* action) { return tree->Action(QLatin1String(action))->isVisible(); }

  std::unique_ptr<TFriendTree> tree;
  std::deque<QString> answers;  // what the input box answers, then cancel
  QStringList asked;
  std::vector<std::string> chats;
  std::vector<std::string> profiles;
  std::mutex deleted_lock;
  std::vector<std::string> deleted;
  int finds = 0;
};

// Status 0 is offline; 1 to 4 each have their own text. The loop adds accounts 20001 to 20005.
TEST_F(FriendTreeTest, CaptionsAndImagesForEachStatus) {
  const std::pair<int, const char*> statuses[] = {
      {1, "在线"}, {2, "忙碌"}, {3, "离开"}, {4, "其它"}, {0, "离线"}};
  int account = 20000;
  for (const auto& [status, text] : statuses)
    AddUser(groups.MyFriends(), std::to_string(++account), std::string("n") + text, status);
  // Empty nick: the caption uses the account instead, so it reads "20009(离线)".
  AddUser(groups.MyFriends(), "20009", "", 0);  // no nick name: the account shows
  groups.AddGroup("band");
  AddUser(groups.Strangers(), "20010", "s", 1);
  tree->Rebuild();

  // The three special groups come first, then the group created here.
  EXPECT_EQ(RootCaptions(*tree), (QStringList{"我的好友", "陌生人", "黑名单", "band"}));
  QTreeWidgetItem* friends = tree->GroupItem("我的好友");
  // Online friends keep the order they were added. Among the offline ones, 20009 appears before
  // 20005 even though it was added later.
  EXPECT_EQ(ChildCaptions(friends), (QStringList{"n在线(在线)", "n忙碌(忙碌)", "n离开(离开)", "n其它(其它)",
                                                 "20009(离线)", "n离线(离线)"}));
  for (int i = 0; i < friends->childCount(); ++i)
    EXPECT_EQ(ImageOf(friends->child(i)), i < 4 ? TFriendTree::kUserOnline : TFriendTree::kUserOffline) << i;
  // Only the first root opens after a rebuild; an empty group shows as open.
  EXPECT_TRUE(friends->isExpanded());
  EXPECT_EQ(ImageOf(friends), TFriendTree::kGroupOpen);
  EXPECT_EQ(ImageOf(tree->GroupItem("陌生人")), TFriendTree::kGroupClosed);
  EXPECT_EQ(ImageOf(tree->GroupItem("band")), TFriendTree::kGroupOpen);

  // A status change reaches the caption and the image.
  {
    // The status is changed under the groups' lock. RefreshUser then updates only that one node.
    std::lock_guard lock(groups.Lock());
    groups.FindUser("20001")->Status = 0;
  }
  tree->RefreshUser("20001");
  EXPECT_EQ(tree->UserItem("20001")->text(0), "n在线(离线)");
  EXPECT_EQ(ImageOf(tree->UserItem("20001")), TFriendTree::kUserOffline);
}

// Turning on "only online" hides offline friends. The menu item's check mark is set from the
// option each time PrepareMenu runs.
TEST_F(FriendTreeTest, OnlyOnlineHidesOfflineFriendsAndTheMenuTogglesIt) {
  AddUser(groups.MyFriends(), "20001", "on", 1);
  AddUser(groups.MyFriends(), "20002", "off", 0);
  tree->Rebuild();
  EXPECT_EQ(tree->GroupItem("我的好友")->childCount(), 2);
  tree->PrepareMenu();
  EXPECT_FALSE(tree->Action("MMOnlyOnlineUser")->isChecked());
  // Triggering the action toggles options.user.only_online_friends and filters the tree at once.
  tree->Action("MMOnlyOnlineUser")->trigger();
  EXPECT_TRUE(options.user.only_online_friends);
  EXPECT_EQ(ChildCaptions(tree->GroupItem("我的好友")), QStringList{"on(在线)"});
  tree->PrepareMenu();
  EXPECT_TRUE(tree->Action("MMOnlyOnlineUser")->isChecked());
}

// The rebuild sorts band as a (online) then b (offline). The statuses then swap without a rebuild,
// so the collapsed group is out of date until it is clicked.
TEST_F(FriendTreeTest, ClickingAStaleCollapsedGroupSortsItBeforeOpening) {
  groups.AddGroup("band");
  AddUser(*groups.FindGroupByName("band"), "20001", "a", 1);
  AddUser(*groups.FindGroupByName("band"), "20002", "b", 0);
  tree->Rebuild();
  QTreeWidgetItem* band = tree->GroupItem("band");
  ASSERT_FALSE(band->isExpanded());
  {
    std::lock_guard lock(groups.Lock());  // the first goes offline, the second comes online
    groups.FindUser("20001")->Status = 0;
    groups.FindUser("20002")->Status = 1;
  }
  // Opening it re-sorts the children: b, now online, comes before a, now offline.
  ClickOn(band);
  EXPECT_TRUE(band->isExpanded());
  EXPECT_EQ(ImageOf(band), TFriendTree::kGroupOpen);
  EXPECT_EQ(ChildCaptions(band), (QStringList{"b(在线)", "a(离线)"}));
  // A second click closes the group and switches it to the closed image.
  ClickOn(band);
  EXPECT_FALSE(band->isExpanded());
  EXPECT_EQ(ImageOf(band), TFriendTree::kGroupClosed);
}

TEST_F(FriendTreeTest, MenuShowsTheItemsOfTheSelectedNode) {
  AddUser(groups.MyFriends(), "20001", "on", 1);
  AddUser(groups.MyFriends(), "20002", "off", 0);
  groups.AddGroup("band");
  tree->Rebuild();
  const char* group_items[] = {"actNewGroup", "actRenameGroup", "actDeleteGroup"};
  const char* user_items[] = {"actUserInfo", "actSendMsg", "actDeleteLinkman", "actAddToShareList", "actSendMail"};

  // With nothing selected, no group or user item is visible and only actAddLinkman shows.
  tree->setCurrentItem(nullptr);
  tree->PrepareMenu();
  for (const char* name : group_items) EXPECT_FALSE(Visible(name)) << name;
  for (const char* name : user_items) EXPECT_FALSE(Visible(name)) << name;
  EXPECT_TRUE(Visible("actAddLinkman"));

  Select("band");
  tree->PrepareMenu();
  for (const char* name : group_items) EXPECT_TRUE(Visible(name)) << name;
  for (const char* name : user_items) EXPECT_FALSE(Visible(name)) << name;
  // The move submenu and the file action are for friends only.
  EXPECT_FALSE(tree->MoveMenu()->menuAction()->isVisible());
  EXPECT_FALSE(Visible("actSendFile"));

  // The user items show for an offline friend, but the file and share-list actions appear only for
  // an online one.
  Select("20002");
  tree->PrepareMenu();
  for (const char* name : group_items) EXPECT_FALSE(Visible(name)) << name;
  for (const char* name : user_items) EXPECT_TRUE(Visible(name)) << name;
  EXPECT_FALSE(Visible("actSendFile"));
  EXPECT_FALSE(Visible("actOpenShareList"));

  Select("20001");
  tree->PrepareMenu();
  EXPECT_TRUE(Visible("actSendFile"));
  EXPECT_TRUE(Visible("actOpenShareList"));
  // The move submenu lists every other root, the special groups included.
  QStringList picks;
  QList<int> tags;
  for (QAction* pick : tree->MoveMenu()->actions()) {
    picks << pick->text();
    tags << pick->data().toInt();
  }
  EXPECT_EQ(picks, (QStringList{"陌生人", "黑名单", "band"}));
  EXPECT_EQ(tags, (QList<int>{1, 2, 3}));
  EXPECT_EQ(tree->Action("actSendMsg")->text(), "发送信息(&D)");
  EXPECT_EQ(tree->Action("actDeleteLinkman")->text(), "从该组删除(&D)");

  // Entry 2 is band (tag 3). It moves the friend both in the group data and in the tree.
  tree->MoveMenu()->actions().at(2)->trigger();
  EXPECT_EQ(groups.FindGroupOfUser("20001")->GroupName, "band");
  EXPECT_EQ(tree->UserItem("20001")->parent(), tree->GroupItem("band"));
}

TEST_F(FriendTreeTest, NewGroupAsksAgainForAnEmptyNameAndRefusesADuplicate) {
  // The first answer is empty, so the same prompt, with 新组 as default, is asked again. The second
  // answer duplicates a name, which shows a notice and ends without a third prompt; the three
  // special groups remain.
  answers = {QString(), QStringLiteral("我的好友")};
  tree->Rebuild();
  tree->NewGroup();
  EXPECT_EQ(asked, (QStringList{"添加组|输入新组名：|新组", "添加组|输入新组名：|新组"}));
  EXPECT_EQ(testing::NoticeShown(), "组名重复，请重新输入!");
  EXPECT_EQ(groups.Groups().size(), 3u);

  // A new group is appended after all other roots and typed kOwnGroup.
  answers = {QStringLiteral("band")};
  tree->NewGroup();
  EXPECT_EQ(RootCaptions(*tree), (QStringList{"我的好友", "陌生人", "黑名单", "band"}));
  ASSERT_NE(groups.FindGroupByName("band"), nullptr);
  EXPECT_EQ(groups.Groups().back()->GroupName, "band");
  EXPECT_EQ(groups.Groups().back()->GroupType, kOwnGroup);

  // The answer queue is now empty, so the prompt returns nothing, and a cancelled prompt adds no
  // group.
  tree->NewGroup();  // cancelled
  EXPECT_EQ(groups.Groups().size(), 4u);
}

TEST_F(FriendTreeTest, RenameRules) {
  groups.AddGroup("band");
  tree->Rebuild();
  // The blacklist cannot be renamed: the notice appears before any prompt is shown.
  Select("黑名单");
  tree->RenameGroup();
  EXPECT_EQ(testing::NoticeShown(), "黑名单组不可以重命名!\r\r列为黑名单组的好友的将收不到他的信息");
  EXPECT_TRUE(asked.isEmpty());
  testing::CloseNotice();

  Select("陌生人");
  // The current name is the prompt's default. An empty answer asks again, and an existing name is
  // refused with a notice.
  answers = {QString(), QStringLiteral("band")};
  tree->RenameGroup();
  EXPECT_EQ(asked, (QStringList{"重命名组|请输入重命名组的组名：|陌生人", "重命名组|请输入重命名组的组名：|陌生人"}));
  EXPECT_EQ(testing::NoticeShown(), "组名重复，请重新输入!");
  EXPECT_NE(groups.FindGroupByName("陌生人"), nullptr);

  answers = {QStringLiteral("路人")};
  tree->RenameGroup();
  EXPECT_EQ(groups.Strangers().GroupName, "路人");
  EXPECT_EQ(RootCaptions(*tree), (QStringList{"我的好友", "路人", "黑名单", "band"}));

  // My Friends, unlike the blacklist, can be renamed.
  Select("我的好友");
  answers = {QStringLiteral("朋友")};
  tree->RenameGroup();
  EXPECT_EQ(groups.MyFriends().GroupName, "朋友");
}

TEST_F(FriendTreeTest, DeleteGroupRules) {
  // With only online friends shown, hidden's one member is offline, so its node has no children
  // although the group is not empty.
  options.user.only_online_friends = true;
  groups.AddGroup("full");
  AddUser(*groups.FindGroupByName("full"), "20001", "a", 1);
  groups.AddGroup("hidden");
  AddUser(*groups.FindGroupByName("hidden"), "20002", "b", 0);
  groups.AddGroup("empty");
  tree->Rebuild();

  // The three special groups are refused silently: no notice, and both group and node remain.
  for (const char* special : {"我的好友", "陌生人", "黑名单"}) {
    Select(special);
    tree->DeleteGroup();
    EXPECT_NE(groups.FindGroupByName(special), nullptr) << special;
    EXPECT_NE(tree->GroupItem(special), nullptr) << special;
  }
  EXPECT_EQ(testing::NoticeShown(), QString());

  Select("full");
  tree->DeleteGroup();
  // A group with visible members and a group whose members are all hidden get different notices,
  // and neither is deleted.
  EXPECT_EQ(testing::NoticeShown(), "请先删除组内的成员!");
  Select("hidden");
  tree->DeleteGroup();
  EXPECT_EQ(testing::NoticeShown(), "组中还存在成员,可能为下线成员,请先删除组内的成员!");
  EXPECT_NE(groups.FindGroupByName("hidden"), nullptr);

  Select("empty");
  tree->DeleteGroup();
  // An empty own group goes from both the group data and the tree.
  EXPECT_EQ(groups.FindGroupByName("empty"), nullptr);
  EXPECT_EQ(tree->GroupItem("empty"), nullptr);
}

TEST_F(FriendTreeTest, DeleteFriendAsksThenRemovesTheNodeAndAsksTheServer) {
  AddUser(groups.MyFriends(), "20001", "amy", 1);
  tree->Rebuild();
  Select("20001");
  // Answering no keeps the friend. The question text names the friend by nick.
  dialogs.answer_yes = false;
  tree->DeleteSelectedFriend();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].text, "您是否要删除好友: amy ？");
  EXPECT_EQ(dialogs.questions[0].title, "删除好友");
  EXPECT_NE(tree->UserItem("20001"), nullptr);

  dialogs.answer_yes = true;
  // The spy is made first because the server step finishes asynchronously. The tree node goes at
  // once, and FriendDeleteFinished later carries the deleted account.
  QSignalSpy finished(tree.get(), &TFriendTree::FriendDeleteFinished);
  tree->DeleteSelectedFriend();
  EXPECT_EQ(tree->UserItem("20001"), nullptr);
  EXPECT_FALSE(tree->GroupItem("我的好友")->isExpanded());  // left without children
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_EQ(finished.at(0).at(0).toString(), "20001");
  std::lock_guard lock(deleted_lock);
  EXPECT_EQ(deleted, std::vector<std::string>{"20001"});
}

TEST_F(FriendTreeTest, EnterAndDoubleClickOpenAChatOnlyWithAnOnlineFriend) {
  AddUser(groups.MyFriends(), "20001", "on", 1);
  AddUser(groups.MyFriends(), "20002", "off", 0);
  tree->Rebuild();
  tree->setFocus();
  // Return on a group and Return on an offline friend open nothing.
  Select("我的好友");
  QTest::keyClick(tree.get(), Qt::Key_Return);
  Select("20002");
  QTest::keyClick(tree.get(), Qt::Key_Return);
  EXPECT_TRUE(chats.empty());
  Select("20001");
  // Both Enter keys work; here Key_Enter opens a chat with the online friend.
  QTest::keyClick(tree.get(), Qt::Key_Enter);
  EXPECT_EQ(chats, std::vector<std::string>{"20001"});
  // The double-click signal is emitted directly rather than simulated with mouse events.
  emit tree->itemDoubleClicked(tree->UserItem("20001"), 0);
  EXPECT_EQ(chats.size(), 2u);

  hooks.open_chat = nullptr;  // no chat part attached: nothing happens
  tree->SendMessageToSelected();
}

TEST_F(FriendTreeTest, MovingAFriendByDragRules) {
  AddUser(groups.MyFriends(), "20001", "amy", 0);
  groups.AddGroup("band");
  AddUser(*groups.FindGroupByName("band"), "20002", "bob", 1);
  tree->Rebuild();
  QTreeWidgetItem* amy = tree->UserItem("20001");
  // Moving to the friend's own group is refused, and a group node cannot be moved at all.
  EXPECT_FALSE(tree->CanMoveTo(amy, tree->GroupItem("我的好友")));
  EXPECT_FALSE(tree->CanMoveTo(tree->GroupItem("band"), tree->GroupItem("我的好友")));
  EXPECT_TRUE(tree->CanMoveTo(amy, tree->GroupItem("band")));
  EXPECT_TRUE(tree->CanMoveTo(amy, tree->UserItem("20002")));  // a user stands for its group

  // The moved friend's node goes to the end of band, and My Friends, now empty, shows the open
  // image. Moving it again to the group it is in fails.
  EXPECT_TRUE(tree->MoveUserTo("20001", "band"));
  EXPECT_EQ(groups.FindGroupOfUser("20001")->GroupName, "band");
  QTreeWidgetItem* band = tree->GroupItem("band");
  EXPECT_EQ(band->child(band->childCount() - 1), tree->UserItem("20001"));  // last child
  EXPECT_EQ(ImageOf(tree->GroupItem("我的好友")), TFriendTree::kGroupOpen);   // empty now
  EXPECT_FALSE(tree->MoveUserTo("20001", "band"));
}

TEST_F(FriendTreeTest, HintsAndTheFileActionOnAGroup) {
  AddUser(groups.MyFriends(), "20001", "amy", 1);
  tree->Rebuild();
  // Hints use "\r" as line breaks. A user hint shows nick and account; a group hint shows its
  // member count.
  EXPECT_EQ(tree->HintFor(tree->UserItem("20001")), "   好友信息\r\r昵称：amy\r帐号：20001");
  EXPECT_EQ(tree->HintFor(tree->GroupItem("我的好友")), "  我的好友\r\r组成员: 1 位");
  Select("我的好友");
  // Sending a file needs a friend selected; with a group selected, a notice is shown.
  tree->SendFileToSelected();
  EXPECT_EQ(testing::NoticeShown(), "要发送文件,请选择一个好友");
  Select("20001");
  // The user-info action passes the selected account to the profile callback. The add-contact
  // action runs the find callback.
  tree->Action("actUserInfo")->trigger();
  EXPECT_EQ(profiles, std::vector<std::string>{"20001"});
  tree->Action("actAddLinkman")->trigger();
  EXPECT_EQ(finds, 1);
}

}  // namespace
}  // namespace corvane::contacts::ui
