/*
 * Checks and registers personal domains with one record builder whose two uses differ only in tag
 * 59. Both paths validate the name before anything is sent, and only a registration the server
 * accepted raises the machine's domain count. CheckDomainFree is LookUpDomain with the per-machine
 * limit checked first.
 */
#include "net/personal_domain.h"

#include "net/domain_name.h"

namespace corvane::net {
namespace {

// check true puts "1" in tag 59 and false puts "0". The name always passes through
// NormalDomainName, so check and register send the same spelling.
Bytes DomainCommand(bool check, const std::string& name, const std::string& own_account) {
  return RecordBuilder(kDomainCode)
      .Add(59, check ? "1" : "0")
      .Add(197, NormalDomainName(name))
      .Add(51, own_account)
      .Take();
}

}  // namespace

DomainOutcome CheckDomainFree(TClientCommandDM& dm, const std::string& name,
                              const std::string& own_account,
                              const TMachineRegistrationFile& machine_file) {
  // The limit is tested before the name, so a machine at its limit gets kTooMany even for an
  // invalid name.
  if (!machine_file.CanRegisterDomain()) return DomainOutcome::kTooMany;
  return LookUpDomain(dm, name, own_account);
}

DomainOutcome LookUpDomain(TClientCommandDM& dm, const std::string& name, const std::string& own_account) {
  if (!IsValidDomainName(name)) return DomainOutcome::kInvalid;
  const Bytes reply = dm.ServerRequest(DomainCommand(true, name, own_account), true);
  if (reply.empty()) return DomainOutcome::kNoReply;
  // An OK reply means somebody holds the name.
  return IsReplyOk(reply) ? DomainOutcome::kTaken : DomainOutcome::kFree;
}

DomainOutcome RegisterDomain(TClientCommandDM& dm, const std::string& name,
                             const std::string& own_account,
                             TMachineRegistrationFile& machine_file) {
  if (!machine_file.CanRegisterDomain()) return DomainOutcome::kTooMany;
  if (!IsValidDomainName(name)) return DomainOutcome::kInvalid;
  const Bytes reply = dm.ServerRequest(DomainCommand(false, name, own_account), true);
  if (reply.empty()) return DomainOutcome::kNoReply;
  // For the register command, any non-OK reply is reported as kTaken.
  if (!IsReplyOk(reply)) return DomainOutcome::kTaken;
  // The count rises only after an OK reply, so refusals and lost replies leave the machine file
  // unchanged.
  machine_file.IncrementDomainCount();
  return DomainOutcome::kRegistered;
}

}  // namespace corvane::net
