/*
 * Keeps the list of downloads under lock_, and each download's sources, block map and counters.
 * Start runs a thread that calls Tick every tick_ms; Tick paces each source's requests, drops
 * failing sources, starts new searches and hands finished downloads to Complete. The Handle
 * methods take incoming file information, refusals and blocks, and check each against a current
 * source. Hooks that send dialogs are called with lock_ held; StartSearch, Complete and
 * play_online are called only after it is released. Restore adds a download with its block map
 * left empty, then loads the saved received flags before the first Refill.
 */
#include "share/down_file_adm.h"

#include <algorithm>
#include <chrono>

#include "app/text_list.h"
#include "net/command_record.h"
#include "share/file_id.h"

namespace corvane::share {
namespace {

// Trims surrounding whitespace and lowercases ASCII, so two paths that differ only in those ways
// count as one destination. A blank destination gives "", which AddLocked rejects.
std::string DestinationKey(const std::string& destination) {
  const auto first = destination.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = destination.find_last_not_of(" \t\r\n");
  return app::AsciiLower(destination.substr(first, last - first + 1));
}

}  // namespace

// An empty clock falls back to SteadyMs.
TDownFileAdm::TDownFileAdm(MsClock clock, Hooks hooks, Writer writer, Timing timing)
    : clock_(clock ? std::move(clock) : MsClock(SteadyMs)),
      hooks_(std::move(hooks)),
      writer_(std::move(writer)),
      timing_(timing) {}

// Stopping here joins the tick thread before any member it uses is destroyed.
TDownFileAdm::~TDownFileAdm() { Stop(); }

void TDownFileAdm::Start() {
  {
    std::lock_guard guard(tick_sleep_);
    // Start does nothing while a thread is running; after Stop has joined it, the thread is no
    // longer joinable, so Start can run it again.
    if (tick_thread_.joinable()) return;
    tick_stop_ = false;
  }
  tick_thread_ = std::thread([this] {
    std::unique_lock sleep(tick_sleep_);
    // With a predicate, wait_for returns false on a timeout with no stop request, so Tick runs
    // once per tick_ms. It returns true as soon as Stop sets tick_stop_ and notifies.
    while (!tick_wake_.wait_for(sleep, std::chrono::milliseconds(timing_.tick_ms),
                                [this] { return tick_stop_; })) {
      // Tick runs without tick_sleep_ held, so Stop can set the flag while a tick is in progress;
      // Tick takes lock_ on its own.
      sleep.unlock();
      Tick();
      sleep.lock();
    }
  });
}

void TDownFileAdm::Stop() {
  {
    std::lock_guard guard(tick_sleep_);
    // The flag is set under tick_sleep_ before the notify, so the thread cannot miss it between
    // checking the predicate and going back to sleep.
    tick_stop_ = true;
  }
  tick_wake_.notify_all();
  if (tick_thread_.joinable()) tick_thread_.join();
  // The jobs are stopped only after the tick thread has been joined.
  jobs_.RequestStop();
  jobs_.JoinAll();
}

void TDownFileAdm::SetOwnAccount(std::int64_t account) {
  std::lock_guard guard(lock_);
  own_account_ = account;
}

void TDownFileAdm::SetActiveLimit(int limit) {
  std::lock_guard guard(lock_);
  // There is no clamp here: with a limit of 0 or less, only downloads that are already
  // transferring may take sources (see MayTransfer).
  active_limit_ = limit;
}

void TDownFileAdm::SetSourceLimit(int limit) {
  std::lock_guard guard(lock_);
  // Clamped to at least 1, so AddSource can always hold one source.
  source_limit_ = std::max(limit, 1);
}

int TDownFileAdm::SourceLimit() const {
  std::lock_guard guard(lock_);
  return source_limit_;
}

void TDownFileAdm::SetWorkFolder(const std::filesystem::path& folder) {
  std::lock_guard guard(lock_);
  work_folder_ = folder;
}

void TDownFileAdm::SetProgramFolder(const std::filesystem::path& folder) {
  std::lock_guard guard(lock_);
  program_folder_ = folder;
}

void TDownFileAdm::SetDownloadWhileListening(bool on) {
  std::lock_guard guard(lock_);
  download_while_listening_ = on;
}

void TDownFileAdm::RequestContinuePlay(const std::string& file_id) {
  std::lock_guard guard(lock_);
  if (TADownFile* download = Find(file_id)) {
    // Marks the bytes received so far; HandleBlock restarts playback once more than
    // kPlayAfterBytes further bytes have arrived.
    download->continue_mark = download->bytes_received;
    download->continue_requested = true;
  }
}

// Callers hold lock_. Returns the first download with this id, or null.
TADownFile* TDownFileAdm::Find(const std::string& file_id) const {
  for (const auto& download : downloads_)
    if (download->file_id == file_id) return download.get();
  return nullptr;
}

int TDownFileAdm::TransferringCount() const {
  return static_cast<int>(std::count_if(downloads_.begin(), downloads_.end(),
                                        [](const auto& d) { return d->Transferring(); }));
}

bool TDownFileAdm::MayTransfer(const TADownFile& download) const {
  // A download already transferring may always go on; others only while fewer than active_limit_
  // are transferring. With a limit of 2 and two transferring, a third gets no sources.
  return download.Transferring() || TransferringCount() < active_limit_;
}

void TDownFileAdm::Report(const std::string& text) const {
  if (hooks_.diagnostic) hooks_.diagnostic(text);
}

bool TDownFileAdm::AddDownload(const std::string& file_id, const std::string& destination,
                               const std::string& pcid, DownType type, bool active,
                               std::int64_t last_source, const std::string& send_dir,
                               std::uint64_t size) {
  std::lock_guard guard(lock_);
  return AddLocked(file_id, destination, pcid, type, active, last_source, send_dir, size, false) !=
         nullptr;
}

// Callers hold lock_. Returns null for a zero size, an empty id, a blank destination, or a
// destination any download already uses, including one with the same id. Only after that check
// does a download with the same id get returned as it is, so AddDownload reports true for it.
TADownFile* TDownFileAdm::AddLocked(const std::string& file_id, const std::string& destination,
                                    const std::string& pcid, DownType type, bool active,
                                    std::int64_t last_source, const std::string& send_dir,
                                    std::uint64_t size, bool restoring) {
  if (size == 0 || file_id.empty()) return nullptr;
  const std::string key = DestinationKey(destination);
  if (key.empty()) return nullptr;
  for (const auto& download : downloads_)
    if (DestinationKey(download->destination) == key) return nullptr;
  if (TADownFile* existing = Find(file_id)) return existing;

  // Only one listening download is kept: adding another releases and drops the earlier ones,
  // without passing them to Complete.
  if (type == DownType::kListening) {
    for (auto it = downloads_.begin(); it != downloads_.end();) {
      if ((*it)->type == DownType::kListening) {
        ReleaseAll(**it);
        it = downloads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  auto download = std::make_unique<TADownFile>();
  download->file_id = file_id;
  download->destination = destination;
  download->temp_file = TempDownPath(work_folder_, destination);
  download->pcid = pcid;
  download->send_dir = send_dir;
  download->type = type;
  download->size = size;
  download->active = active;
  download->last_source = last_source;
  download->pass_limit =
      type == DownType::kListening ? TADownFile::kListeningPassLimit : TADownFile::kPassLimit;
  download->last_search_ms = clock_();
  download->blocks.Reset(BlockCount(size));
  // When restoring, the block map stays empty so that Restore can load the received flags before
  // the first Refill.
  if (!restoring) download->blocks.Refill();
  if (type == DownType::kListening) {
    download->listening = std::make_unique<ListeningFile>();
    download->listening->Prepare(listening_names_.Next(program_folder_, destination), size,
                                 program_folder_ / "Online.dll");
  }
  downloads_.push_back(std::move(download));
  return downloads_.back().get();
}

void TDownFileAdm::StartDownload(const std::string& file_id) {
  {
    std::lock_guard guard(lock_);
    TADownFile* download = Find(file_id);
    if (download == nullptr) return;
    // Starting again clears a write failure and the retry and search counters. StartSearch runs
    // after lock_ is released.
    download->active = true;
    download->write_failed = false;
    download->retry_level = 0;
    download->last_search_ms = clock_();
    download->search_count = 0;
  }
  StartSearch(file_id);
}

void TDownFileAdm::StopDownload(const std::string& file_id) {
  std::lock_guard guard(lock_);
  if (TADownFile* download = Find(file_id)) {
    download->active = false;
    // The download stays in the list; each of its sources is sent a release and dropped.
    ReleaseAll(*download);
  }
}

void TDownFileAdm::CancelDownload(const std::string& file_id) {
  std::unique_ptr<TADownFile> removed;
  {
    std::lock_guard guard(lock_);
    for (auto it = downloads_.begin(); it != downloads_.end(); ++it) {
      if ((*it)->file_id != file_id) continue;
      (*it)->cancel = true;
      ReleaseAll(**it);
      removed = std::move(*it);
      downloads_.erase(it);
      break;
    }
  }
  if (removed) Complete(std::move(removed));
}

void TDownFileAdm::StopAllDownloads() {
  std::vector<std::unique_ptr<TADownFile>> removed;
  {
    std::lock_guard guard(lock_);
    for (auto it = downloads_.begin(); it != downloads_.end();) {
      TADownFile& download = **it;
      // Only normal downloads that are transferring are removed; listening and idle downloads
      // stay.
      if (download.type == DownType::kNormal && download.Transferring()) {
        download.active = false;
        ReleaseAll(download);
        removed.push_back(std::move(*it));
        it = downloads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The temporary files stay: the list was saved before.
  for (auto& download : removed)
    if (download->writer_registered && writer_.close) writer_.close(download->temp_file);
}

bool TDownFileAdm::MayOffer(const std::string& file_id, std::int64_t account) const {
  std::lock_guard guard(lock_);
  // No offer is made for our own account, for a download not allowed to transfer, or for an
  // account that is already a source.
  if (account == own_account_) return false;
  const TADownFile* download = Find(file_id);
  if (download == nullptr || !MayTransfer(*download)) return false;
  return std::none_of(download->sources.begin(), download->sources.end(),
                      [account](const TAFileSource& s) { return s.account == account; });
}

bool TDownFileAdm::AddSource(const std::string& file_id, std::int64_t account, bool same_lan,
                             int nat_type, int port, const std::string& host) {
  std::lock_guard guard(lock_);
  TADownFile* download = Find(file_id);
  if (download == nullptr || !MayTransfer(*download)) return false;
  auto source = std::find_if(download->sources.begin(), download->sources.end(),
                             [account](const TAFileSource& s) { return s.account == account; });
  if (source == download->sources.end()) {
    // A new account beyond source_limit_ is refused. A known account is updated with its new
    // address even at the limit.
    if (static_cast<int>(download->sources.size()) >= source_limit_) return false;
    source = download->sources.emplace(download->sources.end());
    source->account = account;
  }
  source->host = host;
  source->port = port;
  source->nat_type = nat_type;
  source->same_lan = same_lan;
  // A fresh or updated source resets the pass count and the stalled flag.
  download->last_source = account;
  download->pass_count = 0;
  download->stalled = false;
  return true;
}

std::list<TAFileSource>::iterator TDownFileAdm::Release(TADownFile& download,
                                                        std::list<TAFileSource>::iterator source,
                                                        bool send) {
  // With send set, the source is told it is released. The bytes it delivered are added to that
  // account's total in delivered, which accumulates over repeated releases. Returns the position
  // after the erased source.
  if (send && hooks_.send_dialog)
    hooks_.send_dialog(source->host, source->port,
                       BuildRelease(download.file_id, own_account_, false));
  if (source->bytes_received > 0) {
    auto delivered = std::find_if(download.delivered.begin(), download.delivered.end(),
                                  [&](const auto& pair) { return pair.first == source->account; });
    if (delivered == download.delivered.end())
      download.delivered.emplace_back(source->account, source->bytes_received);
    else
      delivered->second += source->bytes_received;
  }
  return download.sources.erase(source);
}

void TDownFileAdm::ReleaseAll(TADownFile& download) {
  while (!download.sources.empty()) Release(download, std::prev(download.sources.end()), true);
}

bool TDownFileAdm::Refill(TADownFile& download) {
  // Allows at most pass_limit + 1 passes. With pass_limit 3, calls at counts 0 to 3 refill; at
  // count 4 the call returns false. A pass that finds no block left to fetch marks the download
  // complete.
  if (download.pass_count > download.pass_limit) return false;
  ++download.pass_count;
  if (download.blocks.Refill() == 0) {
    download.complete = true;
    return false;
  }
  return true;
}

std::vector<std::uint64_t> TDownFileAdm::TakeBlocks(TADownFile& download, std::size_t most) {
  if (download.complete) return {};
  const BlockMap& blocks = download.blocks;
  // A listening download with blocks still out with sources (received below count minus pending)
  // is refilled on a timer even while blocks are pending. For example, 100 blocks, 60 received and
  // 10 pending gives 60 < 90, so the 30 outstanding blocks are asked for again at most once per
  // listening_refill_ms. Other downloads refill only when nothing is pending.
  if (download.type == DownType::kListening &&
      blocks.Received() < blocks.Count() - blocks.Pending()) {
    // Blocks are out with sources: ask again for the lost ones soon, so the
    // player is not kept waiting for a whole pass.
    const std::int64_t now = clock_();
    if (now - download.last_listening_refill_ms >= timing_.listening_refill_ms) {
      download.last_listening_refill_ms = now;
      if (!Refill(download)) return {};
    }
  } else if (blocks.Pending() == 0 && !Refill(download)) {
    return {};
  }
  return download.blocks.Take(most);
}

void TDownFileAdm::Tick() {
  std::vector<std::unique_ptr<TADownFile>> finished;
  std::vector<std::string> searches;
  {
    std::lock_guard guard(lock_);
    const std::int64_t now = clock_();
    // Walks from the back. std::next(it).base() is the forward position of the current download,
    // and the position erase returns, turned back into a reverse iterator, is the next download to
    // visit.
    for (auto it = downloads_.rbegin(); it != downloads_.rend();) {
      TADownFile& download = **it;
      if (download.complete) {
        // A finished download reaches Complete with cancel false, unlike one from CancelDownload.
        download.cancel = false;
        ReleaseAll(download);
        finished.push_back(std::move(*it));
        it = Downloads::reverse_iterator(downloads_.erase(std::next(it).base()));
        continue;
      }
      if (!download.sources.empty()) {
        // When passes run out while sources remain, all sources are dropped, the pass count resets
        // and a new search is queued.
        if (download.pass_count > download.pass_limit) {
          Report("Error 0232 出错,下载意外断开");
          ReleaseAll(download);
          searches.push_back(download.file_id);
          download.pass_count = 0;
        } else {
          TickSources(download, now);
          if (download.sources.empty()) {
            Report("Error 533 源为0了,自动续传");
            searches.push_back(download.file_id);
          }
        }
      }
      ++it;
    }
  }
  // Searches and completions run after lock_ is released.
  for (const std::string& file_id : searches) StartSearch(file_id);
  for (auto& download : finished) Complete(std::move(download));
}

void TDownFileAdm::TickSources(TADownFile& download, std::int64_t now) {
  // Last first. `it` is the position after the source in hand, so a removal
  // (which returns that position) keeps the walk going.
  for (auto it = download.sources.end(); it != download.sources.begin();) {
    const auto current = std::prev(it);
    it = current;
    TAFileSource& source = *current;
    // Each source is served at its own interval, derived from its pacing and whether it is on the
    // same LAN.
    const int interval = SourceIntervalMs(source.pacing_ms, source.same_lan);
    if (now - source.last_tick_ms < interval) continue;
    source.last_tick_ms = now;
    if (source.timeouts >= kMaxTimeouts) {
      Report("Error 02332 出错,下载源网络出错");
      it = Release(download, current, true);
      continue;
    }
    // Until a source is accepted, the file-information request is resent once per interval, up to
    // kMaxInfoRequests times. After that the source is dropped without a release.
    if (!source.accepted) {
      if (source.info_requests < kMaxInfoRequests) {
        ++source.info_requests;
        if (hooks_.send_dialog)
          hooks_.send_dialog(source.host, source.port,
                             BuildGetFileInfo(download.file_id, own_account_, download.send_dir));
      } else {
        Report("Error 0266456 没有GUID返回");
        it = Release(download, current, false);
      }
      continue;
    }
    // With more than three batches outstanding, the source waits up to two intervals after its
    // last request, then counts a timeout and forgets what is outstanding. With a batch of 8, 25
    // outstanding and a 100 ms interval, it waits until 200 ms after the last request.
    if (source.outstanding > 3 * source.batch) {
      if (now - source.last_request_ms <= 2 * static_cast<std::int64_t>(interval)) continue;
      Report("Error 0222332 一个包超时了");
      ++source.timeouts;
      source.outstanding = 0;
    }
    source.batch = BatchSize(interval);
    const std::vector<std::uint64_t> blocks =
        TakeBlocks(download, static_cast<std::size_t>(source.batch));
    // No blocks for this source means the download has none to give out this tick, so the
    // remaining sources are skipped.
    if (blocks.empty()) break;
    source.last_request_ms = now;
    // Counted per block; HandleBlock takes one off for each block that arrives.
    source.outstanding += static_cast<int>(blocks.size());
    if (hooks_.send_dialog)
      hooks_.send_dialog(source.host, source.port,
                         BuildGetBlocks(download.file_id, blocks, own_account_, download.send_dir));
  }
}

void TDownFileAdm::HandleFileInfo(const std::string& file_id, std::int64_t account,
                                  const std::string& info, const std::string& host, int port) {
  std::lock_guard guard(lock_);
  TADownFile* download = Find(file_id);
  if (download == nullptr) return;
  auto source =
      std::find_if(download->sources.begin(), download->sources.end(), [&](const TAFileSource& s) {
        return s.account == account && s.host == host && s.port == port;
      });
  if (source == download->sources.end()) return;
  // An empty answer, a missing file or a full holder drops the source without a release.
  if (info.empty() || info == kAnswerFileNoExists || info == kAnswerMaxSend) {
    Release(*download, source, false);
    return;
  }
  // The first answer fixes sum_id. A source that answers with a different digest is released, so
  // blocks come only from matching content.
  if (download->sum_id.empty()) {
    download->sum_id = info;
  } else if (download->sum_id != info) {
    Release(*download, source, true);
    return;
  }
  source->accepted = true;
  source->info_requests = 0;
  source->pacing_ms = TAFileSource::kAcceptedPacingMs;
}

void TDownFileAdm::HandleRefusal(const std::string& file_id, std::int64_t account,
                                 const std::string& host, int port) {
  std::lock_guard guard(lock_);
  TADownFile* download = Find(file_id);
  if (download == nullptr) return;
  auto source =
      std::find_if(download->sources.begin(), download->sources.end(), [&](const TAFileSource& s) {
        return s.account == account && s.host == host && s.port == port;
      });
  if (source != download->sources.end()) Release(*download, source, false);
}

void TDownFileAdm::HandleBlock(const BlockDatagram& block, const std::string& host, int port) {
  std::string play_file;
  bool play_continue = false;
  {
    std::lock_guard guard(lock_);
    TADownFile* download = Find(block.file_id);
    // A block index beyond the map is ignored.
    if (download == nullptr || block.block >= download->blocks.Count()) return;
    // Only a current source's datagrams count: a block from anyone else could
    // plant bytes the sampled digest never looks at.
    auto source = std::find_if(
        download->sources.begin(), download->sources.end(), [&](const TAFileSource& s) {
          return s.account == block.account && s.host == host && s.port == port;
        });
    if (source == download->sources.end()) return;
    const auto length = static_cast<std::int64_t>(block.data.size());
    // The source is credited before the length check, so any datagram from it counts as traffic
    // and clears its timeouts.
    source->bytes_received += length;
    source->bytes_this_second += length;
    source->pacing_ms = block.pacing_ms;
    if (source->outstanding > 0)
      --source->outstanding;
    else
      Report("Error 6465 出错,包没有丢");
    source->timeouts = 0;
    download->stalled = false;
    download->idle_seconds = 0;

    // Every block but the last is 1024 bytes; the last exactly what is left.
    if (block.data.size() != BlockLength(download->size, block.block)) return;
    // A normal download registers its temporary file with the writer on the first block of the
    // right length.
    if (download->type != DownType::kListening && !download->writer_registered &&
        writer_.register_file) {
      download->writer_registered = writer_.register_file(download->temp_file, download->size);
      if (!download->writer_registered) {
        // No room for the temporary file (or no access): the download stops
        // before the block counts as received, and goes on when started again.
        download->write_failed = true;
        download->active = false;
        ReleaseAll(*download);
        Report("Error 0033 出错,无法写入临时文件 - " + download->temp_file.string());
        return;
      }
    }
    // A duplicate or rejected block is not counted again.
    if (!download->blocks.MarkReceived(block.block)) return;
    const std::int64_t received_before = download->bytes_received;
    download->bytes_received += length;
    download->bytes_this_second += length;
    if (download->type == DownType::kListening) {
      if (download->complete || !download->listening ||
          !download->listening->WriteBlock(block.block * kBlockSize, block.data))
        return;
      // Playback starts once more than kPlayAfterBytes had arrived before this block; a continue
      // request waits for the same amount beyond continue_mark.
      if (!download->play_started && received_before > kPlayAfterBytes) {
        download->play_started = true;
        play_file = download->listening->Path().string();
      } else if (download->continue_requested &&
                 received_before - download->continue_mark > kPlayAfterBytes) {
        download->continue_requested = false;
        play_file = download->listening->Path().string();
        play_continue = true;
      }
    } else {
      // A normal download only queues the write at the block's offset; playback applies only to
      // listening downloads.
      if (writer_.queue_write)
        writer_.queue_write(download->temp_file, block.data, block.block * kBlockSize);
      return;
    }
  }
  // play_online runs after lock_ is released.
  if (!play_file.empty() && hooks_.play_online)
    hooks_.play_online(block.file_id, play_file, play_continue);
}

std::optional<TDownFileAdm::Progress> TDownFileAdm::GetProgress(const std::string& file_id) const {
  std::lock_guard guard(lock_);
  const TADownFile* download = Find(file_id);
  if (download == nullptr) return std::nullopt;
  Progress progress;
  progress.size = download->size;
  progress.bytes_received = download->bytes_received;
  // Counts the leading run of received blocks, capped at the size because the last block is
  // shorter. For a size of 2500 with 3 leading blocks, 3072 is capped to 2500.
  progress.bytes_in_order = static_cast<std::int64_t>(
      std::min<std::uint64_t>(download->blocks.LeadingReceived() * kBlockSize, download->size));
  progress.bytes_last_second = download->bytes_last_second;
  progress.sources = download->sources.size();
  progress.complete = download->complete;
  progress.stalled = download->stalled;
  progress.active = download->active;
  progress.pass_count = download->pass_count;
  progress.sum_id = download->sum_id;
  progress.write_failed = download->write_failed;
  return progress;
}

std::vector<std::filesystem::path> TDownFileAdm::TempFileNames() const {
  std::lock_guard guard(lock_);
  std::vector<std::filesystem::path> names;
  for (const auto& download : downloads_) names.push_back(download->temp_file);
  return names;
}

DownListEntry TDownFileAdm::ListEntryOf(const TADownFile& download, std::size_t index) {
  DownListEntry entry;
  entry.index = index;
  entry.file_id = download.file_id;
  entry.file_dir = download.destination;
  entry.send_dir = download.send_dir;
  // The last source's account is stored as decimal text; Restore parses it back.
  entry.last_user_name = std::to_string(download.last_source);
  entry.received_bytes = download.bytes_received;
  entry.file_size = static_cast<std::int64_t>(download.size);
  entry.file_sum_id = download.sum_id;
  entry.received = download.blocks.ReceivedFlags();
  entry.pcid = download.pcid;
  return entry;
}

std::vector<DownListEntry> TDownFileAdm::SavedList(std::size_t& count) const {
  std::lock_guard guard(lock_);
  // count covers every download plus the completing entries, while saved holds only normal
  // downloads and completing entries. Each index keeps its position in the whole list, so skipped
  // listening downloads leave gaps.
  count = downloads_.size() + completing_.size();
  std::vector<DownListEntry> saved;
  std::size_t index = 0;
  for (const auto& download : downloads_) {
    const std::size_t position = index++;
    if (download->type == DownType::kNormal) saved.push_back(ListEntryOf(*download, position));
  }
  for (DownListEntry entry : completing_) {
    entry.index = index++;
    saved.push_back(std::move(entry));
  }
  return saved;
}

bool TDownFileAdm::Restore(const DownListEntry& saved) {
  std::lock_guard guard(lock_);
  // Rejects a blank destination, a size of zero or less, or an id already in the list.
  if (saved.file_dir.empty() || saved.file_size <= 0 || Find(saved.file_id) != nullptr)
    return false;
  const std::size_t before = downloads_.size();
  TADownFile* download = AddLocked(saved.file_id, saved.file_dir, saved.pcid, DownType::kNormal,
                                   false, net::ParseNumber(saved.last_user_name, 0), saved.send_dir,
                                   static_cast<std::uint64_t>(saved.file_size), true);
  // An unchanged list size means AddLocked handed back an existing download rather than adding
  // one.
  if (download == nullptr || downloads_.size() == before) return false;
  std::error_code error;
  // A saved download that claims bytes but has no temporary file is dropped; AddLocked appended it
  // last, so pop_back removes it.
  if (saved.received_bytes != 0 && !std::filesystem::exists(download->temp_file, error)) {
    downloads_.pop_back();
    return false;
  }
  download->sum_id = saved.file_sum_id;
  download->bytes_received = saved.received_bytes;
  // The received flags are loaded first, so the Refill builds pending blocks only from unreceived
  // ones; that Refill counts as the first pass.
  download->blocks.LoadReceived(download->blocks.Count(), saved.received);
  Refill(*download);
  return true;
}

}  // namespace corvane::share
