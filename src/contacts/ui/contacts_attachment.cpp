/*
 * Wires the contacts engines into the client. Opened builds the contact list, friend-request and
 * profile engines over the shared groups, fills the client's dispatcher, service and main-window
 * hooks, and places the friend page and an "操作" menu in the main window. It must run before
 * LoggedIn and FirstShown, which use those engines. Engine events come back through Queue, so
 * their handlers run on this object's thread, where they refresh the tree, show notices or open
 * windows. LoggedIn loads the group file and fetches the friend list in the background. Pop-up
 * windows are kept in windows_ so the destructor can delete them first.
 */
#include "contacts/ui/contacts_attachment.h"

#include <QFutureWatcher>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/event_sound.h"
#include "app/ui/form_corvane_msg.h"
#include "app/ui/main_form.h"
#include "contacts/ui/add_user_form.h"
#include "contacts/ui/form_validate_fri.h"
#include "contacts/ui/tell_msg_frm.h"
#include "contacts/ui/user_info_form.h"
#include "net/ui/community_site.h"
#include "net/ui/corvane_client.h"
#include "platform/shell_open.h"

namespace corvane::contacts::ui {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TContactsAttachment::TContactsAttachment() = default;

// The engines unregister their handlers here; the client has closed the data
// module and ended every worker before it frees its attachments.
TContactsAttachment::~TContactsAttachment() {
  // The windows still open call into the engines below: they go first.
  for (const QPointer<QWidget>& window : windows_) delete window.data();
  delete page_.data();
  // requests_ holds a reference to *contacts_, so it is reset before contacts_, the reverse of the
  // order Opened builds them.
  requests_.reset();
  profiles_.reset();
  contacts_.reset();
}

template <typename Call>
void TContactsAttachment::Queue(Call call) {
  // Posts the call to this object's event loop, so whatever thread raises an engine event, the
  // body runs later on this object's thread.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

ContactEvents TContactsAttachment::QueuedContactEvents() {
  ContactEvents events;
  events.status_changed = [this](const std::string& user, int status) {
    Queue([this, user, status] {
      if (page_) page_->Tree().RefreshUser(user);
      if (hooks_.status_changed) hooks_.status_changed(user, status);
    });
  };
  events.friend_online = [this](const FriendOnline& user) { Queue([this, user] { OnFriendOnline(user); }); };
  events.group_changed = [this](const std::string& group) {
    Queue([this, group] {
      if (page_) page_->Tree().RefreshGroup(group);
    });
  };
  events.tree_changed = [this] { Queue([this] { RebuildTree(); }); };
  events.nick_changed = [this](const std::string& user, const std::string&) {
    Queue([this, user] {
      if (page_) page_->Tree().RefreshUser(user);
    });
  };
  return events;
}

RequestEvents TContactsAttachment::QueuedRequestEvents() {
  RequestEvents events;
  events.approval_asked = [this](std::shared_ptr<TAUser> requester, const std::string& text) {
    // The text becomes a QString before queueing, so the queued call owns its own copy of it.
    Queue([this, requester, text = Q(text)] { OnApprovalAsked(requester, text); });
  };
  events.added_me = [this](const std::string& user, const std::string& notice) {
    Queue([this, user, notice = Q(notice)] { OnAddedMe(user, notice); });
  };
  events.notice = [this](const std::string& notice) {
    Queue([notice = Q(notice)] { app::ui::ShowNotice(notice); });
  };
  events.tree_changed = [this] { Queue([this] { RebuildTree(); }); };
  return events;
}

void TContactsAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) {
  client_ = &client;
  contacts_ = std::make_unique<TContactList>(groups_, client.Dm(), client.State(), QueuedContactEvents());
  // Built after contacts_ because it takes the contact list by reference.
  requests_ = std::make_unique<TFriendRequests>(groups_, *contacts_, client.Dm(), client.State(),
                                                QueuedRequestEvents());
  profiles_ = std::make_unique<TProfileClient>(groups_, client.Dm(), client.State());

  contacts_->FillHooks(points.dispatcher);
  // Any apply_nat_type handler already installed is kept and called first; reachability is
  // refreshed after it.
  auto earlier_nat = points.dispatcher.apply_nat_type;
  points.dispatcher.apply_nat_type = [this, earlier_nat](int nat_type) {
    if (earlier_nat) earlier_nat(nat_type);
    contacts_->RefreshReachability();
  };
  points.services.punch_all = [this](std::stop_token stop) { contacts_->PunchAll(stop); };
  points.services.online_friends = [this] { return contacts_->OnlineFriends(); };
  points.main.find_contact = [this] { OpenFindContact(); };
  points.main.add_user = [this](const QString& account) { OpenFindContact(account); };
  points.main.personal_settings = [this] { OpenOwnProfile(); };
  points.main.view_chat_history = [this] {
    // Called with an empty user name rather than any friend's.
    if (hooks_.open_history) hooks_.open_history({});
  };
  points.options.rebuild_friend_tree = [this] { RebuildTree(); };

  app::ui::TMainForm& main = client.MainForm();
  QWidget* friends = main.Pages().findChild<QWidget*>(QStringLiteral("friendsPage"));
  // When friendsPage is not found, the page has no parent and is never placed in a layout; the
  // destructor still deletes it.
  page_ = new TFriendPage(TFriendTree::Parts{groups_, client.Options(), client.Dialogs(), hooks_,
                                             [this](const std::string& user) { return contacts_->DeleteFriend(user); },
                                             [this](const std::string& user) { OpenProfile(user); },
                                             [this] { OpenFindContact(); }},
                          friends);
  if (friends) {
    // Reuses the page's existing layout, or gives it a vertical one, and removes the margins so
    // the tree fills the page.
    auto* layout = friends->layout() ? friends->layout() : new QVBoxLayout(friends);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
  }
  AddOperationsMenu(main);
}

// The main menu's "操作": the tree's friend actions, with the group items
// under "组管理"; they act on the tree's selection.
void TContactsAttachment::AddOperationsMenu(QWidget& main) {
  auto* main_menu = main.findChild<QMenu*>(QStringLiteral("mainMenu"));
  // Without a main menu, or with an empty one, there is no first item to insert before, so no "操作"
  // menu is added.
  if (!main_menu || main_menu->actions().isEmpty()) return;
  TFriendTree& tree = page_->Tree();
  auto* operations = new QMenu(QStringLiteral("操作"), main_menu);
  operations->setObjectName(QStringLiteral("operationsMenu"));
  for (const char* name : {"actAddLinkman", "actSendMsg", "actUserInfo", "actDeleteLinkman", "actSendFile",
                           "actSendMail", "actChatHis"})
    operations->addAction(tree.Action(QLatin1String(name)));
  QMenu* groups = operations->addMenu(QStringLiteral("组管理"));
  for (const char* name : {"actNewGroup", "actRenameGroup", "actDeleteGroup"})
    groups->addAction(tree.Action(QLatin1String(name)));
  // Opening it shows every item; the pop-up menu hides what its node lacks.
  connect(operations, &QMenu::aboutToShow, this, [operations, groups] {
    for (QAction* action : operations->actions()) action->setVisible(true);
    for (QAction* action : groups->actions()) action->setVisible(true);
  });
  // The new menu goes ahead of the main menu's current first item.
  main_menu->insertMenu(main_menu->actions().front(), operations);
}

void TContactsAttachment::LoggedIn(net::ui::TCorvaneClient& client) {
  // The group file depends on both the user folder and the login server.
  group_file_ = GroupFilePath(client.UserFolder(), client.Options().login.server);
  groups_.Load(group_file_);
  RebuildTree();
  FetchFriendList();
}

void TContactsAttachment::FetchFriendList() {
  auto* watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
    watcher->deleteLater();
    // The flag is set whatever FetchFriendList returned. It unlocks OpenOwnProfile.
    friend_list_loaded_ = true;
    RebuildTree();
    // With the friends known, the keep-alive punches holes towards them.
    if (client_) client_->Services().StartKeepAlive(net::KeepAliveMode::kLogin);
  });
  TContactList* contacts = contacts_.get();
  // The fetch runs on a pool thread through a raw pointer to the contact list. The finished
  // handler above runs on this object's thread.
  watcher->setFuture(QtConcurrent::run([contacts] { return contacts->FetchFriendList(); }));
}

