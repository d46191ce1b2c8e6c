/*
 * Serves the community site's forum login, the uploaded-songs page and two static pages, all
 * registered on a SiteServer by AddTo. ForumLogin checks an account against the store and the
 * session_ip callback, then hands out a random cookie token. Songs resolves that token back to an
 * account through CookieAccount. Tokens live only in memory, in a map guarded by lock_, with a
 * deque recording their order so the oldest can be dropped.
 */
#include "community_pages.h"

#include <sodium.h>

#include "app/text_format.h"
#include "app/text_list.h"
#include "platform/gbk_codec.h"
#include "session_checks.h"
#include "site_html.h"
#include "upload/forum_login.h"

namespace corvane::server {
namespace {

// The forum's front page: where the site's own pages are.
constexpr const char* kForumFront =
    "<ul id=\"forum\"><li><a href=\"/home/MenuList.asp\">音乐菜单</a></li>"
    "<li><a href=\"/home/Song.asp\">我的翻唱</a></li>"
    "<li><a href=\"/help.asp\">在线帮助</a></li></ul>";

// The online help: what each page of the program is for.
constexpr const char* kHelpText =
    "<h3>欢迎使用岚川</h3>"
    "<p><b>文件搜索</b>：输入关键字查找所有在线用户共享的音乐，双击结果即可下载，也可以在线试听。</p>"
    "<p><b>好友共享</b>：浏览好友共享的文件夹，选中文件下载或试听。</p>"
    "<p><b>传输管理</b>：查看正在下载和上传的文件，下载最多同时从五个来源进行，重新启动后自动续传。</p>"
    "<p><b>共享管理</b>：选择要共享的音乐文件夹，其他用户就能搜索到您的音乐。</p>"
    "<p><b>播放器</b>与<b>播放菜单</b>：播放本地音乐、正在下载的音乐，整理和上传您的音乐菜单。</p>"
    "<p><b>电台</b>：收听网络电台。</p>";

// A lyric keeps its line breaks and blanks; everything else is escaped.
std::string LyricHtml(std::string_view lyric) { return EscapeHtmlKeeping(lyric, {"<br>", "&nbsp;"}); }

}  // namespace

CommunityPages::CommunityPages(ServerStore& store, std::function<std::optional<std::string>(AccountId)> session_ip)
    : store_(store), session_ip_(std::move(session_ip)) {}

// The lambdas capture this, so this object must outlive the SiteServer's use of these pages; /bbs
// and /help.asp capture nothing.
void CommunityPages::AddTo(SiteServer& site) {
  site.AddPage(upload::kForumLoginPath, [this](const SiteRequest& request) { return ForumLogin(request); });
  site.AddPage("/home/Song.asp", [this](const SiteRequest& request) { return Songs(request); });
  site.AddPage("/bbs", [](const SiteRequest&) { return HtmlPage(200, Gbk("岚川论坛"), Gbk(kForumFront)); });
  site.AddPage("/help.asp", [](const SiteRequest&) { return HtmlPage(200, Gbk("岚川在线帮助"), Gbk(kHelpText)); });
}

SitePage CommunityPages::ForumLogin(const SiteRequest& request) {
  // An ID that does not unscramble gives nullopt and a 400. The site name is lowercased before it
  // is compared with the stored domain.
  const std::optional<AccountId> account = upload::UnscrambleAccount(QueryParam(request, "ID"));
  const std::string site_name = app::AsciiLower(upload::DecodeSiteName(QueryParam(request, "Web")));
  // Echoes the request in every answer: the account as digits (empty if unreadable) and the
  // escaped site name.
  const std::string asked = "<span id=\"account\">" + (account ? std::to_string(*account) : std::string()) +
                            "</span> <span id=\"site\">" + EscapeHtml(site_name) + "</span>";
  const std::string title = Gbk("岚川论坛");
  if (!account) return HtmlPage(400, title, Gbk("无效的登录请求 ") + asked);
  const std::optional<AccountRecord> record = store_.FindAccount(*account);
  const std::optional<std::string> ip = session_ip_(*account);
  // Any one of these yields 403: unknown account, banned account, no live session, or a session
  // from an address other than this request's.
  if (!record || record->banned || !ip || *ip != request.remote_ip)
    return HtmlPage(403, title, Gbk("请先登录岚川再进入论坛 ") + asked);
  // The lowercased name is compared byte for byte with record->domain.
  if (site_name != record->domain) return HtmlPage(403, title, Gbk("岚川域名不符 ") + asked);
  SitePage page = HtmlPage(200, title,
                       Gbk("欢迎 <b id=\"nick\">") + EscapeHtml(record->profile.nick) + Gbk("</b> 登录论坛 ") + asked);
  // An HttpOnly cookie for the whole site; its token is what Songs later resolves through
  // CookieAccount.
  page.set_cookie = std::string(kCookieName) + "=" + NewForumLogin(*account) + "; Path=/; HttpOnly";
  return page;
}

SitePage CommunityPages::Songs(const SiteRequest& request) {
  // An ID in the query takes precedence; the cookie is used only when ID is missing or not a valid
  // account number.
  std::optional<AccountId> account = ParseAccount(QueryParam(request, "ID"));
  if (!account) account = CookieAccount(request.cookie);
  const std::string title = Gbk("我的翻唱");
  // Answers 403 when no account came from either source or the store does not know it.
  if (!account || !store_.FindAccount(*account)) return HtmlPage(403, title, Gbk("请先登录论坛"));
  std::string rows;
  for (const UploadedSong& song : store_.UploadedSongs(*account, kSongsShown)) {
    // Shows at most kSongsShown rows. song_type 1 gets the first label and any other value the
    // second.
    rows += "<tr><td class=\"name\">" + EscapeHtml(song.name) + "</td><td>" + Gbk(app::FormatKilobytes(song.size)) +
            "</td><td>" + Gbk(song.song_type == 1 ? "我翻唱的歌曲" : "我喜欢的歌曲或我的音乐作品") + "</td><td>" +
            LyricHtml(song.lyric) + "</td></tr>";
  }
  return HtmlPage(200, title, Gbk("帐号 ") + std::to_string(*account) + "<table id=\"songs\">" + rows + "</table>");
}

// Takes the text after "corvane_forum=" up to the next ';' or the end; an unknown token gives
// nullopt. For example, "a=1; corvane_forum=3f9c; b=2" gives "3f9c".
std::optional<AccountId> CommunityPages::CookieAccount(const std::string& cookie) {
  const std::string key = std::string(kCookieName) + "=";
  const std::size_t at = cookie.find(key);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + key.size();
  // When no ';' follows, find returns npos and substr clamps the length to the rest of the string.
  const std::string token = cookie.substr(start, cookie.find(';', start) - start);
  std::lock_guard lock(lock_);
  const auto found = logins_.find(token);
  if (found == logins_.end()) return std::nullopt;
  return found->second;
}

std::string CommunityPages::NewForumLogin(AccountId account) {
  // 16 random bytes become 32 hex characters plus the terminator that sodium_bin2hex writes.
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  std::lock_guard lock(lock_);
  logins_[hex] = account;
  login_order_.push_back(hex);
  // Keeps at most kMaxForumLogins tokens: the 10001st login evicts the first, whose cookie then
  // stops resolving.
  if (login_order_.size() > kMaxForumLogins) {
    logins_.erase(login_order_.front());
    login_order_.pop_front();
  }
  return hex;
}

}  // namespace corvane::server
