/*
 * Builds the FTP account of the cover-song space, either from environment settings or from the
 * login reply, and also the record announcing an uploaded song. SetHost splits an optional port
 * off a host value. Settings that are unset or empty fall back to built-in values.
 */
#include "upload/upload_account.h"

#include <charconv>
#include <cstdlib>

#include "app/text_list.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/wire_text.h"

namespace corvane::upload {
namespace {

std::string Setting(const char* variable, const char* built_in) {
  const char* value = std::getenv(variable);
  // An empty variable counts as unset.
  return (value && *value) ? std::string(value) : std::string(built_in);
}

// "host" or "host:port"; a port that is no number 1..65535 keeps 21.
void SetHost(FtpAccount& account, std::string_view value) {
  // Only the text after the last colon is tried as the port. Example: "h:2121" gives host "h" and
  // port 2121, while "h:abc" or "h:0" keeps the whole text as the host and leaves account.port as
  // it was.
  const std::size_t colon = value.rfind(':');
  int port = 0;
  if (colon != std::string_view::npos) {
    const std::string_view digits = value.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535) {
      account.host = std::string(value.substr(0, colon));
      account.port = port;
      return;
    }
  }
  account.host = std::string(value);
}

}  // namespace

FtpAccount BuiltInUploadAccount() {
  FtpAccount account;
  SetHost(account, Setting("CORVANE_UPLOAD_HOST", "upload.corvane.example"));
  account.password = net::UploadPassword();
  return account;
}

FtpAccount UploadAccountFromLogin(std::string_view host_value, std::string_view password_value) {
  // Only an empty host falls back; a named host with an empty password keeps the empty password.
  if (host_value.empty()) return BuiltInUploadAccount();
  FtpAccount account;
  SetHost(account, host_value);
  account.password = std::string(password_value);
  return account;
}

std::string ListeningHost() { return Setting("CORVANE_LISTEN_HOST", "music.corvane.example"); }

std::string SongUploadedRecord(std::string_view name, std::int64_t size, std::string_view account,
                               std::string_view nick, int song_type, std::string_view lyric) {
  net::RecordBuilder record(kSongUploadedCode);
  // Each Add pairs a tag with a value; the name, nickname and lyric go through ToWireText, while
  // the account is added as given.
  record.Add(153, net::ToWireText(app::AsciiLower(name)))
      .AddNumber(169, size)
      .Add(51, account)
      .Add(99, net::ToWireText(nick))
      .AddNumber(79, song_type)
      .Add(71, net::ToWireText(lyric));
  return record.Take();
}

}  // namespace corvane::upload
