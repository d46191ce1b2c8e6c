/*
 * Derives from a pair of address-translation types the friend's Direct flag and whether to ask for
 * a hole punch; OpenSide and RestrictingSide split the types both functions test.
 */
#include "contacts/reachability.h"

namespace corvane::contacts {
namespace {

bool OpenSide(int type) { return type == 0 || type == 1; }
bool RestrictingSide(int type) { return type >= 2 && type <= 4; }

}  // namespace

int RefreshedDirect(int own_type, int friend_type, int current_direct) {
  if (OpenSide(own_type)) return friend_type == 3 || friend_type == 4 ? current_direct : 1;
  if (RestrictingSide(own_type)) return friend_type > 1 ? 0 : 1;
  return current_direct;
}

bool NeedsHolePunch(int own_type, int friend_type) {
  return RestrictingSide(own_type) && OpenSide(friend_type);
}

}  // namespace corvane::contacts
