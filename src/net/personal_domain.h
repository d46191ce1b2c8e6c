#pragma once
// Checking and registering a personal domain (command 34: 59 "1" check / "0"
// register, 197 the lower-cased name, 51 own account), enciphered, to the main
// server with retries. The machine may register at most 10 domains; the count
// lives in the machine registration file. Blocking (up to about 19 s).

#include <string>

#include "net/client_command_dm.h"
#include "net/machine_registration_file.h"

namespace corvane::net {

inline constexpr std::int32_t kDomainCode = 34;

enum class DomainOutcome {
  kTooMany,     // this machine registered 10 domains (kTooManyDomains)
  kInvalid,     // IsValidDomainName refused it (kBadDomainHead + name + kBadDomainTail)
  kFree,        // check: nobody has it
  kTaken,       // check: registered already; register: refused
  kRegistered,  // register: it is now ours (the machine's count went up)
  kNoReply,     // no answer (kDomainNoReply)
};

DomainOutcome CheckDomainFree(TClientCommandDM& dm, const std::string& name,
                              const std::string& own_account,
                              const TMachineRegistrationFile& machine_file);
// Whether somebody holds the name (kTaken), nobody does (kFree), the name is
// not valid (kInvalid) or the server did not answer (kNoReply). Unlike
// CheckDomainFree it does not look at this machine's registration count: it
// serves visiting a name, not registering one.
DomainOutcome LookUpDomain(TClientCommandDM& dm, const std::string& name, const std::string& own_account);
DomainOutcome RegisterDomain(TClientCommandDM& dm, const std::string& name,
                             const std::string& own_account,
                             TMachineRegistrationFile& machine_file);

}  // namespace corvane::net
