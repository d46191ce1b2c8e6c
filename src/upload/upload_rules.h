#pragma once
// The checks and texts of the cover-song space: what may be uploaded (space,
// format, blocked names, size, names already there), how a new name for a
// rename is completed, how the lyric is prepared, and the addresses built from
// a listed file. Plain functions; safe from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::upload {

inline constexpr std::int64_t kQuotaMegabytes = 30;
inline constexpr std::int64_t kQuotaBytes = kQuotaMegabytes * 1048576;
inline constexpr std::int64_t kMaxUploadBytes = 6291456;  // 6 MB, refused from there on
inline constexpr std::size_t kMaxLyricChars = 800;
inline constexpr std::size_t kMaxLyricInputChars = 4000;

// A refusal the user sees: its text and caption.
struct Refusal {
  std::string text;
  std::string caption;
  bool error_icon = false;
};

// Used space plus `added` must stay below the quota.
std::optional<Refusal> CheckSpace(std::int64_t used, std::int64_t added);

struct UploadCandidate {
  std::string name;  // the local file's name, no folder
  std::int64_t size = 0;
};

// Every check after the file dialog, in the order the user meets them:
// space, format, blocked name, size, a name already listed (lower-cased).
std::optional<Refusal> CheckUpload(const UploadCandidate& file, std::int64_t used,
                                   const std::vector<std::string>& listed,
                                   const std::function<bool(std::string_view)>& is_blocked_name);

// The new name a rename answer gives: the old extension is appended when the
// answer's extension (lower-cased) differs. Empty when the answer is empty.
std::string CompletedNewName(std::string_view old_name, std::string_view answer);
// The refusal of a rename to `new_name`, if any (same name, blocked name).
std::optional<Refusal> CheckRename(std::string_view old_name, std::string_view new_name,
                                   const std::function<bool(std::string_view)>& is_blocked_name);

// A name the FTP space can hold: not empty, no folder separators, no control
// characters (they would end an FTP command line), not "." or "..".
bool IsSafeRemoteName(std::string_view name);

// The lyric as it travels: trimmed, cut to 800 characters, every CR LF made
// "<br>" and every blank "&nbsp;", then its script words disarmed.
std::string PrepareLyric(std::string_view typed);

// "rtsp://host/account/name", or "http://..." for ".wma" and ".wmv" files.
std::string ListeningAddress(std::string_view host, std::string_view account, std::string_view name);

// The radio pages' save path of an upload (mode 1 or 2); empty for another mode.
struct RadioUpload {
  int mode = 0;
  std::string maker, record, content, song_class;
};
std::string RadioSavePath(const RadioUpload& radio, std::string_view name, std::int64_t size);
// The radio upload a page query gives: keys compared case-insensitively,
// every "%20" a blank.
RadioUpload RadioUploadFromQuery(std::string_view query, int mode);

// The size column: kilobytes, two decimals, trimmed ("1,024.00KB").
std::string SizeColumnText(std::int64_t bytes);
// "剩余：" value: quota minus used in megabytes, two decimals, trimmed.
std::string FreeSpaceText(std::int64_t used);
// The progress label: "<max/1024>K/<position/1024>K".
std::string ProgressText(std::int64_t maximum, std::int64_t position);

}  // namespace corvane::upload
