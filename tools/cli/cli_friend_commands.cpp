/*
 * Implements the friends, find, add, accept and remove commands around FriendSession, which owns
 * the client, the groups, the contact list and the friend requests of one run. Each command checks
 * its words, calls Start to log in and fetch the friend list, makes one request and returns. The
 * session's destructor then sends the offline status on every return path after the session was
 * built.
 */
#include "cli_friend_commands.h"

#include <iostream>
#include <memory>

#include "app/status_names.h"
#include "app/text_format.h"
#include "cli_client.h"
#include "contacts/all_groups.h"
#include "contacts/contact_list.h"
#include "contacts/friend_requests.h"
#include "contacts/retr_record.h"

namespace corvane::cli {
namespace {

// One logged-in run with the friend list loaded.
class FriendSession {
 public:
  // groups_ is declared before contacts_ and requests_, so it is built before they receive a
  // reference to it.
  explicit FriendSession(const CliArgs& args)
      : client_(args),
        contacts_(groups_, client_.Dm(), client_.State(), {}),
        requests_(groups_, contacts_, client_.Dm(), client_.State(), {}) {}
  ~FriendSession() {
    // Same test as GoOffline: nothing is sent when not logged in or when the account logged in
    // elsewhere.
    if (client_.Dm().Session().LoggedIn() && !client_.Dm().Session().DuplicateLogin())
      client_.Login().SendStatus(0, true);
  }

  // Logs in and fetches the list; the exit code of a failure, else kExitOk.
  int Start() {
    if (const int code = client_.LogInOrExplain(); code != kExitOk) return code;
    if (!contacts_.FetchFriendList())
      return Fail(kExitNetwork, "the server did not send the friend list");
    return kExitOk;
  }

  contacts::TAllGroups& Groups() { return groups_; }
  contacts::TContactList& Contacts() { return contacts_; }
  contacts::TFriendRequests& Requests() { return requests_; }

 private:
  CliClient client_;
  contacts::TAllGroups groups_;
  contacts::TContactList contacts_;
  contacts::TFriendRequests requests_;
};

// CheckSearchAccount returns a problem for a bad account, so a false result means the text is
// usable.
bool IsAccount(const std::string& text) { return !contacts::CheckSearchAccount(text); }

}  // namespace

int RunFriends(const CliArgs& args) {
  if (!args.words.empty() || !args.options.empty())
    return Fail(kExitUsage, "friends takes no arguments");
  FriendSession session(args);
  if (const int code = session.Start(); code != kExitOk) return code;
  // The groups lock is held for the whole listing, so the list cannot change while it is printed.
  std::lock_guard lock(session.Groups().Lock());
  for (const auto& group : session.Groups().Groups())
    for (const auto& user : group->Users)
      std::cout << app::TerminalSafe(user->UserName) << "\t" << app::TerminalSafe(user->NickName) << "\t"
                << app::StatusDisplayText(user->Status) << "\n";
  std::cout.flush();
  return kExitOk;
}

int RunFind(const CliArgs& args) {
  if (args.words.size() > 1 || !args.options.empty())
    return Fail(kExitUsage, "find takes at most one account");
  // Without an account the search runs with none and exits 0 whenever the server answers; only a
  // named account with no rows is a refusal.
  const std::string account = args.words.empty() ? std::string() : args.words[0];
  if (!account.empty() && !IsAccount(account))
    return Fail(kExitUsage, "the account must be a positive number");
  FriendSession session(args);
  if (const int code = session.Start(); code != kExitOk) return code;
  const auto page = session.Requests().Search(account);
  if (!page) return Fail(kExitNetwork, "no answer to the search");
  for (const contacts::TRetrARecord& row : page->Rows())
    std::cout << app::TerminalSafe(row.user_name) << "\t" << app::TerminalSafe(row.nick_name) << "\t"
              << app::TerminalSafe(row.province) << "\t"
              << app::NatTypeLabel(row.nat_type) << "\t" << app::StatusDisplayText(row.status)
              << "\n";
  std::cout.flush();
  return page->Rows().empty() && !account.empty() ? Fail(kExitRefused, "no such account")
                                                  : kExitOk;
}

int RunAdd(const CliArgs& args) {
  if (args.words.empty() || args.words.size() > 2 || !args.options.empty() ||
      !IsAccount(args.words[0]))
    return Fail(kExitUsage, "add needs an account and may take a text");
  FriendSession session(args);
  if (const int code = session.Start(); code != kExitOk) return code;
  const auto page = session.Requests().Search(args.words[0]);
  if (!page) return Fail(kExitNetwork, "no answer to the search");
  if (page->Rows().empty()) return Fail(kExitRefused, "no such account");
  // The first row of the search result is the user asked for; the optional second word is the
  // request text.
  const contacts::AddOutcome outcome =
      session.Requests().Add(page->Rows()[0], args.words.size() > 1 ? args.words[1] : "");
  std::cout << args.words[0] << contacts::AddOutcomeText(outcome) << std::endl;
  if (outcome == contacts::AddOutcome::kAlreadyFriend)
    return Fail(kExitRefused, "already in the friend list");
  // Only an existing friendship or a refusal gives kExitRefused; every other outcome gives
  // kExitOk.
  return outcome == contacts::AddOutcome::kRefused ? kExitRefused : kExitOk;
}

int RunAccept(const CliArgs& args) {
  if (args.words.empty() || args.words.size() > 2 || !args.options.empty() ||
      !IsAccount(args.words[0]))
    return Fail(kExitUsage, "accept needs an account and may take a text");
  FriendSession session(args);
  if (const int code = session.Start(); code != kExitOk) return code;
  // The requester is built from the account alone, with an empty nick name, and marked as reached
  // through the server.
  auto requester = std::make_shared<contacts::TAUser>(args.words[0], "");
  requester->ViaServer = true;
  if (!session.Requests().Approve(requester, args.words.size() > 1 ? args.words[1] : ""))
    return Fail(kExitRefused, "no request from " + args.words[0] + " was accepted");
  std::cout << "accepted " << args.words[0] << std::endl;
  return kExitOk;
}

int RunRemove(const CliArgs& args) {
  if (args.words.size() != 1 || !args.options.empty() || !IsAccount(args.words[0]))
    return Fail(kExitUsage, "remove needs one account");
  FriendSession session(args);
  if (const int code = session.Start(); code != kExitOk) return code;
  if (!session.Contacts().DeleteFriend(args.words[0]))
    return Fail(kExitRefused, "the server did not remove " + args.words[0]);
  std::cout << "removed " << args.words[0] << std::endl;
  return kExitOk;
}

}  // namespace corvane::cli
