#pragma once
// TContactsAttachment: the contact list inside the running client. It owns the
// groups, the contact-list engines (TContactList, TFriendRequests,
// TProfileClient) and the friend page, and joins them to the client: command
// handlers and the dispatcher's peer checks when the client opens, the group
// file at login and at shutdown, the friend-list fetch after login, the
// keep-alive's hole punches, and the main window's contact actions.
//
// Threads: the engines report on transport workers and service threads; each
// report is only queued onto this object's thread (the UI thread), where the
// tree and the windows change. Requests that wait run through QtConcurrent.
// Other parts (chat, transfers) fill Hooks() after attaching.

#include <QObject>
#include <QList>
#include <QPointer>
#include <filesystem>
#include <memory>

#include "contacts/all_groups.h"
#include "contacts/contact_list.h"
#include "contacts/friend_requests.h"
#include "contacts/profile_client.h"
#include "contacts/ui/friend_page.h"
#include "contacts/ui/friend_tree_hooks.h"
#include "contacts/ui/user_info_form.h"
#include "net/ui/client_attachment.h"

namespace corvane::contacts::ui {

class TContactsAttachment final : public QObject, public net::ui::ClientAttachment {
  Q_OBJECT

 public:
  TContactsAttachment();
  ~TContactsAttachment() override;

  // What the chat and transfer parts fill in; read at the moment of use.
  FriendTreeHooks& Hooks() { return hooks_; }
  TAllGroups& Groups() { return groups_; }
  // After Opened.
  TContactList& Contacts() { return *contacts_; }
  TFriendRequests& Requests() { return *requests_; }
  TProfileClient& Profiles() { return *profiles_; }
  TFriendPage* Page() const { return page_; }
  bool FriendListLoaded() const { return friend_list_loaded_; }

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void LoggedIn(net::ui::TCorvaneClient& client) override;
  void FirstShown(net::ui::TCorvaneClient& client) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  // The windows this part opens.
  void OpenChatWith(const std::string& user_name);  // a friend-online pop-up's click
  void OpenProfile(const std::string& account);      // someone's profile
  void OpenOwnProfile();                              // "个人设置(&S)"
  void OpenFindContact(const QString& account = {});  // "查找联系人(&A)"

 private:
  ContactEvents QueuedContactEvents();
  RequestEvents QueuedRequestEvents();
  // Runs `call` on this object's thread later; dropped once this is gone.
  template <typename Call>
  void Queue(Call call);
  void OnFriendOnline(const FriendOnline& user);
  void OnApprovalAsked(std::shared_ptr<TAUser> requester, const QString& text);
  void OnAddedMe(const std::string& user_name, const QString& notice);
  void RebuildTree();
  void AddOperationsMenu(QWidget& main);
  // A window this part opened; freed with the attachment when still open.
  void KeepWindow(QWidget* window);
  TUserInfoForm::Actions ProfileActions();
  void FetchFriendList();

  net::ui::TCorvaneClient* client_ = nullptr;
  TAllGroups groups_;
  FriendTreeHooks hooks_;
  std::unique_ptr<TContactList> contacts_;
  std::unique_ptr<TFriendRequests> requests_;
  std::unique_ptr<TProfileClient> profiles_;
  QPointer<TFriendPage> page_;
  QList<QPointer<QWidget>> windows_;
  std::filesystem::path group_file_;
  bool friend_list_loaded_ = false;
};

}  // namespace corvane::contacts::ui
