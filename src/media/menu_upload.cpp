/*
 * Turns a music menu into the code 42 upload record and runs the upload command around it.
 * MenuUploadOf gathers a MenuUpload from the menu, with the file list rendered by
 * MenuFileListHtml. MenuUploadRecord cuts and prepares the texts into the record. RunMenuUpload
 * calls CheckMenuUpload, asks the user, counts the upload with MenuUploadCounter, may ask about
 * the cut file list, and only then hands the record to `send`. The counter's day and count are
 * kept enciphered in the ini file with the command key.
 */
#include "media/menu_upload.h"

#include <algorithm>

#include "app/text_format.h"
#include "app/text_list.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"
#include "platform/ini_file.h"

namespace corvane::media {
namespace {

constexpr const char* kFileListHeader =
    "  <b>文件大小</b>   &nbsp;*&nbsp;  <b>文件名</b>  <br>____________________________________________<br><br>";
constexpr int kSizeColumns = 11;
constexpr const char* kCounterSection = "MenuUp";

}  // namespace

std::string MenuFileListHtml(std::span<const TAMusic> items) {
  std::string html = kFileListHeader;
  for (const TAMusic& item : items)
    html += app::PadRightNbsp(std::to_string(item.size), kSizeColumns) + "&nbsp;*&nbsp;&nbsp;&nbsp;" + item.name +
            "<br>";
  // The replacement runs over the whole string, header and item names included, so blanks inside a
  // name also become "&nbsp;".
  return app::ReplaceAll(std::move(html), " ", "&nbsp;");
}

// Uses the same 4000 limit that MenuUploadRecord cuts the file list to.
bool MenuFileListTooLong(std::string_view html) { return app::CharCount(html) > kMaxMenuHtmlChars; }

std::string MenuIntroHtml(std::string_view intro) {
  // The cut comes before the replacements, so the sent text can be longer than 4000 characters:
  // 4000 blanks become 24000 characters of "&nbsp;".
  std::string html = app::FirstChars(intro, kMaxMenuHtmlChars);
  html = app::ReplaceAll(std::move(html), "\r\n", "<br>");
  html = app::ReplaceAll(std::move(html), " ", "&nbsp;");
  return app::NeutraliseScript(html);
}

MenuUpload MenuUploadOf(const TAMusicList& menu) {
  // The items are held in a local vector so the span passed to MenuFileListHtml stays valid for
  // the call.
  const std::vector<TAMusic> items = menu.Items();
  return MenuUpload{menu.Name(),           MenuFileListHtml(items),  menu.header.AuthorID, menu.header.AuthorNick,
                    menu.header.BuildTime, menu.header.MenuType,     menu.header.MenuIntro};
}

net::Bytes MenuUploadRecord(const MenuUpload& menu) {
  const std::string file_list = app::NeutraliseScript(app::FirstChars(menu.file_list, kMaxMenuHtmlChars));
  return net::RecordBuilder(kMenuUploadCode)
      .Add(153, net::ToWireText(menu.name))
      .Add(200, net::ToWireText(file_list))
      .Add(51, menu.author_id)
      .Add(99, net::ToWireText(menu.author_nick))
      .Add(86, net::ToWireText(menu.build_time))
      .AddNumber(79, menu.menu_type)
      .Add(202, net::ToWireText(MenuIntroHtml(menu.intro)))
      .Take();
}

std::optional<MenuUploadRefusal> CheckMenuUpload(const MenuUploadFacts& facts) {
  if (facts.item_count == 0) return MenuUploadRefusal{"音乐菜单里没有文件,不能上传."};
  if (facts.file_path.empty()) return MenuUploadRefusal{"音乐菜单标题为空,不能上传."};
  if (facts.author_id != facts.own_account) return MenuUploadRefusal{"作者帐号不是自己的音乐菜单不能上传."};
  if (facts.points < kMenuUploadMinPoints) return MenuUploadRefusal{"积分少于2000分的用户不能上传音乐菜单."};
  if (facts.system_group)
    return MenuUploadRefusal{"系统类别\"我的最爱\"下的音乐菜单不可以上传，请上传其它类别下的音乐菜单.", true};
  // This tests the caller's uploads_today, not a fresh counter read.
  if (facts.uploads_today >= kMaxMenuUploadsPerDay) return MenuUploadRefusal{"每天只能上传10个音乐菜单,不能再上传!"};
  return std::nullopt;
}

MenuUploadCounter::MenuUploadCounter(std::filesystem::path machine_folder)
    : path_(std::move(machine_folder) / "CorvaneOption.ini") {}

int MenuUploadCounter::Read(std::string_view today) const {
  const platform::IniFile ini(path_);
  const std::string key = net::CommandKey();
  // A stored day other than `today` restarts the count, so the next Add writes 1.
  if (net::HexDecipher(ini.ReadString(kCounterSection, "Day"), key) != today) return 0;
  const std::int64_t count = net::ParseNumber(net::HexDecipher(ini.ReadString(kCounterSection, "Count"), key), -1);
  if (count < 0) return kMaxMenuUploadsPerDay;
  // A count far above the limit reads as 11: stored 15 gives min(15, 11).
  return static_cast<int>(std::min<std::int64_t>(count, kMaxMenuUploadsPerDay + 1));
}

int MenuUploadCounter::Add(std::string_view today) const {
  // Stored 9 for today gives 10; for another day, 1.
  const int count = Read(today) + 1;
  platform::IniFile ini(path_);
  const std::string key = net::CommandKey();
  ini.WriteString(kCounterSection, "Day", net::HexEncipher(today, key));
  ini.WriteString(kCounterSection, "Count", net::HexEncipher(std::to_string(count), key));
  ini.Save();
  return count;
}

bool RunMenuUpload(const MenuUploadFacts& facts, const MenuUpload& menu, const MenuUploadCounter& counter,
                   std::string_view today, const MenuUploadDialogs& dialogs,
                   const std::function<void(net::Bytes)>& send) {
  if (const std::optional<MenuUploadRefusal> refusal = CheckMenuUpload(facts)) {
    dialogs.refuse(*refusal);
    return false;
  }
  // Shows the count before this upload, as the caller gave it.
  const std::string question = "您是否要上传音乐菜单《 " + menu.name + " 》?\r\n\r\n注:每天只能上传10个音乐菜单,今天已上传" +
                               std::to_string(facts.uploads_today) + "次!";
  if (!dialogs.ask(question, "确定上传")) return false;
  const int count = counter.Add(today);
  if (MenuFileListTooLong(menu.file_list) &&
      !dialogs.ask("您要上传的音乐菜单中的文件列表过多,系统会自动截断超长部分的信息,会导致上传不完整,是否继续上传?"
                   "\r\n\r\n注:您可以删除文件列表中一些文件项以保证上传信息的完整性.",
                   "信息过长"))
    return false;
  // `send` returns nothing, so a true result means the record was handed over, not that the server
  // accepted it.
  send(MenuUploadRecord(menu));
  dialogs.tell("上传成功!今天第 " + std::to_string(count) + " 次上传音乐菜单!\r\n\r\n注:每天只能上传10个音乐菜单",
               "上传成功");
  return true;
}

}  // namespace corvane::media
