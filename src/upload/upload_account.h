#pragma once
// Where the cover-song space lives. The login reply names the FTP host (tag
// 209, "host" or "host:port") and the upload password (tag 208); until then,
// and when the reply names no host, the built-in host ($CORVANE_UPLOAD_HOST,
// else "upload.corvane.example") and the built-in password of the settings
// unit apply. The listening addresses use the download host
// ($CORVANE_LISTEN_HOST, else "music.corvane.example").

#include <cstdint>
#include <string>
#include <string_view>

#include "upload/file_ftp.h"

namespace corvane::upload {

FtpAccount BuiltInUploadAccount();
// The account after login: the reply's host and password when it names a host.
FtpAccount UploadAccountFromLogin(std::string_view host_value, std::string_view password_value);
std::string ListeningHost();

// The code 47 record (song uploaded): the lower-cased name, the size, the
// account, the nickname, the song type and the lyric; texts go as wire text.
std::string SongUploadedRecord(std::string_view name, std::int64_t size, std::string_view account,
                               std::string_view nick, int song_type, std::string_view lyric);
inline constexpr int kSongUploadedCode = 47;

}  // namespace corvane::upload
