/*
 * Turns a login reply record into LoginValues, reading each tag with the default that applies when
 * the tag is missing.
 */
#include "net/login_values.h"

#include "net/command_record.h"
#include "net/wire_text.h"

namespace corvane::net {

bool LoginValues::SubmitWholeShareList() const {
  // A login_count of 40 asks for the whole list. A count of 0 does not, even though 0 % 20 is 0,
  // unless tag 120 asked.
  return submit_share_list_now || (login_count != 0 && login_count % 20 == 0);
}

LoginValues ParseLoginValues(std::string_view reply, int local_port) {
  const TSocketTransmitParams r({}, reply);
  LoginValues v;
  v.profile_no = r.Text(98);
  v.nickname = FromWireText(r.Text(99));
  v.add_policy = static_cast<int>(r.Int(112, 0));
  v.public_ip = r.Text(118);
  v.public_port = static_cast<int>(r.Int(119, local_port));
  v.submit_share_list_now = r.Text(120) == "1";
  v.online_users = r.Int(121, 1);
  v.shared_files = r.Int(122, 1);
  v.message_host = r.Text(123);
  v.login_count = r.Int(124, 0);
  v.domain = FromWireText(r.Text(197));
  v.system_message = r.Text(195);
  v.keyword_version = r.Int(196, 0);
  v.radio_version = r.Int(204, 0);
  v.upload_password = r.Text(208);
  v.upload_host = r.Text(209);
  // Only a present, non-empty tag 186 replaces the built-in "1.002".
  if (r.Has(186) && !r.Text(186).empty()) v.latest_version = r.Text(186);
  v.package_name = FromWireText(r.Text(153));
  v.package_size = r.Int(154, 0);
  v.points = r.Int(80, 0);
  return v;
}

}  // namespace corvane::net
