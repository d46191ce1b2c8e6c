#pragma once
// The address box's rules: what a typed text becomes (completion with a
// modifier key, address or quick search), and the drop-down list of recent
// addresses (at most 200, the newest typed text on top).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "browser/web_global_option.h"

namespace corvane::browser {

inline constexpr const char* kBlankAddress = "about:blank";
inline constexpr std::size_t kAddressListSize = 200;

enum class Completion { kNone, kShift, kAlt, kCtrl, kCtrlShift };

// With a modifier held on Enter, a text not beginning with "http://" is
// completed ("http://" + text + "." + domain; "http://www." + text + ".com.cn",
// ".com" or ".net"). `domain` is the community domain without a leading dot.
std::string CompleteAddress(std::string_view text, Completion completion, std::string_view domain);

// A text starting with "http://www.", "www.", "http://ppp.", "ppp.",
// "http://" or "bbs." (any case) is an address, and so is one with the
// schemes "https://", "ppp://" or "file://".
bool LooksLikeAddress(std::string_view text);
// "http://" in front when the text names no scheme, one trailing "/" off.
std::string NormaliseAddress(std::string_view text);

// The query address of a quick search engine, "%s" standing for the words.
std::string SearchAddress(QuickSearch engine, std::string_view words);

// "转到"'s text to the address to open: the completion, then the address
// rule, else the quick search (or the text as typed without one).
std::string TypedTextToAddress(std::string_view text, Completion completion, QuickSearch engine,
                               std::string_view domain);

// The form addresses are compared in: every "%20" a blank, " -u" removed.
std::string ComparableAddress(std::string_view address);

// The address box's list, without the trailing "about:blank" the box shows.
class TAddressList {
 public:
  TAddressList() = default;
  explicit TAddressList(std::vector<std::string> entries);

  const std::vector<std::string>& Entries() const { return entries_; }
  // A page was shown: the list is cut to 200, and the address appended when
  // no entry equals it (ignoring case). Returns its index.
  std::size_t NoteShown(std::string_view address);
  // A text was typed and opened: the first entry equal to it, containing it
  // or contained in it (ignoring case, trimmed) goes, and the text is put on
  // top. "about:blank" is never entered.
  void NoteTyped(std::string_view text);
  bool Remove(std::string_view text);  // the entry equal to it
  void Clear() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
};

}  // namespace corvane::browser
