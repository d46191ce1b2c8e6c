#pragma once
// Setting a new password with the security question (command 27: 51 account,
// 100 question index, 113 answer, 52 the new password trimmed), enciphered,
// one waiting request to the main server. Check the form first with
// CheckRecoveryForm (registration_rules.h). Blocking (about 4.75 s).

#include <string>

#include "net/client_command_dm.h"

namespace corvane::net {

inline constexpr std::int32_t kRecoverPasswordCode = 27;

enum class RecoveryOutcome {
  kOk,       // kRecoveryOk
  kRefused,  // wrong question or answer (kRecoveryRefused)
  kNoReply,  // kRecoveryNoReply
};

RecoveryOutcome RecoverPassword(TClientCommandDM& dm, const std::string& account, int question,
                                const std::string& answer, const std::string& new_password);

}  // namespace corvane::net
