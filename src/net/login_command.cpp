/*
 * Serializes the login record (command 1) and the status record (command 2) through RecordBuilder,
 * ciphering account and password under the same CommandKey. The order of the Add calls is the
 * order of the tags in the record.
 */
#include "net/login_command.h"

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"

namespace corvane::net {

Bytes BuildLoginCommand(const LoginCommandFields& f) {
  const std::string key = CommandKey();
  RecordBuilder record(kLoginCode);
  record.Add(51, HexEncipher(f.account, key))
      .Add(52, HexEncipher(ToWireText(f.password), key))
      .Add(53, f.local_ip)
      .AddNumber(125, f.nat_type)
      .AddNumber(54, f.local_port)
      .Add(55, "1")
      .Add(56, std::to_string(f.machine_id) + f.folder_check)
      .Add(194, f.nat_check ? "1" : "0")
      .Add(90, kProtocolVersion);
  // Tag 206 is added after tag 90 only when the edition flag is set; otherwise the record ends at
  // tag 90.
  if (f.edition) record.Add(206, "1");
  return record.Take();
}

Bytes BuildStatusCommand(const std::string& account, const std::string& password, int status,
                         const std::string& local_ip, bool quitting) {
  const std::string key = CommandKey();
  return RecordBuilder(kStatusCode)
      .Add(51, HexEncipher(account, key))
      .Add(52, HexEncipher(ToWireText(password), key))
      .AddNumber(55, status)
      .Add(53, local_ip)
      .Add(57, quitting ? "0" : "1")
      .Take();
}

}  // namespace corvane::net
