#pragma once
// Whether a friend can be reached straight at its address or only through the
// message server, from the pair (own address-translation type, the friend's
// type). Types: 0 open, 1 full cone, 2 restricted, 3 port restricted,
// 4 symmetric; anything else is unknown.

namespace corvane::contacts {

// The friend's new Direct flag (0 or 1) given its current one: an open or
// full-cone own side reaches everyone but port-restricted and symmetric
// friends (those keep their flag: a hole punch may have opened them); a
// restricting own side reaches only open and full-cone friends; an unknown
// own type changes nothing.
int RefreshedDirect(int own_type, int friend_type, int current_direct);

// True when the own side should ask the friend for a hole punch: the own side
// restricts and the friend is open or full cone.
bool NeedsHolePunch(int own_type, int friend_type);

}  // namespace corvane::contacts
