#pragma once
// What every generated page of the community site is made of: GB18030 HTML in
// which every text from a request or the store is escaped.

#include <initializer_list>
#include <string>
#include <string_view>

#include "site_server.h"

namespace corvane::server {

// Wire (GBK) text escaped for HTML (no GBK trail byte is one of & < > " ').
std::string EscapeHtml(std::string_view text);
// Escaped, then only the given pieces of markup ("<br>", "&nbsp;" ...) made
// markup again.
std::string EscapeHtmlKeeping(std::string_view text, std::initializer_list<std::string_view> markup);
// A whole page; title and body are GB18030 already.
SitePage HtmlPage(int status, const std::string& title, const std::string& body);
// The query value named `key`, empty when absent.
std::string QueryParam(const SiteRequest& request, const char* key);
// GB18030 bytes of a UTF-8 text (the pages' own captions).
std::string Gbk(std::string_view utf8);

}  // namespace corvane::server
