/*
 * Plain functions hold the rules of the cover-song space. The upload and rename checks return the
 * first refusal they meet, or nothing. Other functions complete and vet names, prepare the lyric,
 * build the listening and radio save addresses, and parse radio page queries. The texts of the
 * size, free-space and progress labels are built here too. Every extension comparison goes through
 * ExtensionOf, which lower-cases, so ".MP3" passes as ".mp3".
 */
#include "upload/upload_rules.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "app/text_format.h"
#include "app/text_list.h"

namespace corvane::upload {
namespace {

constexpr const char* kCannotUpload = "不能上传";
constexpr std::array<std::string_view, 5> kExtensions = {".mp3", ".wma", ".ape", ".ogg", ".rm"};

std::string ExtensionOf(std::string_view name) {
  // The extension is the last dot and what follows it. A name without a dot, or a bare ".mp3" file
  // name, has an empty extension that matches no entry of kExtensions.
  return app::AsciiLower(std::filesystem::path(std::string(name)).extension().string());
}

// "%10.2n" without the padding: thousands separators, two decimals, of
// value / 1024 (how FormatKilobytes counts).
std::string KilobyteNumber(std::int64_t bytes) {
  // The trailing KB is cut so the caller can append its own unit.
  std::string text = app::Trimmed(app::FormatKilobytes(bytes));
  if (text.ends_with("KB")) text.resize(text.size() - 2);
  return text;
}

}  // namespace

std::optional<Refusal> CheckSpace(std::int64_t used, std::int64_t added) {
  // Reaching the quota exactly is refused. Example: used 31000000 plus 457280 equals 31457280, the
  // 30 MB quota, so it is refused.
  if (used + added < kQuotaBytes) return std::nullopt;
  return Refusal{"您所剩余空间不足,不足上传文件!", "不够上传"};
}

std::optional<Refusal> CheckUpload(const UploadCandidate& file, std::int64_t used,
                                   const std::vector<std::string>& listed,
                                   const std::function<bool(std::string_view)>& is_blocked_name) {
  if (auto space = CheckSpace(used, file.size)) return space;
  // The order decides which refusal a file with several faults gets. With enough space, a 7 MB
  // ".txt" file is refused for its format, not its size.
  if (std::find(kExtensions.begin(), kExtensions.end(), ExtensionOf(file.name)) == kExtensions.end())
    return Refusal{"您所选择的文件格式不支持,不能上传!\r\n\r\n支持格式:.mp3,.wma,.ape,.ogg,.rm", kCannotUpload};
  // The name refusals, here and in CheckRename, are the only ones with error_icon set.
  if (!IsSafeRemoteName(file.name) || (is_blocked_name && is_blocked_name(file.name)))
    return Refusal{"您的文件名中包含非法字段,不能上传!", kCannotUpload, true};
  // 6291456 bytes itself is refused; 6291455 bytes passes.
  if (file.size >= kMaxUploadBytes)
    return Refusal{"最大上传文件大小为 6M ,您所选择的文件不能上传!", kCannotUpload};
  const std::string lower = app::AsciiLower(file.name);
  for (const std::string& name : listed)
    if (app::AsciiLower(name) == lower) return Refusal{"文件名已存在,不用再上传!", "文件存在"};
  return std::nullopt;
}

std::string CompletedNewName(std::string_view old_name, std::string_view answer) {
  std::string name(answer);
  if (name.empty()) return name;
  const std::string old_extension = ExtensionOf(old_name);
  // Example: renaming "a.MP3" with the answer "b.mp3" keeps it, since both lower-case to ".mp3".
  // The answer "b" becomes "b.MP3", with the old extension appended in its original case.
  if (ExtensionOf(name) != old_extension) name += std::filesystem::path(std::string(old_name)).extension().string();
  return name;
}

std::optional<Refusal> CheckRename(std::string_view old_name, std::string_view new_name,
                                   const std::function<bool(std::string_view)>& is_blocked_name) {
  // A rename that only changes ASCII case is refused as the same name.
  if (app::AsciiLower(old_name) == app::AsciiLower(new_name))
    return Refusal{"新文件名和旧文件名相同,不用修改", "不用修改"};
  if (!IsSafeRemoteName(new_name) || (is_blocked_name && is_blocked_name(new_name)))
    return Refusal{"您的文件名中包含非法字段,不能上传!", kCannotUpload, true};
  return std::nullopt;
}

bool IsSafeRemoteName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Bytes are compared as unsigned, so UTF-8 bytes of 0x80 and up pass; only 0x00 to 0x1F and
    // 0x7F are refused.
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ' || c == 0x7F;
  });
}

