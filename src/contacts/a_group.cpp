/*
 * Keeps a group's users in a vector of owning pointers, with lookup by name, add-if-absent, and
 * unlink-and-return; adding never creates a second user of the same name.
 */
#include "contacts/a_group.h"

#include <algorithm>

namespace corvane::contacts {

TAUser* TAGroup::FindUser(std::string_view user_name) const {
  // The search runs from the back, so if a name were held twice, the last copy is the one found.
  for (auto it = Users.rbegin(); it != Users.rend(); ++it)
    if ((*it)->UserName == user_name) return it->get();
  return nullptr;
}

TAUser& TAGroup::AddUser(const std::string& user_name, const std::string& nick_name) {
  if (TAUser* present = FindUser(user_name)) return *present;
  Users.push_back(std::make_unique<TAUser>(user_name, nick_name));
  return *Users.back();
}

TAUser& TAGroup::AddUserObject(std::unique_ptr<TAUser> user) {
  // When the name is present, the passed record goes out of scope here and is freed.
  if (TAUser* present = FindUser(user->UserName)) return *present;
  Users.push_back(std::move(user));
  return *Users.back();
}

std::unique_ptr<TAUser> TAGroup::RemoveUser(std::string_view user_name) {
  const auto it = std::find_if(Users.begin(), Users.end(),
                               [&](const auto& user) { return user->UserName == user_name; });
  if (it == Users.end()) return nullptr;
  std::unique_ptr<TAUser> user = std::move(*it);
  Users.erase(it);
  return user;
}

}  // namespace corvane::contacts
