#include "contacts/link_runs.h"

#include <array>

namespace corvane::contacts {
namespace {

constexpr std::array<std::string_view, 4> kStarts = {"http://", "https://", "ftp://", "www."};

// Only ASCII capitals are folded, so the prefixes must be written in lower case.
bool StartsAt(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<LinkRun> SplitLinks(std::string_view text) {
  std::vector<LinkRun> runs;
  std::string plain;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t prefix = 0;
    // The four prefixes cannot match at the same position, so at most one sets `prefix`.
    for (std::string_view start : kStarts)
      if (StartsAt(text, i, start)) prefix = start.size();
    if (prefix == 0) {
      plain += text[i++];
      continue;
    }
    // A link needs at least one accepted byte after its prefix.
    std::size_t end = i + prefix;
    // ASCII only: a full-width stop or a Chinese word after an address ends it.
    while (end < text.size() && text[end] > ' ' && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    if (end == i + prefix) {  // a bare prefix is text
      plain += text.substr(i, prefix);
      i = end;
      continue;
    }
    // Pending plain text is flushed before the link, so the runs keep their order and joining them
    // gives the text back.
    if (!plain.empty()) runs.push_back(LinkRun{false, std::move(plain)});
    plain.clear();
    runs.push_back(LinkRun{true, std::string(text.substr(i, end - i))});
    i = end;
  }
  if (!plain.empty()) runs.push_back(LinkRun{false, std::move(plain)});
  return runs;
}

std::string LinkAddress(std::string_view link) {
  if (StartsAt(link, 0, "www.")) return "http://" + std::string(link);
  return std::string(link);
}

}  // namespace corvane::contacts
