/*
 * Builds the pieces that every generated page of the site is made of: HTML escaping of wire text,
 * the GB18030 page frame and query lookup. Captions written in UTF-8 go through Gbk before they
 * are joined to text that is already GB18030, so a page ends up in one encoding throughout.
 */
#include "site_html.h"

#include "app/text_list.h"
#include "platform/gbk_codec.h"

namespace corvane::server {

std::string EscapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EscapeHtmlKeeping(std::string_view text, std::initializer_list<std::string_view> markup) {
  std::string html = EscapeHtml(text);
  // Each allowed piece is looked for in its escaped form and put back raw. For "<br>", the escaped
  // "&lt;br&gt;" becomes "<br>" again, while any other tag in the text stays escaped.
  for (std::string_view piece : markup) html = app::ReplaceAll(std::move(html), EscapeHtml(piece), piece);
  return html;
}

std::string Gbk(std::string_view utf8) { return platform::Utf8ToGbk(utf8); }

SitePage HtmlPage(int status, const std::string& title, const std::string& body) {
  SitePage page;
  page.status = status;
  page.body = Gbk("<html><head><meta charset=\"gb18030\"><title>") + title + Gbk("</title></head><body>") + body +
              "</body></html>";
  return page;
}

std::string QueryParam(const SiteRequest& request, const char* key) {
  const auto found = request.params.find(key);
  return found == request.params.end() ? std::string() : found->second;
}

}  // namespace corvane::server
