#pragma once
// Which address-translation type a login reports (tag 125) and whether it asks
// the server to check it (tag 194). Pure: the caller reads the stored type and
// the random number and stores the type back when told to.

namespace corvane::net {

struct NatTypeChoice {
  int type = 0;        // 0..4, reported in tag 125
  bool check = false;  // tag 194 "1": the server re-checks the type
  bool store = false;  // no type was stored: save `type` as the stored one
};

// stored_type: the last stored type, -1 when none (a stored 2 already reads as 3).
// random_0_19: a random number 0..19; the value 10 forces a check (one login in
// twenty). Without a stored type the check is on and the type is 3 behind a
// private local address, 0 otherwise. A stored type that contradicts the local
// address (0 or 4 behind a private one, 1..3 on a public one) is replaced by 3
// or 0 and checked; any other stored type is kept.
NatTypeChoice ChooseNatType(int stored_type, bool private_local_address, bool auto_check_nat,
                            int random_0_19);

}  // namespace corvane::net
