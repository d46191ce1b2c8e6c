// TDownFileAdm: finding sources. A search asks the server for the file's
// holders (music files nobody offered us) or the contact list for the friend
// who is the download's last source, and offers each peer to the traversal,
// which calls AddSource for the reachable ones. Searches run as jobs.
#include <algorithm>
#include <random>

#include "app/text_list.h"
#include "net/command_record.h"
#include "share/down_file_adm.h"

namespace corvane::share {
namespace {

// One generator per thread, seeded once from random_device, so search and retry jobs running at
// the same time never share generator state.
std::mt19937& Random() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

// Music files are found through the server's index, and the update package
// through the holders the server knows; other files only at the friend who
// offered them.
bool SearchedAtServer(const TADownFile& download) {
  if (download.type == DownType::kUpdatePackage) return true;
  const std::string extension =
      app::AsciiLower(std::filesystem::path(download.destination).extension().string());
  return extension == ".mp3" || extension == ".wma" || extension == ".ape" || extension == ".ogg" ||
         extension == ".rm";
}

// Empty fields are kept: two adjacent separators give an empty part and an empty text gives one
// empty part, which is why Search strips empty entries afterwards.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// (count div 4) times: move a random entry to another random position.
void Shuffle(std::vector<std::string>& entries) {
  const std::size_t count = entries.size();
  // Lists of three or fewer keep their order; with 8 entries there are 2 moves.
  if (count <= 3) return;
  for (std::size_t round = 0; round < count / 4; ++round) {
    const std::size_t i = std::uniform_int_distribution<std::size_t>(0, count - 1)(Random());
    // j ranges over count-1 positions because it indexes the vector after the erase; when i equals
    // j the move would change nothing and is skipped.
    const std::size_t j = std::uniform_int_distribution<std::size_t>(0, count - 2)(Random());
    if (i == j) continue;
    std::string moved = std::move(entries[i]);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(j), std::move(moved));
  }
}

}  // namespace

void TDownFileAdm::StartSearch(const std::string& file_id) {
  jobs_.Start([this, file_id](std::stop_token) { Search(file_id); });
}

void TDownFileAdm::Search(const std::string& file_id) {
  std::string pcid, send_dir;
  std::int64_t last_source = 0, own_account = 0;
  int source_limit = 1;
  bool at_server = false, cache_fresh = false;
  std::vector<std::string> entries;
  {
    std::lock_guard guard(lock_);
    TADownFile* download = Find(file_id);
    // busy marks a search in progress, so a second search for the same download returns here;
    // every later path clears it at the end of Search.
    if (download == nullptr || !MayTransfer(*download) || download->busy) return;
    if (static_cast<int>(download->sources.size()) >= source_limit_) return;
    download->busy = true;
    pcid = download->pcid;
    send_dir = download->send_dir;
    last_source = download->last_source;
    own_account = own_account_;
    source_limit = source_limit_;
    // A non-empty send_dir always takes the friend branch, even for a music extension.
    at_server = SearchedAtServer(*download) && send_dir.empty();
    // Fresh means within cache_ms of the last server answer: with 30000 ms, an answer stored at
    // 10000 serves searches until 39999.
    cache_fresh =
        !download->cached_sources.empty() && clock_() - download->cache_ms < timing_.cache_ms;
    if (at_server && cache_fresh) entries = download->cached_sources;
  }

  if (at_server) {
    if (!cache_fresh) {
      // The server is asked without the lock held, because this hook blocks.
      const std::string answer =
          hooks_.get_file_id_info ? hooks_.get_file_id_info(file_id, pcid) : std::string();
      entries = Split(answer, '\x01');
      // The first two fields are not holder entries; min keeps the erase within a shorter answer.
      entries.erase(entries.begin(),
                    entries.begin() + std::min<std::ptrdiff_t>(2, std::ssize(entries)));
      entries.erase(std::remove(entries.begin(), entries.end(), std::string()), entries.end());
      if (entries.empty()) Report("Error 84342 FileID返回空");
      Shuffle(entries);
    }
    int offers = 0;
    while (!entries.empty()) {
      // Entries are taken from the back, so each tried entry leaves the list and only the untried
      // rest gets cached.
      const std::vector<std::string> parts = Split(entries.back(), '\x02');
      entries.pop_back();
      // parts[0] is the host, parts[1] the port, parts[2] the nat type (-1 when unparsable) and
      // parts[3] the account; an entry without a usable account is dropped.
      if (parts.size() < 4 || parts[3].empty()) continue;
      const std::int64_t account = net::ParseNumber(parts[3], 0);
      if (account == 0 || account == own_account) continue;
      SourceOffer offer{file_id,
                        account,
                        "",
                        false,
                        static_cast<int>(net::ParseNumber(parts[1], 0)),
                        parts[0],
                        static_cast<int>(net::ParseNumber(parts[2], -1))};
      if (!hooks_.offer_source || !hooks_.offer_source(offer)) continue;
      ++offers;
      std::lock_guard guard(lock_);
      const TADownFile* download = Find(file_id);
      // The lock is retaken per offer to see sources AddSource added meanwhile; the loop ends once
      // the download is gone, has source_limit sources, or source_limit+1 offers started, e.g.
      // limit 2 stops after 3 offers.
      if (download == nullptr || static_cast<int>(download->sources.size()) >= source_limit ||
          offers >= source_limit + 1)
        break;
    }
    std::lock_guard guard(lock_);
    if (TADownFile* download = Find(file_id)) {
      // The time is stamped only for a new answer, so reused entries expire on the original
      // schedule.
      if (!cache_fresh) download->cache_ms = clock_();
      download->cached_sources = std::move(entries);
    }
  } else if (hooks_.get_friend_info && last_source != 0) {
    const FriendInfo peer = hooks_.get_friend_info(last_source);
    if (!peer.ip.empty() && hooks_.offer_source)
      hooks_.offer_source(
          {file_id, last_source, send_dir, peer.same_lan, peer.port, peer.ip, peer.nat_type});
  }

  std::lock_guard guard(lock_);
  if (TADownFile* download = Find(file_id)) download->busy = false;
}