std::string PrepareLyric(std::string_view typed) {
  // The cut comes before the replacements, so the result can grow past 800 once "<br>" and
  // "&nbsp;" are inserted.
  std::string lyric = app::FirstChars(app::Trimmed(typed), kMaxLyricChars);
  // TFormSelUpType::Lyric turns each LF into CR LF, so typed line breaks reach this replacement.
  lyric = app::ReplaceAll(std::move(lyric), "\r\n", "<br>");
  lyric = app::ReplaceAll(std::move(lyric), " ", "&nbsp;");
  return app::NeutraliseScript(lyric);
}

std::string ListeningAddress(std::string_view host, std::string_view account, std::string_view name) {
  const std::string extension = ExtensionOf(name);
  const char* scheme = (extension == ".wma" || extension == ".wmv") ? "http://" : "rtsp://";
  return std::string(scheme) + std::string(host) + "/" + std::string(account) + "/" + std::string(name);
}

std::string RadioSavePath(const RadioUpload& radio, std::string_view name, std::int64_t size) {
  const std::string common = "RdPlay_name=" + std::string(name) + "&RdPlay_size=" + std::to_string(size);
  const std::string tail = "&RdPlay_record=" + radio.record + "&RdPlay_content=" + radio.content +
                           "&RdPlay_class=" + radio.song_class;
  if (radio.mode == 1) return "/radio/Upload_Play_Save.asp?" + common + tail;
  // Only mode 2 carries the maker, placed between the size and the record.
  if (radio.mode == 2) return "/radio/admin/Play/Play_Add_save.asp?" + common + "&RdPlay_maker=" + radio.maker + tail;
  // Mode 0, meaning no radio upload waits, gives an empty path, as does any other mode.
  return {};
}

RadioUpload RadioUploadFromQuery(std::string_view query, int mode) {
  RadioUpload radio;
  radio.mode = mode;
  const std::size_t question = query.find('?');
  // Everything up to and including the first '?' is dropped, so both a whole address and a bare
  // query work.
  if (question != std::string_view::npos) query.remove_prefix(question + 1);
  for (const std::string& pair : app::SplitText(query, '&')) {
    const std::size_t equals = pair.find('=');
    // Pairs without '=' are skipped, unknown keys are ignored, and a key seen twice keeps its last
    // value.
    if (equals == std::string::npos) continue;
    const std::string key = app::AsciiLower(pair.substr(0, equals));
    // Example: "RdPlay_Class=pop%20rock" sets song_class to "pop rock".
    const std::string value = app::ReplaceAll(pair.substr(equals + 1), "%20", " ");
    if (key == "rdplay_maker") radio.maker = value;
    else if (key == "rdplay_record") radio.record = value;
    else if (key == "rdplay_content") radio.content = value;
    else if (key == "rdplay_class") radio.song_class = value;
  }
  return radio;
}

std::string SizeColumnText(std::int64_t bytes) { return app::Trimmed(app::FormatKilobytes(bytes)); }

// used is divided by 1024 here and again inside KilobyteNumber, which gives megabytes. Example:
// used 0 gives 31457280 / 1024 = 30720, shown as "30.00 MB".
std::string FreeSpaceText(std::int64_t used) { return KilobyteNumber((kQuotaBytes - used) / 1024) + " MB"; }

std::string ProgressText(std::int64_t maximum, std::int64_t position) {
  // The maximum comes first, then the position; integer division drops the remainder, so 1500
  // bytes shows as 1K.
  return std::to_string(maximum / 1024) + "K/" + std::to_string(position / 1024) + "K";
}

}  // namespace corvane::upload
