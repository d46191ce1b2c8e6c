/*
 * Checks the window's edit in a fixed order and returns the first refusal, then builds the update
 * record. Password checks run only with change_password and compare against the own stored
 * password. Protection checks run only with change_protection and depend on whether an id number
 * is already stored. BuildProfileUpdate follows the same split: field 109 carries the entered
 * number when none is stored, the new number when changing it, and is left out otherwise.
 */
#include "contacts/profile_edit.h"

#include "net/wire_text.h"

namespace corvane::contacts {
namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  // Text made only of spaces, tabs or line ends trims to empty, so such an answer counts as empty.
  return text.substr(first, last - first + 1);
}

ProfileRefusal Box(const char* message, const char* title, ProfileFocus focus) {
  return ProfileRefusal{message, title, RefusalStyle::kBox, focus};
}

}  // namespace

std::optional<ProfileRefusal> CheckProfileEdit(const ProfileEdit& edit,
                                               const std::string& own_password,
                                               const std::string& own_id_number) {
  // The old password is tested first, so when both passwords are wrong, that message wins.
  if (edit.change_password) {
    if (edit.old_password != own_password)
      return ProfileRefusal{"\"旧密码\"不正确,请重新输入!", {}, RefusalStyle::kNotice,
                            ProfileFocus::kOldPassword};
    if (edit.new_password != edit.confirm_password)
      return ProfileRefusal{"密码\"确认\"出错,请重新输入!", {}, RefusalStyle::kNotice,
                            ProfileFocus::kNewPassword};
  }
  if (edit.change_protection) {
    // With a stored number, the typed one must equal it exactly; with none, any non-empty one
    // passes.
    if (!own_id_number.empty() && edit.id_number != own_id_number)
      return Box("您的\"证件号\"错误,不能修改密码保护.", "提示", ProfileFocus::kIdNumber);
    if (own_id_number.empty() && edit.id_number.empty())
      return Box("您的\"证件号\"为空,请输入一个新的证件号码.", "提示", ProfileFocus::kIdNumber);
    // The answer is trimmed only for this test; the update sends it untrimmed.
    if (Trim(edit.answer).empty())
      return Box("密码保护的\"新答案\"不能为空,请重新输入!", "出错", ProfileFocus::kAnswer);
    // change_id matters only inside the protection block.
    if (edit.change_id && Trim(edit.new_id_number).empty())
      return Box("请输入您要修改的\"新证件号\"!", "出错", ProfileFocus::kNewIdNumber);
  }
  return std::nullopt;
}

net::Bytes BuildProfileUpdate(const ProfileEdit& edit, const std::string& own_account,
                              const std::string& own_password, const std::string& own_id_number) {
  using net::ToWireText;
  net::RecordBuilder record(kProfileUpdateCode);
  record.Add(51, own_account);
  // Field 52 carries the new password when changing, else the current one; field 97 below always
  // carries the current one.
  record.Add(52, edit.change_password ? edit.new_password : own_password);
  if (edit.change_protection) {
    if (own_id_number.empty())
      record.Add(109, ToWireText(edit.id_number));
    else if (edit.change_id)
      record.Add(109, ToWireText(edit.new_id_number));
    // Field 189 is sent in every protection update, even when the stored number is empty.
    record.Add(189, ToWireText(own_id_number));
    record.AddNumber(100, edit.question);
    record.Add(113, ToWireText(edit.answer));
  }
  record.Add(97, own_password);
  record.AddNumber(98, edit.picture);
  record.Add(99, ToWireText(edit.nick_name))
      .Add(102, ToWireText(edit.email))
      .Add(103, ToWireText(edit.country))
      .Add(104, ToWireText(edit.age))
      .Add(105, ToWireText(edit.sex))
      .Add(101, ToWireText(edit.province))
      .Add(106, ToWireText(edit.city))
      .Add(107, ToWireText(edit.true_name))
      .Add(108, ToWireText(edit.mobile))
      .Add(110, ToWireText(edit.address))
      .Add(111, ToWireText(edit.description));
  // Any out-of-range value goes out as 1: 2 is sent as 2, while -1 and 3 are sent as 1.
  record.AddNumber(112, edit.add_policy >= 0 && edit.add_policy <= 2 ? edit.add_policy : 1);
  return record.Take();
}

}  // namespace corvane::contacts
