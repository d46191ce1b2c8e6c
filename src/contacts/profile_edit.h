#pragma once
// The own profile as the profile window's controls hold it when "更新(&R)" is
// pressed, the checks it must pass (in the window's order, each failure with
// its message) and the update command (code 5) built from it. Pure functions:
// the window shows the refusal and moves the focus.

#include <cstdint>
#include <optional>
#include <string>

#include "net/command_record.h"

namespace corvane::contacts {

inline constexpr std::int32_t kProfileUpdateCode = 5;

struct ProfileEdit {
  std::string nick_name, email, country, age, sex, province, city, true_name, mobile, address,
      description;
  int add_policy = -1;  // 0, 1 or 2; -1 when no button is set (sent as 1)
  std::int64_t picture = 0;

  bool change_password = false;  // "修改密码"
  std::string old_password, new_password, confirm_password;

  bool change_protection = false;  // "修改密码保护"
  std::string id_number;           // the identity-card field
  int question = 0;
  std::string answer;
  bool change_id = false;  // "修改证件号"
  std::string new_id_number;
};

// How the window shows a refusal: the notice pop-up, or a message box with a title.
enum class RefusalStyle { kNotice, kBox };
enum class ProfileFocus { kOldPassword, kNewPassword, kIdNumber, kAnswer, kNewIdNumber };

struct ProfileRefusal {
  std::string message;
  std::string title;  // for kBox
  RefusalStyle style = RefusalStyle::kNotice;
  ProfileFocus focus = ProfileFocus::kOldPassword;
};

// The first check that fails, or none. own_password and own_id_number are the
// own record's Password and IdNumber.
std::optional<ProfileRefusal> CheckProfileEdit(const ProfileEdit& edit,
                                               const std::string& own_password,
                                               const std::string& own_id_number);

// The update command, fields in the order the server reads them (texts to
// wire text).
net::Bytes BuildProfileUpdate(const ProfileEdit& edit, const std::string& own_account,
                              const std::string& own_password, const std::string& own_id_number);

}  // namespace corvane::contacts