void TContactsAttachment::FirstShown(net::ui::TCorvaneClient&) { contacts_->SetStartupComplete(true); }

void TContactsAttachment::SaveState(net::ui::TCorvaneClient&) {
  // Nothing is saved before LoggedIn has set the file path.
  if (!group_file_.empty()) groups_.Save(group_file_);
}

void TContactsAttachment::RebuildTree() {
  if (page_) page_->Tree().Rebuild();
}

void TContactsAttachment::OnFriendOnline(const FriendOnline& user) {
  if (!client_) return;
  // The sound plays even when the options or ShowsNick suppress the online notice below.
  app::PlayEventSound(client_->Sounds(), app::kSystem, client_->Options().user.play_sound,
                      client_->MainForm().StartupComplete());
  if (!client_->Options().user.show_friend_login || TTellMsgFrm::ShowsNick(Q(user.nick_name))) return;
  const std::string name = user.user_name;
  // The user name is captured by value, so clicking the notice later opens the chat with that
  // user.
  KeepWindow(TTellMsgFrm::ShowUserOnline(Q(user.nick_name), Q(name), [this, name] { OpenChatWith(name); }));
}

void TContactsAttachment::OpenChatWith(const std::string& user_name) {
  // A user who is in no group gets a notice instead of a chat.
  if (!groups_.FindGroupOfUser(user_name)) {
    app::ui::ShowNotice(QStringLiteral("找不到用户名为: ") + Q(user_name) + QStringLiteral(" 的好友!"));
    return;
  }
  if (hooks_.open_chat) hooks_.open_chat(user_name);
}

