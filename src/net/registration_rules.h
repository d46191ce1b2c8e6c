#pragma once
// The registration wizard's checks, in the order the wizard applies them, as
// pure functions: each tells which message applies (texts in account_texts.h)
// and sends nothing.

#include <ctime>
#include <string>

#include "net/machine_registration_file.h"

namespace corvane::net {


enum class FirstPageProblem {
  kNone,
  kAskDomain,  // empty name: ask whether to register one now (kAskDomain)
  kBadDomain,  // kBadDomainHead + name + kBadDomainTail
};
FirstPageProblem CheckFirstPage(const std::string& domain_name);

enum class SecurityPageProblem {
  kNone,
  kPassword,    // kBadPassword: differs from the confirmation, empty, or spaces at an end
  kCode,        // kBadCode: typed code differs from the received one
  kEmptyAnswer, // kEmptyAnswer
  kEmptyIdCard, // kEmptyIdCard
};
// expected_code: the decimal text of the received verification code.
SecurityPageProblem CheckSecurityPage(const std::string& password, const std::string& confirmation,
                                      const std::string& typed_code,
                                      const std::string& expected_code, const std::string& answer,
                                      const std::string& id_card);

enum class RegistrationLimit {
  kNone,
  kSameMinute,    // kSameMinute: the last registration was in this minute
  kTooManyToday,  // kTooManyToday: more than 4 accounts today
};
// Applies only when the machine registration file exists.
RegistrationLimit CheckRegistrationLimit(const RegistrationHistory& history, const std::tm& now);

enum class RecoveryProblem {
  kNone,
  kNoAccount,    // kRecoveryNoAccount
  kNoAnswer,     // kRecoveryNoAnswer
  kBadPassword,  // kRecoveryBadPassword: trimmed new password empty or unequal
};
RecoveryProblem CheckRecoveryForm(const std::string& account, const std::string& answer,
                                  const std::string& new_password,
                                  const std::string& confirmation);

}  // namespace corvane::net
