#pragma once
// Registering a new account (command 4) and fetching the verification code
// (command 21). Blocking: each waits for the main server (about 4.75 s per
// attempt); never call them on the UI thread.

#include <ctime>
#include <string>

#include "net/client_command_dm.h"
#include "net/machine_registration_file.h"

namespace corvane::net {

inline constexpr std::int32_t kRegisterCode = 4;
inline constexpr std::int32_t kVerificationCode = 21;

// Fetches a verification code: up to `attempts` waiting requests (enciphered),
// tag 188 read as a raw 4-byte integer; the first value 1..999999, else 0.
int FetchVerificationCode(TClientCommandDM& dm, int attempts = 3);

struct RegistrationForm {
  std::string nickname;      // 99
  std::string email;         // 102
  std::string country;       // 103
  std::string age;           // 104
  std::string sex;           // 105
  std::string province;      // 101
  std::string city;          // 106
  std::string full_name;     // 107
  std::string mobile;        // 108
  std::string address;       // 110
  std::string description;   // 111
  std::string password;      // 52, plain
  int add_policy = 1;        // 112
  int question = 0;          // 100
  std::string answer;        // 113
  std::string id_card;       // 109
  std::string typed_code;    // 188, as typed
  std::string domain;        // 197 when valid and the machine may register one more
};

// 79 "1", 98 "0", 99, 102, 103, 104, 105, 101, 106, 107, 108, 110, 111, 52, 112,
// 100, 113, 109, 188, [197 lower-cased], [206 "1"]. send_domain decides 197.
Bytes BuildRegisterCommand(const RegistrationForm& form, bool send_domain, bool edition);

enum class RegisterStatus {
  kOk,
  kCodeError,  // tag 188 "Err": the verification code was wrong (kRegisterCodeError)
  kFailed,     // refused otherwise (kRegisterFailed)
  kNoReply,    // no answer (also kRegisterFailed)
};
enum class DomainResult { kNone, kRegistered, kTaken };

struct RegisterOutcome {
  RegisterStatus status = RegisterStatus::kFailed;
  std::string account;  // 130, on kOk
  DomainResult domain = DomainResult::kNone;
};

// Reads a register reply (empty: no answer).
RegisterOutcome ParseRegisterReply(std::string_view reply);

// The whole request: decides tag 197 (valid name, fewer than 10 domains on this
// machine), sends once, and on success records the registration (and a
// registered domain) in the machine registration file.
RegisterOutcome RegisterAccount(TClientCommandDM& dm, const RegistrationForm& form, bool edition,
                                TMachineRegistrationFile& machine_file, const std::tm& now);

}  // namespace corvane::net
