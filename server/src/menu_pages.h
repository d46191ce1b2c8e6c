#pragma once
// The music menus accounts uploaded (code 42), on the community site:
//   /home/MenuList.asp[?ID=account]  the newest menus, of everyone or of one
//     account, each linking to its page;
//   /home/Menu.asp?ID=n  one menu as the forum shows it: title, author account,
//     nickname, build time and type on lines 1 to 5, the items from line 11
//     up to a line of 44 underscores, the introduction from three lines after
//     it; and the link "/bbs/corvane_upload.asp?musicmenu=" + that text, which
//     the client's browser turns into a menu download.
// Names, nicknames and times are escaped; of the file list and introduction
// only line breaks, bold marks, blanks and the letters the client wrote as
// references stay markup. Pages are GB18030.
// Thread-safe: the site's threads call the pages concurrently.

#include <cstddef>
#include <string>

#include "server_store.h"
#include "site_server.h"

namespace corvane::server {

inline constexpr const char* kMenuDownloadPath = "/bbs/corvane_upload.asp?musicmenu=";
inline constexpr std::size_t kMenuTerminatorLength = 44;

class MenuPages {
 public:
  static constexpr std::size_t kMenusListed = 200;

  explicit MenuPages(ServerStore& store) : store_(store) {}

  void AddTo(SiteServer& site);
  SitePage MenuList(const SiteRequest& request);
  SitePage Menu(const SiteRequest& request);

  // The menu's lines joined by "<br>" (GBK). For the page every text is
  // escaped but the kept markup; for the link the text is as the client reads
  // it back, every "&nbsp;" a blank.
  enum class Form { kPage, kLink };
  static std::string MenuText(const UploadedMenu& menu, const std::string& nick, Form form);

 private:
  std::string NickOf(AccountId account);

  ServerStore& store_;
};

}  // namespace corvane::server
