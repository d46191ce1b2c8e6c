/*
 * Builds the search request record and turns each reply kind into one TAFile per holder. It then
 * orders and groups those results for display, and keeps the rotating set of search lists.
 * GroupResults only joins adjacent results with one file_id, so it relies on the order that the
 * parsing or SortResultsByName leaves. SearchLists hands out increasing ids so that a reply can
 * find its list again, or nullptr once that list has been dropped.
 */
#include "share/search_results.h"

#include <algorithm>

#include "app/text_list.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"
#include "share/file_id.h"

namespace corvane::share {
namespace {

// Used when a holder string's third part does not parse as a number.
constexpr int kMissingNatType = 3;

// "ip 0x02 port 0x02 type 0x02 account" as the owner of a result.
bool TakeHolder(const std::string& holder, TAFile& file) {
  const std::vector<std::string> parts = app::SplitText(holder, '\x02', true, 4);
  file.owner_ip = parts[0];
  file.owner_port = static_cast<int>(net::ParseNumber(parts[1], 0));
  file.owner_nat_type = static_cast<int>(net::ParseNumber(parts[2], kMissingNatType));
  file.owner_account = parts[3];
  // A holder counts only when its account parses to a positive number; "0", an empty account or a
  // non-numeric one drops the result.
  return net::ParseNumber(file.owner_account, 0) > 0;
}

TAFile Result(const std::string& name, const std::string& size_text) {
  TAFile file;
  file.name = name;
  file.size = net::ParseNumber(size_text, 0);
  file.type = FileTypeOf(name);
  // A FileID is derived only for a positive size; results of size 0 are discarded by the callers
  // anyway.
  if (file.size > 0) file.file_id = MakeFileID(name, static_cast<std::uint64_t>(file.size));
  return file;
}

void AddHolders(const std::vector<std::string>& parts, std::size_t first, const TAFile& file,
                std::vector<TAFile>& results) {
  // A file without size or name yields nothing; otherwise each part from index `first` on yields
  // one copy of the file carrying that holder's owner fields.
  if (file.size <= 0 || file.name.empty()) return;
  for (std::size_t i = first; i < parts.size(); ++i) {
    TAFile held = file;
    if (TakeHolder(parts[i], held)) results.push_back(std::move(held));
  }
}

}  // namespace

std::string BuildSearchRequest(SearchKind kind, const std::string& own_account,
                               const std::string& password, const std::string& text) {
  // Only the keyword search enciphers the own account in field 51; the other kinds send it as it
  // is.
  const bool keyword = kind == SearchKind::kKeyword;
  return net::RecordBuilder(12)
      .Add(51, keyword ? net::HexEncipher(own_account, net::CommandKey()) : own_account)
      .Add(52, password)
      .Add(69, "100")
      .Add(70, "2")
      .Add(72, net::ToWireText(text))
      .Add(59, std::to_string(static_cast<int>(kind)))
      .Add(73, "5")
      .Take();
}

std::vector<TAFile> ParseSearchReply(SearchKind kind, const std::string& text) {
  std::vector<TAFile> results;
  switch (kind) {
    case SearchKind::kAccount: {
      const std::vector<std::string> entries = app::SplitText(text, '\t', true);
      // Kind 0 reply: the first four TAB entries are the one owner (ip, port, type, account),
      // rejoined with 0x02 so TakeHolder parses them like any holder. Each later entry is "name
      // 0x01 size" and inherits that owner. An owner without a valid account yields no results.
      if (entries.size() < 4) break;
      TAFile owner;
      if (!TakeHolder(entries[0] + '\x02' + entries[1] + '\x02' + entries[2] + '\x02' + entries[3],
                      owner))
        break;
      for (std::size_t i = 4; i < entries.size(); ++i) {
        const std::vector<std::string> parts = app::SplitText(entries[i], '\x01', true, 2);
        TAFile file = Result(parts[0], parts[1]);
        if (file.size <= 0 || file.name.empty()) continue;
        file.owner_ip = owner.owner_ip;
        file.owner_port = owner.owner_port;
        file.owner_nat_type = owner.owner_nat_type;
        file.owner_account = owner.owner_account;
        results.push_back(std::move(file));
      }
      break;
    }
    case SearchKind::kKeyword:
      // Kind 1 reply: each TAB entry is name, size, the server's holder count and then one holder
      // per remaining 0x01 part.
      for (const std::string& entry : app::SplitText(text, '\t')) {
        const std::vector<std::string> parts = app::SplitText(entry, '\x01', true, 3);
        TAFile file = Result(parts[0], parts[1]);
        file.extra = net::ParseNumber(parts[2], 0);
        AddHolders(parts, 3, file, results);
      }
      break;
    case SearchKind::kHolders: {
      // Kind 2 reply: the whole text is one file, name and size, followed by its holders.
      const std::vector<std::string> parts = app::SplitText(text, '\x01', true, 2);
      AddHolders(parts, 2, Result(parts[0], parts[1]), results);
      break;
    }
  }
  return results;
}

void SortResultsByName(std::vector<TAFile>& results) {
  // The direction is read from the list itself. If the first name is <= the second, the list
  // counts as ascending and is sorted descending; e.g. "a","b" becomes descending, while "b","a"
  // becomes ascending.
  const bool descending = results.size() >= 2 && results[0].name <= results[1].name;
  // Stable: the holders of one file keep their order next to each other.
  std::stable_sort(results.begin(), results.end(), [descending](const TAFile& a, const TAFile& b) {
    if (a.name != b.name) return descending ? a.name > b.name : a.name < b.name;
    // Equal names fall back to file_id, so different files of one name stay apart and each file's
    // holders form a single run for GroupResults.
    return a.file_id < b.file_id;
  });
}

std::vector<ResultGroup> GroupResults(const std::vector<TAFile>& results) {
  std::vector<ResultGroup> groups;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // A new group starts whenever the file_id differs from the first result of the current group;
    // equal file_ids that are not adjacent form separate groups.
    if (groups.empty() || results[i].file_id != results[groups.back().first].file_id)
      groups.push_back({i, 0, 0});
    ++groups.back().count;
  }
  for (ResultGroup& group : groups) {
    const std::int64_t extra = results[group.first].extra;
    // A non-zero server count wins over the number of holders in the run. E.g. extra 0 with 3
    // holders gives 3, and extra 250 is clamped to 99.
    const std::int64_t count = extra != 0 ? extra : static_cast<std::int64_t>(group.count);
    group.shown = static_cast<int>(std::clamp<std::int64_t>(count, 0, kMaxShownHolders));
  }
  return groups;
}

