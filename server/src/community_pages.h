#pragma once
// The community site's own pages:
//   /forum/login_user.asp?ID=..&Web=..&Nick=..  the forum login the client
//     opens: the scrambled account and the encoded site name are reversed;
//     the account is greeted and gets a forum cookie when it is logged in to
//     the server from the same address as this request and the site name is
//     its own. Anyone else gets a refusal naming what was asked.
//   /home/Song.asp[?ID=account]  the songs an account uploaded (code 47): the
//     forum cookie's account, or the account named.
//   /bbs, /help.asp  the forum's front page and the online help the client's
//     help menu (and an account's first start) open.
// Pages are GB18030 HTML; every text from a request or the store is escaped.
// Thread-safe: the site's threads call the pages concurrently.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server_store.h"
#include "site_server.h"

namespace corvane::server {

class CommunityPages {
 public:
  static constexpr std::size_t kMaxForumLogins = 10000;  // cookies kept, oldest dropped
  static constexpr std::size_t kSongsShown = 200;
  static constexpr const char* kCookieName = "corvane_forum";

  // `session_ip` gives the address an account is logged in from, if online.
  CommunityPages(ServerStore& store, std::function<std::optional<std::string>(AccountId)> session_ip);

  void AddTo(SiteServer& site);
  SitePage ForumLogin(const SiteRequest& request);
  SitePage Songs(const SiteRequest& request);

 private:
  std::optional<AccountId> CookieAccount(const std::string& cookie);
  std::string NewForumLogin(AccountId account);

  ServerStore& store_;
  std::function<std::optional<std::string>(AccountId)> session_ip_;
  std::mutex lock_;
  std::unordered_map<std::string, AccountId> logins_;
  std::deque<std::string> login_order_;
};

}  // namespace corvane::server