void TContactsAttachment::OnApprovalAsked(std::shared_ptr<TAUser> requester, const QString& text) {
  if (!client_) return;
  TFormValidateFri::Actions actions;
  // This uses the same group lookup as OpenChatWith: a requester already in a group counts as a
  // friend.
  actions.in_group = [this](const std::string& user) { return groups_.FindGroupOfUser(user) != nullptr; };
  TFriendRequests* requests = requests_.get();
  actions.approve = [requests](std::shared_ptr<TAUser> user, const std::string& reply) {
    return requests->Approve(std::move(user), reply);
  };
  actions.refuse = [requests](const TAUser& user, const std::string& reply) { requests->Refuse(user, reply); };
  actions.open_profile = [this](const std::string& user) { OpenProfile(user); };
  auto* window = new TFormValidateFri(std::move(requester), text, std::move(actions));
  KeepWindow(window);
  // The window is handed to the main form's queue, like chat windows from incoming messages,
  // rather than being shown here.
  client_->MainForm().ShowMessageWindowQueued(window);
  RebuildTree();
}

void TContactsAttachment::OnAddedMe(const std::string& user_name, const QString& notice) {
  RebuildTree();
  if (page_) {
    // Selects the friend's node when the rebuilt tree has one.
    if (QTreeWidgetItem* node = page_->Tree().UserItem(user_name)) page_->Tree().setCurrentItem(node);
  }
  app::ui::ShowNotice(notice);
  if (!client_) return;
  QTabWidget& pages = client_->MainForm().Pages();
  // Brings the friends tab forward so the selected node can be seen.
  if (QWidget* friends = pages.findChild<QWidget*>(QStringLiteral("friendsPage"))) pages.setCurrentWidget(friends);
}

