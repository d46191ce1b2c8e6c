#pragma once
// The network search: the request a search list sends to the server's file
// endpoint, the reply's results for each kind, their order and grouping, and
// the up to twenty lists the search page keeps.
//
// Kinds: 0 the files of one account, 1 a keyword, 2 the holders of one file.
// Threads: the request and parsing run on a worker; SearchLists belongs to the
// UI thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "share/a_file.h"

namespace corvane::share {

enum class SearchKind { kAccount = 0, kKeyword = 1, kHolders = 2 };

inline constexpr int kMaxShownHolders = 99;

// Code 12 with 51 (enciphered for keywords only), 52, 69 "100", 70 "2", 72 the
// text (wire text), 59 the kind, 73 "5".
std::string BuildSearchRequest(SearchKind kind, const std::string& own_account,
                               const std::string& password, const std::string& text);

// The results of field 133 (already UTF-8): one per holder; entries without an
// owner account or with size 0 are dropped, a missing type reads as 3.
std::vector<TAFile> ParseSearchReply(SearchKind kind, const std::string& text);

// By name; descending when the first two already come ascending, ascending
// otherwise (so a second sort of the same list turns it round).
void SortResultsByName(std::vector<TAFile>& results);

// Consecutive results with one FileID; shown = the holders in the list, or the
// server's count when it gave one, at most 99.
struct ResultGroup {
  std::size_t first = 0;
  std::size_t count = 0;
  int shown = 0;
};
std::vector<ResultGroup> GroupResults(const std::vector<TAFile>& results);
// "(共NN个)" with NN two digits.
std::string GroupCountText(int shown);

// One search: its kind, text and results (filled when its reply came).
struct SearchList {
  int id = 0;
  SearchKind kind = SearchKind::kKeyword;
  std::string text;
  std::vector<TAFile> results;
  bool done = false;
};

class SearchLists {
 public:
  static constexpr std::size_t kMaxLists = 20;

  // Appends a list and makes it current; the oldest goes when twenty are
  // kept already. The new list's id.
  int Start(SearchKind kind, std::string text);
  // The list with that id, nullptr when it was removed meanwhile.
  SearchList* Find(int id);
  SearchList* Current();
  const SearchList* Current() const;
  bool IsCurrent(int id) const;
  std::size_t Count() const { return lists_.size(); }
  // 1-based number of the current list; 0 without lists.
  std::size_t CurrentNumber() const { return lists_.empty() ? 0 : current_ + 1; }
  // "n/count".
  std::string Label() const;
  void Previous();  // both wrap round
  void Next();
  // Removes the current list; the one before it becomes current.
  void CloseCurrent();

 private:
  std::vector<SearchList> lists_;
  std::size_t current_ = 0;
  int next_id_ = 1;
};

}  // namespace corvane::share
