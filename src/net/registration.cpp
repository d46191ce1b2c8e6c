/*
 * Fetches verification codes and registers accounts. The form becomes one record, and the reply
 * field list is joined back into a single record and parsed into an outcome. Only a kOk outcome
 * updates the machine registration file. FetchVerificationCode repeats its request until a usable
 * code arrives or the attempts run out.
 */
#include "net/registration.h"

#include "net/domain_name.h"
#include "net/wire_text.h"

namespace corvane::net {

int FetchVerificationCode(TClientCommandDM& dm, int attempts) {
  const Bytes record = RecordBuilder(kVerificationCode).Take();
  // When attempts is zero or less, or the session is already terminating, nothing is sent and the
  // result is 0.
  for (int attempt = 0; attempt < attempts && !dm.Session().Terminating(); ++attempt) {
    const FieldList reply = dm.ServerRequestList(record, true, true);
    Bytes value;
    // A missing tag 188, or a value shorter than 4 bytes, only uses up an attempt.
    if (!FindField(reply, 188, value) || value.size() < 4) continue;
    const std::int32_t code = BytesToInt4(value);
    // Codes outside 1..999999 are also treated as a failed attempt, which keeps 0 free to mean "no
    // code".
    if (code >= 1 && code <= 999999) return code;
  }
  return 0;
}

Bytes BuildRegisterCommand(const RegistrationForm& f, bool send_domain, bool edition) {
  RecordBuilder r(kRegisterCode);
  r.Add(79, "1")
      .Add(98, "0")
      .Add(99, ToWireText(f.nickname))
      .Add(102, ToWireText(f.email))
      .Add(103, ToWireText(f.country))
      .Add(104, ToWireText(f.age))
      .Add(105, ToWireText(f.sex))
      .Add(101, ToWireText(f.province))
      .Add(106, ToWireText(f.city))
      .Add(107, ToWireText(f.full_name))
      .Add(108, ToWireText(f.mobile))
      .Add(110, ToWireText(f.address))
      .Add(111, ToWireText(f.description))
      .Add(52, ToWireText(f.password))
      .AddNumber(112, f.add_policy)
      .AddNumber(100, f.question)
      .Add(113, ToWireText(f.answer))
      .Add(109, ToWireText(f.id_card))
      .Add(188, ToWireText(f.typed_code));
  // The builder does not validate the domain itself; it trusts send_domain, which RegisterAccount
  // decides.
  if (send_domain) r.Add(197, NormalDomainName(f.domain));
  if (edition) r.Add(206, "1");
  return r.Take();
}

RegisterOutcome ParseRegisterReply(std::string_view reply) {
  RegisterOutcome outcome;
  // Any reply shorter than 4 bytes, including an empty one, counts as no answer.
  if (reply.size() < 4) {
    outcome.status = RegisterStatus::kNoReply;
    return outcome;
  }
  const TSocketTransmitParams r({}, reply);
  if (r.Code() != kReplyOk) {
    // Any other refusal keeps the default status kFailed.
    if (r.Text(188) == "Err") outcome.status = RegisterStatus::kCodeError;
    return outcome;
  }
  outcome.account = r.Text(130);
  // An OK reply without a number registered nothing we could log in with.
  if (outcome.account.empty()) return outcome;
  outcome.status = RegisterStatus::kOk;
  const Bytes domain = r.Text(197);
  // Tag 197 "1" gives kRegistered and "0" gives kTaken. Any other text, or a missing tag, gives
  // kNone.
  outcome.domain = domain == "1"   ? DomainResult::kRegistered
                   : domain == "0" ? DomainResult::kTaken
                                   : DomainResult::kNone;
  return outcome;
}

RegisterOutcome RegisterAccount(TClientCommandDM& dm, const RegistrationForm& form, bool edition,
                                TMachineRegistrationFile& machine_file, const std::tm& now) {
  // An invalid name, or a machine with no room left, only drops tag 197. The account registration
  // goes ahead without the domain.
  const bool send_domain = IsValidDomainName(form.domain) && machine_file.CanRegisterDomain();
  const FieldList list = dm.ServerRequestList(BuildRegisterCommand(form, send_domain, edition),
                                              true, true);
  // Back to one record: status bytes, then the fields.
  Bytes reply;
  if (!list.empty()) {
    reply = list.front();
    // Each later field gets its length prefix back, so ParseRegisterReply reads one record. An
    // empty list leaves reply empty, which parses as kNoReply.
    for (std::size_t i = 1; i < list.size(); ++i) reply += LengthPrefix(list[i]);
  }
  const RegisterOutcome outcome = ParseRegisterReply(reply);
  if (outcome.status == RegisterStatus::kOk) {
    if (outcome.domain == DomainResult::kRegistered) machine_file.IncrementDomainCount();
    // The registration time is recorded whether or not a domain came with it.
    machine_file.RecordRegistration(now);
  }
  return outcome;
}

}  // namespace corvane::net
