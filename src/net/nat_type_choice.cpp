/*
 * Picks the reported NAT type and the check and store flags from the stored type and the local
 * address, with no side effects.
 */
#include "net/nat_type_choice.h"

namespace corvane::net {

NatTypeChoice ChooseNatType(int stored_type, bool private_local_address, bool auto_check_nat,
                            int random_0_19) {
  NatTypeChoice choice;
  if (stored_type < 0) {
    choice.check = true;
    choice.store = true;
    // For example, with no stored type behind a private address the type is 3 and check and store
    // are both on. With a stored 4 behind a private address the type is also 3 with check on, but
    // store stays off.
    choice.type = private_local_address ? 3 : 0;
  } else if (private_local_address && (stored_type == 0 || stored_type == 4)) {
    choice.check = true;
    choice.type = 3;
  } else if (!private_local_address && stored_type >= 1 && stored_type <= 3) {
    choice.check = true;
    choice.type = 0;
  } else {
    choice.type = stored_type;
  }
  // One login in twenty re-checks the type whatever was stored.
  if (auto_check_nat || random_0_19 == 10) choice.check = true;
  return choice;
}

}  // namespace corvane::net
