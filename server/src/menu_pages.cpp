/*
 * Serves the community site's music menu pages: a list of uploaded menus, filtered by account when
 * one is given, and a single menu with a download link. MenuText builds a menu's text in two
 * forms, an escaped one for the page and a raw one for the link. The link form is converted from
 * GBK to UTF-8 and percent-encoded after kMenuDownloadPath. Nicknames are read from the store when
 * a page is built, not taken from the upload.
 */
#include "menu_pages.h"

#include <ctime>

#include "app/text_format.h"
#include "app/text_list.h"
#include "platform/gbk_codec.h"
#include "session_checks.h"
#include "site_html.h"

namespace corvane::server {
namespace {

std::string LocalTimeText(std::int64_t unix_time) {
  const auto at = static_cast<std::time_t>(unix_time);
  std::tm local{};
  // Shown in the server's local time zone.
  localtime_r(&at, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The client's script disarming writes single letters as decimal references
// ("&#111;n"). `open` is how a reference starts in `text` ("&#", or "&amp;#"
// once escaped); each reference of an ASCII letter becomes the letter itself
// (as_letter) or the plain reference "&#NNN;", which a browser shows as that
// letter and never as markup.
std::string LetterReferences(std::string_view text, std::string_view open, bool as_letter) {
  std::string out;
  std::size_t at = 0;
  // For example, "&#111;n" with open "&#" reads value 111, an ASCII letter followed by ';', so
  // as_letter gives "on". In the page form, "&amp;#111;n" becomes "&#111;n".
  for (std::size_t found = text.find(open); found != std::string_view::npos; found = text.find(open, at)) {
    out += text.substr(at, found - at);
    std::size_t end = found + open.size();
    int value = 0;
    // At most three digits are read.
    while (end < text.size() && end - found - open.size() < 3 && text[end] >= '0' && text[end] <= '9')
      value = value * 10 + (text[end++] - '0');
    // Only ASCII letters are turned back, so a reference to any other character stays inert text.
    const bool letter = (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
    if (end > found + open.size() && end < text.size() && text[end] == ';' && letter) {
      out += as_letter ? std::string(1, static_cast<char>(value)) : "&#" + std::to_string(value) + ";";
      at = end + 1;
    } else {
      // Not a letter reference: the opener is copied and the scan goes on after it, so its digits
      // follow as plain text.
      out += text.substr(found, open.size());
      at = found + open.size();
    }
  }
  out += text.substr(at);
  return out;
}

}  // namespace

void MenuPages::AddTo(SiteServer& site) {
  site.AddPage("/home/MenuList.asp", [this](const SiteRequest& request) { return MenuList(request); });
  site.AddPage("/home/Menu.asp", [this](const SiteRequest& request) { return Menu(request); });
}

std::string MenuPages::MenuText(const UploadedMenu& menu, const std::string& nick, Form form) {
  const bool page = form == Form::kPage;
  // The page form escapes all text; the link form keeps it raw.
  auto plain = [page](std::string_view text) { return page ? EscapeHtml(text) : std::string(text); };
  auto html = [page](std::string_view text) {
    // The page keeps only <br>, <b>, </b> and &nbsp; as markup. The link turns &nbsp; into a space
    // and decodes letter references to letters.
    return page ? LetterReferences(EscapeHtmlKeeping(text, {"<br>", "<b>", "</b>", "&nbsp;"}), "&amp;#", false)
                : LetterReferences(app::ReplaceAll(std::string(text), "&nbsp;", " "), "&#", true);
  };
  std::string file_list = html(menu.file_list);
  // A list cut short still ends its last line before the terminator.
  if (!file_list.ends_with("<br>")) file_list += "<br>";
  const std::string br = "<br>";
  return Gbk("菜单标题: 【") + plain(menu.name) + Gbk("】") + br +   //
         Gbk("作者帐号: ") + std::to_string(menu.account) + br +      //
         Gbk("作者昵称: ") + plain(nick) + br +                       //
         Gbk("创建时间: ") + plain(menu.build_time) + br +            //
         Gbk("菜单类型: ") + std::to_string(menu.menu_type) + br +    //
         Gbk("上传时间: ") + LocalTimeText(menu.uploaded_unix) + br +  //
         br +                                                        //
         file_list +                                                 //
         std::string(kMenuTerminatorLength, '_') + br +              //
         br +                                                        //
         Gbk("菜单简介:") + br +                                     //
         html(menu.intro);
}

SitePage MenuPages::MenuList(const SiteRequest& request) {
  const std::string asked = QueryParam(request, "ID");
  const std::optional<AccountId> account = ParseAccount(asked);
  // An empty ID lists menus of all accounts; an ID that does not parse gives 400.
  if (!asked.empty() && !account) return HtmlPage(400, Gbk("音乐菜单"), Gbk("无效的帐号"));
  std::string rows;
  // At most kMenusListed menus are listed.
  for (const UploadedMenu& menu : store_.UploadedMenus(account, kMenusListed)) {
    rows += "<tr><td><a class=\"menu\" href=\"/home/Menu.asp?ID=" + std::to_string(menu.id) + "\">" +
            EscapeHtml(menu.name) + "</a></td><td>" + std::to_string(menu.account) + "</td><td>" +
            EscapeHtml(NickOf(menu.account)) + "</td><td>" + EscapeHtml(menu.build_time) + "</td></tr>";
  }
  return HtmlPage(200, Gbk("音乐菜单"),
                  Gbk("<table id=\"menus\"><tr><th>音乐菜单</th><th>作者帐号</th><th>作者昵称</th><th>创建时间</th></tr>") +
                      rows + "</table>");
}

SitePage MenuPages::Menu(const SiteRequest& request) {
  // Menu numbers follow the same plain decimal rule as account numbers.
  const std::optional<std::int64_t> id = ParseAccount(QueryParam(request, "ID"));
  const std::optional<UploadedMenu> menu = id ? store_.FindUploadedMenu(*id) : std::nullopt;
  if (!menu) return HtmlPage(404, Gbk("音乐菜单"), Gbk("没有这个音乐菜单"));
  const std::string nick = NickOf(menu->account);
  // The download link appears only when the whole link text converts from GBK; otherwise the page
  // has no link.
  const std::optional<std::string> link_text = platform::TryGbkToUtf8(MenuText(*menu, nick, Form::kLink));
  std::string body = "<div id=\"menu\">" + MenuText(*menu, nick, Form::kPage) + "</div>";
  if (link_text)
    body += "<p><a id=\"download\" href=\"" + std::string(kMenuDownloadPath) + app::PercentEncoded(*link_text) + "\">" +
            Gbk("下载此音乐菜单") + "</a></p>";
  return HtmlPage(200, EscapeHtml(menu->name), body);
}

std::string MenuPages::NickOf(AccountId account) {
  const std::optional<AccountRecord> record = store_.FindAccount(account);
  // An account missing from the store shows an empty nickname.
  return record ? record->profile.nick : std::string();
}

}  // namespace corvane::server