void TDownFileAdm::PeriodicSearch() {
  std::vector<std::string> due;
  {
    std::lock_guard guard(lock_);
    const std::int64_t now = clock_();
    for (const auto& download : downloads_) {
      // At most two periodic searches per download: the first once first_search_ms has passed
      // since last_search_ms, the second second_search_ms after that.
      if (!download->active || static_cast<int>(download->sources.size()) >= source_limit_ ||
          download->search_count >= 2)
        continue;
      const int wait =
          download->search_count == 0 ? timing_.first_search_ms : timing_.second_search_ms;
      if (now - download->last_search_ms < wait) continue;
      ++download->search_count;
      download->last_search_ms = now;
      due.push_back(download->file_id);
    }
  }
  for (const std::string& file_id : due) StartSearch(file_id);
}

void TDownFileAdm::RetryStalledDownloads() {
  jobs_.Start([this](std::stop_token) { RetryPass(false); });
}

void TDownFileAdm::RetryPass(bool single) {
  // Only one pass runs at a time; a pass requested while another runs is dropped, not queued.
  if (retry_running_.exchange(true)) return;
  std::vector<std::string> starts;
  {
    std::lock_guard guard(lock_);
    const int transferring = TransferringCount();
    if (transferring < active_limit_ && !downloads_.empty()) {
      const std::size_t count = downloads_.size();
      const std::size_t first =
          count > 7 ? std::uniform_int_distribution<std::size_t>(0, count - 1)(Random()) : 0;
      auto it = std::next(downloads_.begin(), static_cast<std::ptrdiff_t>(first));
      for (; it != downloads_.end() && TransferringCount() < active_limit_; ++it) {
        TADownFile& download = **it;
        if (download.busy) continue;
        // A download that is no longer stalled starts its counting over.
        if (!download.stalled) {
          download.retry_counter = 0;
          continue;
        }
        const int level = download.retry_level;
        if (level > 3) continue;
        const int counter = ++download.retry_counter;
        // Each level waits longer: level 0 is due on its first stalled pass, level 1 on its
        // second, level 2 on its fourth, level 3 on its ninth; past level 3 a download is not
        // retried here.
        const bool due = (level == 0 && counter >= 1) || (level == 1 && counter >= 2) ||
                         (level == 2 && counter > 3) || (level == 3 && counter > 8);
        if (!due) continue;
        download.retry_level = level + 1;
        download.retry_counter = 0;
        starts.push_back(download.file_id);
        // single stops after one start; otherwise at most the free slots plus one, e.g. limit 3
        // with 1 transferring allows 3 starts.
        if (single || static_cast<int>(starts.size()) >= active_limit_ - transferring + 1) break;
      }
    }
  }
  retry_running_ = false;
  for (const std::string& file_id : starts) StartSearch(file_id);
}

}  // namespace corvane::share
