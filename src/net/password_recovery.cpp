/*
 * Builds the security-question reset record, sends it as one request and maps the reply: an empty
 * field list means no reply; otherwise the status in the first field decides between kOk and
 * kRefused.
 */
#include "net/password_recovery.h"

#include "app/text_list.h"
#include "net/registration_rules.h"
#include "net/wire_text.h"

namespace corvane::net {

RecoveryOutcome RecoverPassword(TClientCommandDM& dm, const std::string& account, int question,
                                const std::string& answer, const std::string& new_password) {
  // The new password is trimmed here just as CheckRecoveryForm trims it, so the value that was
  // checked is the value sent. The answer goes out untrimmed.
  const Bytes record = RecordBuilder(kRecoverPasswordCode)
                           .Add(51, account)
                           .AddNumber(100, question)
                           .Add(113, ToWireText(answer))
                           .Add(52, ToWireText(app::Trimmed(new_password)))
                           .Take();
  const FieldList reply = dm.ServerRequestList(record, true, true);
  if (reply.empty()) return RecoveryOutcome::kNoReply;
  return IsReplyOk(reply.front()) ? RecoveryOutcome::kOk : RecoveryOutcome::kRefused;
}

}  // namespace corvane::net