std::string GroupCountText(int shown) {
  // Values below 10 get a leading zero: 7 gives "(共07个)", and 12 gives "(共12个)".
  return "(共" + std::string(shown < 10 ? "0" : "") + std::to_string(shown) + "个)";
}

int SearchLists::Start(SearchKind kind, std::string text) {
  // With twenty lists kept, the front one (the oldest) is dropped before the new one is appended
  // and made current.
  if (lists_.size() >= kMaxLists) lists_.erase(lists_.begin());
  lists_.push_back({next_id_++, kind, std::move(text), {}, false});
  current_ = lists_.size() - 1;
  return lists_.back().id;
}

SearchList* SearchLists::Find(int id) {
  for (SearchList& list : lists_)
    if (list.id == id) return &list;
  return nullptr;
}

SearchList* SearchLists::Current() { return lists_.empty() ? nullptr : &lists_[current_]; }

const SearchList* SearchLists::Current() const { return lists_.empty() ? nullptr : &lists_[current_]; }

bool SearchLists::IsCurrent(int id) const { return !lists_.empty() && lists_[current_].id == id; }

std::string SearchLists::Label() const {
  return std::to_string(CurrentNumber()) + "/" + std::to_string(lists_.size());
}

void SearchLists::Previous() {
  // Previous from the first list wraps to the last; Next wraps from the last to the first through
  // the modulo.
  if (!lists_.empty()) current_ = current_ == 0 ? lists_.size() - 1 : current_ - 1;
}

void SearchLists::Next() {
  if (!lists_.empty()) current_ = (current_ + 1) % lists_.size();
}

void SearchLists::CloseCurrent() {
  if (lists_.empty()) return;
  lists_.erase(lists_.begin() + static_cast<std::ptrdiff_t>(current_));
  // When the first list is closed, current_ stays 0, so the list that followed it becomes current;
  // after the last list goes, Current() returns nullptr.
  if (current_ > 0) --current_;
}

}  // namespace corvane::share
