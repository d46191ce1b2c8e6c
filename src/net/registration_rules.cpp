/*
 * Pure checks for the registration wizard and the recovery form. Each check returns the first
 * problem found in a fixed order, so the caller shows one message at a time. Nothing here sends a
 * request or writes the file.
 */
#include "net/registration_rules.h"

#include "app/text_list.h"

#include "net/domain_name.h"

namespace corvane::net {
namespace {

// True when the first or last byte is a space or a control byte. An empty text never counts.
bool HasOuterSpace(const std::string& text) {
  return !text.empty() && (static_cast<unsigned char>(text.front()) <= ' ' ||
                           static_cast<unsigned char>(text.back()) <= ' ');
}

}  // namespace

FirstPageProblem CheckFirstPage(const std::string& domain_name) {
  // An empty name is checked before validity because it leads to a question rather than an error.
  if (domain_name.empty()) return FirstPageProblem::kAskDomain;
  if (!IsValidDomainName(domain_name)) return FirstPageProblem::kBadDomain;
  return FirstPageProblem::kNone;
}

SecurityPageProblem CheckSecurityPage(const std::string& password, const std::string& confirmation,
                                      const std::string& typed_code,
                                      const std::string& expected_code, const std::string& answer,
                                      const std::string& id_card) {
  // Emptiness, a mismatch and spaces at either end all give the same kPassword.
  if (password.empty() || password != confirmation || HasOuterSpace(password))
    return SecurityPageProblem::kPassword;
  // The comparison is exact text: extra spaces or leading zeros the expected text lacks make the
  // code fail.
  if (typed_code != expected_code) return SecurityPageProblem::kCode;
  if (answer.empty()) return SecurityPageProblem::kEmptyAnswer;
  if (id_card.empty()) return SecurityPageProblem::kEmptyIdCard;
  return SecurityPageProblem::kNone;
}

RegistrationLimit CheckRegistrationLimit(const RegistrationHistory& history, const std::tm& now) {
  // Without the file there is no history, so no limit applies.
  if (!history.file_exists) return RegistrationLimit::kNone;
  if (history.last_time == MinuteText(now)) return RegistrationLimit::kSameMinute;
  // A count from another day is ignored. Today, a count of 4 still lets the next registration
  // through; a count of 5 or more refuses it.
  if (history.count_day == DayText(now) && history.count > 4)
    return RegistrationLimit::kTooManyToday;
  return RegistrationLimit::kNone;
}

RecoveryProblem CheckRecoveryForm(const std::string& account, const std::string& answer,
                                  const std::string& new_password,
                                  const std::string& confirmation) {
  if (account.empty()) return RecoveryProblem::kNoAccount;
  if (answer.empty()) return RecoveryProblem::kNoAnswer;
  // Both sides are trimmed before comparing. An all-space password therefore becomes empty and is
  // refused.
  const std::string password = app::Trimmed(new_password);
  if (password.empty() || password != app::Trimmed(confirmation)) return RecoveryProblem::kBadPassword;
  return RecoveryProblem::kNone;
}

}  // namespace corvane::net