TUserInfoForm::Actions TContactsAttachment::ProfileActions() {
  TUserInfoForm::Actions actions;
  TProfileClient* profiles = profiles_.get();
  actions.load = [profiles](const std::string& account, const std::string& password) {
    return profiles->Load(account, password);
  };
  actions.update = [profiles](const ProfileEdit& edit, const std::string& nick_at_opening) {
    return profiles->Update(edit, nick_at_opening);
  };
  // Reads the password from the client state at each call, so a later change is picked up.
  actions.own_password = [this] { return client_->State().Me().password; };
  actions.own_id_number = [profiles] { return profiles->OwnIdNumber(); };
  actions.updated = [this](const std::string& new_password, bool nick_changed) {
    // A password saved for the next login follows the change; none is saved
    // when the user chose not to keep one.
    if (!new_password.empty() && !client_->Options().login.password.empty())
      client_->Options().login.password = new_password;
    // Read after the update, so the main form shows the current account and nick name.
    const net::OwnUser me = client_->State().Me();
    client_->MainForm().SetOwnIdentity(Q(me.account), Q(me.nickname));
    if (nick_changed) client_->Services().StartProfileBroadcast();
  };
  actions.loaded = [this](const std::string& account, bool status_changed) {
    if (!page_) return;
    page_->Tree().RefreshUser(account);
    if (!status_changed) return;
    std::string group_name;
    {
      // The lock is held only to find the group and copy its name; RefreshGroup runs unlocked. The
      // name stays empty when the account is in no group.
      Guard guard(groups_.Lock());
      if (const TAGroup* group = groups_.FindGroupOfUser(account)) group_name = group->GroupName;
    }
    page_->Tree().RefreshGroup(group_name);
  };
  actions.open_site = [this](const QString& address) {
    // Prefers the client's open_text hook and falls back to the system shell.
    if (client_->Hooks().open_text) {
      client_->Hooks().open_text(address);
    } else {
      platform::ShellOpen(address.toStdString());
    }
  };
  QString domain = net::ui::DomainSuffix();
  // For example, ".site.net" becomes "site.net"; a suffix without a leading dot is kept as it is.
  if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
  actions.site_domain = domain;
  return actions;
}

void TContactsAttachment::OpenProfile(const std::string& account) {
  if (!client_) return;
  // Another user's profile opens with an empty password; OpenOwnProfile passes the user's own
  // password.
  KeepWindow(TUserInfoForm::OpenProfile(ProfileActions(), client_->Dialogs(), account, std::string()));
}

void TContactsAttachment::OpenOwnProfile() {
  // Ignored until the friend list has finished loading.
  if (!client_ || !friend_list_loaded_) return;
  const net::OwnUser me = client_->State().Me();
  KeepWindow(TUserInfoForm::OpenProfile(ProfileActions(), client_->Dialogs(), me.account, me.password));
}

void TContactsAttachment::OpenFindContact(const QString& account) {
  if (!client_) return;
  TAddUserForm::Actions actions;
  TFriendRequests* requests = requests_.get();
  actions.search = [requests](const std::string& wanted) { return requests->Search(wanted); };
  actions.add = [requests](const TRetrARecord& row, const std::string& text) { return requests->Add(row, text); };
  actions.in_group = [this](const std::string& user) { return groups_.FindGroupOfUser(user) != nullptr; };
  actions.open_profile = [this](const std::string& user) { OpenProfile(user); };
  KeepWindow(TAddUserForm::Open(std::move(actions), client_->Dialogs(), account));
}

void TContactsAttachment::KeepWindow(QWidget* window) {
  // Entries for windows already freed are dropped first, so the list holds only live windows, each
  // at most once.
  windows_.removeIf([](const QPointer<QWidget>& held) { return held.isNull(); });
  if (!windows_.contains(window)) windows_.append(window);
}

}  // namespace corvane::contacts::ui
