#pragma once
// TProfileClient: loading a user's profile (code 3), updating the own one
// (code 5) and telling the online friends about a new nick name (code 25),
// without windows. The own record's identity-card number lives here: the load
// of the own profile fills it in.
//
// Threads: Load and Update wait for the server (about 4.75 s at most) and are
// never called on the UI thread; PushNickName runs on a background thread and
// stops early when asked. All of them may run at the same time.

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "contacts/all_groups.h"
#include "contacts/profile_edit.h"
#include "contacts/user_profile.h"
#include "net/client_command_dm.h"
#include "net/login_state.h"

namespace corvane::contacts {

struct LoadedProfile {
  UserProfile profile;
  bool own = false;
  std::int64_t picture = 0;  // PictureValue for this profile
  bool status_changed = false;  // a friend's status changed: refill its group's node
};

enum class UpdateResult { kRefused, kNoReply, kAccepted };

class TProfileClient {
 public:
  // Every referenced object must outlive this one.
  TProfileClient(TAllGroups& groups, net::TClientCommandDM& dm, net::LoginState& state);

  // Loads `account`'s profile; password non-empty for the own profile. The
  // own record (or the friend's record) takes the loaded nick name,
  // addresses, profile number and status. None without an OK reply.
  std::optional<LoadedProfile> Load(const std::string& account, const std::string& password);

  // Checks the edit (a refusal sends nothing), then sends the update. On an
  // accepted update the own password (when changed) and nick name follow it;
  // nick_changed reports whether the nick name differs from `nick_at_opening`.
  struct Outcome {
    std::optional<ProfileRefusal> refusal;
    bool accepted = false;
    bool nick_changed = false;
  };
  Outcome Update(const ProfileEdit& edit, const std::string& nick_at_opening);

  // Code 25 straight to every online friend, without waiting.
  void PushNickName(std::stop_token stop);

  std::string OwnIdNumber() const;

 private:
  TAllGroups& groups_;
  net::TClientCommandDM& dm_;
  net::LoginState& state_;
  mutable std::mutex id_lock_;
  std::string own_id_number_;
  std::mutex update_lock_;  // one update at a time
};

}  // namespace corvane::contacts
