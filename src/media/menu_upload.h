#pragma once
// Uploading a music menu to the community server (code 42): the file list and
// introduction as the forum shows them, the checks in the order the user meets
// them, the questions and answers of the command, and the daily upload counter
// kept in "CorvaneOption.ini". Plain functions and small classes; no Qt.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "media/a_music.h"
#include "media/music_list.h"
#include "net/command_record.h"

namespace corvane::media {

inline constexpr std::int32_t kMenuUploadCode = 42;
inline constexpr std::size_t kMaxMenuHtmlChars = 4000;
inline constexpr int kMaxMenuUploadsPerDay = 10;
inline constexpr std::int64_t kMenuUploadMinPoints = 2000;

// The file list as HTML, whole (the record cuts it): a header, then per item
// its size padded to 11 columns, " * " and its name, each blank "&nbsp;".
std::string MenuFileListHtml(std::span<const TAMusic> items);
// True when the record would cut the file list (the "信息过长" question).
bool MenuFileListTooLong(std::string_view html);
// The introduction as it travels: cut to 4000 characters, every CR LF made
// "<br>" and every blank "&nbsp;", then its script words disarmed.
std::string MenuIntroHtml(std::string_view intro);

struct MenuUpload {
  std::string name;        // the menu's shown name
  std::string file_list;   // MenuFileListHtml, uncut
  std::string author_id;
  std::string author_nick;
  std::string build_time;  // "yyyy-mm-dd hh:nn:ss"
  int menu_type = 0;
  std::string intro;       // as typed, several lines
};
// What the upload of `menu` sends: its shown name, its items as the file
// list, its header.
MenuUpload MenuUploadOf(const TAMusicList& menu);

// The code 42 record: the file list cut to 4000 characters and disarmed, the
// introduction prepared by MenuIntroHtml; texts in GBK.
net::Bytes MenuUploadRecord(const MenuUpload& menu);

// What the checks before the question look at.
struct MenuUploadFacts {
  std::size_t item_count = 0;
  std::string file_path;     // the menu file; empty when it has none
  std::string author_id;
  std::string own_account;
  std::int64_t points = 0;   // the login reply's points
  bool system_group = false; // a menu of "我的最爱"
  int uploads_today = 0;
};
struct MenuUploadRefusal {
  std::string text;
  bool information = false;  // an information box rather than a warning
};
inline constexpr const char* kMenuUploadRefusalCaption = "不能上传";

// The first failing check, in the order: items, file path, author, points,
// system group, uploads today.
std::optional<MenuUploadRefusal> CheckMenuUpload(const MenuUploadFacts& facts);

// The daily counter: section "MenuUp" of "CorvaneOption.ini", "Day"
// ("yyyy-mm-dd") and "Count", each enciphered with the hex string cipher.
class MenuUploadCounter {
 public:
  explicit MenuUploadCounter(std::filesystem::path machine_folder);

  // Uploads counted on `today`: 0 when the stored day is another (or none),
  // 10 when the day is today but the count is missing or unreadable.
  int Read(std::string_view today) const;
  // Counts one more upload on `today`, writes it and returns the new count.
  int Add(std::string_view today) const;

 private:
  std::filesystem::path path_;
};

// The dialogs the upload command needs, answered by the window (or a test).
struct MenuUploadDialogs {
  std::function<void(const MenuUploadRefusal&)> refuse;  // caption kMenuUploadRefusalCaption
  std::function<bool(const std::string& text, const std::string& caption)> ask;  // Yes/No
  std::function<void(const std::string& text, const std::string& caption)> tell;
};

// "上传(&Q)" after the menu is saved: the checks, the question, the counter
// (counted once the user says Yes, even when the "信息过长" question then
// stops the upload), the record handed to `send`, and the success message.
// True when the record was sent.
bool RunMenuUpload(const MenuUploadFacts& facts, const MenuUpload& menu, const MenuUploadCounter& counter,
                   std::string_view today, const MenuUploadDialogs& dialogs,
                   const std::function<void(net::Bytes)>& send);

}  // namespace corvane::media
