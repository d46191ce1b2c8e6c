#pragma once
// The login record (command 1) and the status record (command 2), built byte
// for byte. Account and password travel hex-ciphered under CommandKey().

#include <string>

#include "net/command_record.h"

namespace corvane::net {

inline constexpr std::int32_t kLoginCode = 1;
inline constexpr std::int32_t kStatusCode = 2;
inline constexpr const char* kProtocolVersion = "1002";  // tag 90
inline constexpr const char* kEditionMarkerFile = "MP3VerSign.dll";

struct LoginCommandFields {
  std::string account;
  std::string password;
  std::string local_ip;         // 53
  int nat_type = 0;             // 125
  int local_port = 0;           // 54
  int machine_id = 0;           // 56, followed by the program-folder check value
  std::string folder_check;     // PathCheckValue of the program folder
  bool nat_check = false;       // 194 "1" / "0"
  bool edition = false;         // 206 "1" when set, absent otherwise
};

// 51, 52 (ciphered), 53, 125, 54, 55 "1", 56, 194, 90 "1002", [206 "1"].
Bytes BuildLoginCommand(const LoginCommandFields& fields);

// 51, 52 (ciphered), 55 status, 53 local IP, 57 "0" when quitting else "1".
Bytes BuildStatusCommand(const std::string& account, const std::string& password, int status,
                         const std::string& local_ip, bool quitting);

}  // namespace corvane::net
