/*
 * Handles code 47. It checks that the sender is logged in and that the song's fields are valid,
 * then stores the song for the account, which keeps only its newest kKeptSongs. Any failed check
 * answers kReplyFail and writes nothing.
 */
#include "song_commands.h"

#include <ctime>

#include "net/command_record.h"
#include "session_checks.h"

namespace corvane::server {
namespace {

net::Bytes Fail() { return net::RecordBuilder(net::kReplyFail).Take(); }
net::Bytes Ok() { return net::RecordBuilder(net::kReplyOk).Take(); }

bool PlainName(const std::string& name) {
  // A name must be one plain path part: not empty, at most kMaxNameBytes long, not "." or "..",
  // and free of slashes, backslashes and control bytes.
  if (name.empty() || name.size() > SongCommands::kMaxNameBytes || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ') return false;
  return true;
}

}  // namespace

net::Bytes SongCommands::SongUploaded(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = ParseAccount(c.Text(51));
  if (!account || !LoggedInAt(ctx_, *account, request)) return Fail();
  UploadedSong song;
  song.name = c.Text(153);
  // The -1 fallback makes a missing or unparsable size fail the size < 0 check below.
  song.size = net::ParseNumber(c.Text(169), -1);
  const std::string type = c.Text(79);
  song.lyric = c.Text(71);
  if (!PlainName(song.name) || song.size < 0 || song.size > kMaxSongBytes || (type != "0" && type != "1") ||
      song.lyric.size() > kMaxLyricBytes)
    return Fail();
  song.song_type = type == "1" ? 1 : 0;
  song.uploaded_unix = static_cast<std::int64_t>(std::time(nullptr));
  ctx_.store.AddUploadedSong(*account, song, kKeptSongs);
  return Ok();
}

}  // namespace corvane::server
