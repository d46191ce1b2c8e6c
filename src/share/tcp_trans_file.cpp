/*
 * Builds the transfer object by wiring its upload list, download list, block writer and traversal
 * to one another and to the published events, then sends each peer dialog and block datagram to
 * the right one. The constructor hands the parts lambdas that capture this, so the download list's
 * source offers and the traversal's add_source and may_serve come back through this class's own
 * methods. A status thread rebuilds a snapshot of the status texts and counts under status_lock_,
 * and GetStatus only copies that snapshot. Settings are read under settings_lock_ and copied out
 * before any list or disk call.
 */
#include "share/tcp_trans_file.h"

#include <chrono>
#include <utility>

#include "net/command_record.h"
#include "share/down_history_log.h"
#include "share/down_list_file.h"
#include "share/file_id.h"

namespace corvane::share {

TTCPTransFile::TTCPTransFile(Events events, Seams seams, Timing timing, MsClock clock)
    : events_(std::move(events)),
      seams_(std::move(seams)),
      timing_(timing),
      offered_(clock),
      exchanges_(clock),
      writer_(TWriteFileAdm::Hooks{.beep = {}, .diagnostic = seams_.diagnostic}),
      uploads_(clock, {.get_file_dir = events_.on_get_file_dir,
                       .down_statu = events_.on_down_statu,
                       .diagnostic = seams_.diagnostic}),
      downloads_(
          clock,
          {.get_file_id_info = events_.on_get_file_id_info,
           .get_friend_info = events_.on_get_friend_info,
           .offer_source =
               [this](const SourceOffer& offer) {
                 // Goes through this class's OfferSource, so a set offer_source seam also replaces
                 // the traversal for the sources the download list finds.
                 return OfferSource(offer.file_id, offer.account, offer.send_dir, offer.same_lan,
                                    offer.port, offer.host, offer.nat_type);
               },
           .send_dialog = [this](const std::string& host, int port,
                                 const std::string& record) { SendDialog(host, port, record); },
           .down_statu = events_.on_down_statu,
           .down_finish = events_.on_down_finish,
           .play_online = events_.on_play_online,
           .history =
               [this](const std::string& text) {
                 // The folder is copied under the lock, and the file is appended after the lock is
                 // released, so a slow write never holds up the settings.
                 std::filesystem::path folder;
                 {
                   std::lock_guard guard(settings_lock_);
                   folder = program_folder_;
                 }
                 AppendDownHistory(folder / kDownHistoryFileName, text);
               },
           .diagnostic = seams_.diagnostic},
          {.register_file = [this](const std::filesystem::path& file,
                                   std::uint64_t size) { return writer_.Register(file, size); },
           .queue_write = [this](const std::filesystem::path& file, std::string_view bytes,
                                 std::uint64_t offset) { writer_.QueueWrite(file, bytes, offset); },
           .close = [this](const std::filesystem::path& file) { writer_.Close(file); }},
          timing.download),
      traversal_(clock ? clock : MsClock(SteadyMs),
                 {.own_account = [this] { return OwnAccount(); },
                  .own_nat_type = [this] { return OwnNatType(); },
                  .may_offer = [this](const std::string& file_id,
                                      std::int64_t account) { return MayOffer(file_id, account); },
                  .request_dialog =
                      [this](const std::string& host, int port, const std::string& record,
                             bool wait, int timeout_ms) {
                        // With no event set, this returns an empty string, which the traversal
                        // reads as no reply; the serial passed is always empty.
                        return events_.on_udp_request_dlg
                                   ? events_.on_udp_request_dlg(host, port, record, wait, "",
                                                                timeout_ms)
                                   : std::string();
                      },
                  .tell_con_me = events_.on_tell_con_me,
                  .add_source =
                      [this](const SourceOffer& reached) {
                        // Reorders the reached offer's fields into AddSource's parameter order.
                        AddSource(reached.file_id, reached.account, reached.same_lan,
                                  reached.nat_type, reached.port, reached.host);
                      },
                  .may_serve =
                      [this](std::int64_t requester, const std::string& file_id,
                             const std::string& send_dir) {
                        return MayServe(requester, file_id, send_dir);
                      }},
                 timing.traversal) {}

// Shutdown joins the status thread before the member is destroyed, since destroying a joinable
// std::thread ends the program.
TTCPTransFile::~TTCPTransFile() { Shutdown(); }

void TTCPTransFile::Start() {
  {
    std::lock_guard guard(status_sleep_);
    // A second Start while the thread runs does nothing. After Shutdown the thread is joined and
    // no longer joinable, so Start runs again and clears the stop flag.
    if (status_thread_.joinable()) return;
    status_stop_ = false;
  }
  uploads_.StartIdleCheck(timing_.idle_check_ms, timing_.idle_limit_ms);
  downloads_.Start();
  status_thread_ = std::thread([this] {
    std::unique_lock sleep(status_sleep_);
    // wait_for returns false only on time-out without a stop, so a pass runs once every status_ms,
    // and Shutdown's notify ends the wait at once.
    while (!status_wake_.wait_for(sleep, std::chrono::milliseconds(timing_.status_ms),
                                  [this] { return status_stop_; })) {
      // The lock is released during the pass so that Shutdown can set the stop flag without
      // waiting for the lists.
      sleep.unlock();
      StatusPass();
      sleep.lock();
    }
  });
}

void TTCPTransFile::Shutdown() {
  {
    std::lock_guard guard(status_sleep_);
    status_stop_ = true;
  }
  status_wake_.notify_all();
  // Joined before the lists stop, because StatusPass calls into both of them.
  if (status_thread_.joinable()) status_thread_.join();
  downloads_.Stop();
  uploads_.StopIdleCheck();
}

void TTCPTransFile::StatusPass() {
  bool close_second = false;
  {
    std::lock_guard guard(status_lock_);
    // With the default 200 ms period, passes 5, 10, 15… close a second, that is, one pass in five,
    // about once a second.
    close_second = ++status_passes_ % 5 == 0;
  }
  // Built outside status_lock_, so GetStatus never waits on the upload or download list.
  std::string upload_text = uploads_.UploadStatus(close_second);
  std::string download_text = downloads_.StatusText(close_second);
  const std::size_t downloads = downloads_.NormalDownloadCount();
  const std::size_t uploads = uploads_.UploadCount();
  {
    std::lock_guard guard(status_lock_);
    upload_status_ = std::move(upload_text);
    download_status_ = std::move(download_text);
    status_downloads_ = downloads;
    status_uploads_ = uploads;
  }
  // The periodic search runs only on a closing pass, after the new snapshot is published.
  if (close_second) downloads_.PeriodicSearch();
}

void TTCPTransFile::SetOwnAccount(std::int64_t account) {
  {
    std::lock_guard guard(settings_lock_);
    own_account_ = account;
  }
  downloads_.SetOwnAccount(account);
}

std::int64_t TTCPTransFile::OwnAccount() const {
  std::lock_guard guard(settings_lock_);
  return own_account_;
}

void TTCPTransFile::SetOwnNatType(int nat_type) {
  std::lock_guard guard(settings_lock_);
  own_nat_type_ = nat_type;
}

int TTCPTransFile::OwnNatType() const {
  std::lock_guard guard(settings_lock_);
  return own_nat_type_;
}

void TTCPTransFile::SetBandwidth(int kbps) {
  std::lock_guard guard(settings_lock_);
  // SetBandwidth(0) or SetBandwidth(-5) stores 40.
  bandwidth_ = kbps < 1 ? kDefaultBandwidth : kbps;
}

int TTCPTransFile::Bandwidth() const {
  std::lock_guard guard(settings_lock_);
  return bandwidth_;
}

void TTCPTransFile::SetUploadChannels(int channels) { uploads_.SetChannelLimit(channels); }
void TTCPTransFile::SetWorkFolder(const std::filesystem::path& folder) {
  {
    std::lock_guard guard(settings_lock_);
    work_folder_ = folder;
  }
  downloads_.SetWorkFolder(folder);
}

void TTCPTransFile::SetProgramFolder(const std::filesystem::path& folder) {
  {
    std::lock_guard guard(settings_lock_);
    program_folder_ = folder;
  }
  downloads_.SetProgramFolder(folder);
}

void TTCPTransFile::SetDownloadWhileListening(bool on) { downloads_.SetDownloadWhileListening(on); }

void TTCPTransFile::RequestContinuePlay(const std::string& file_id) {
  downloads_.RequestContinuePlay(file_id);
}

void TTCPTransFile::SetActiveLimit(int limit) { downloads_.SetActiveLimit(limit); }
void TTCPTransFile::SetSourceLimit(int limit) { downloads_.SetSourceLimit(limit); }

int TTCPTransFile::SourceLimitFromPoints(std::int64_t points) {
  // Each bound is exclusive: 499 gives 1, 500 gives 2, 1999 gives 2 and 2000 gives 3; negative
  // points give 1.
  if (points < 500) return 1;
  if (points < 2000) return 2;
  if (points < 4000) return 3;
  if (points < 10000) return 4;
  return 5;
}

bool TTCPTransFile::AddDownload(const std::string& file_id, const std::string& destination,
                                const std::string& pcid, DownType type, bool active,
                                std::int64_t last_source, const std::string& send_dir,
                                std::uint64_t size) {
  return downloads_.AddDownload(file_id, destination, pcid, type, active, last_source, send_dir,
                                size);
}

bool TTCPTransFile::OfferSource(const std::string& file_id, std::int64_t account,
                                const std::string& send_dir, bool same_lan, int port,
                                const std::string& ip, int nat_type) {
  const SourceOffer offer{file_id, account, send_dir, same_lan, port, ip, nat_type};
  // A set seam replaces the traversal entirely, so no attempt thread starts.
  return seams_.offer_source ? seams_.offer_source(offer) : traversal_.OfferSource(offer);
}

void TTCPTransFile::NoteTraversalAddress(std::int64_t account, const std::string& host, int port) {
  traversal_.NoteTraversalAddress(account, host, port);
}

void TTCPTransFile::ServeConnectRequest(std::int64_t requester, const std::string& file_id,
                                        const std::string& send_dir, int requester_port,
                                        const std::string& requester_ip, int requester_nat_type) {
  traversal_.ServeConnectRequest(requester, file_id, send_dir, requester_port, requester_ip,
                                 requester_nat_type);
}

bool TTCPTransFile::ExpectsNoticeFrom(std::int64_t account, const std::string& host) {
  return traversal_.ExpectsNoticeFrom(account, host);
}

bool TTCPTransFile::MayServe(std::int64_t requester, const std::string& file_id,
                             const std::string& send_dir) const {
  // The channel check comes first, so a full holder never touches the disk.
  if (!uploads_.BelowChannelLimit()) return false;
  std::string path;
  // A named path counts only if it was offered to this requester; otherwise the path stays empty
  // and the answer is false. Without a named path, the share index's path is used, and without
  // that event the answer is false.
  if (!send_dir.empty())
    path = offered_.IsOffered(requester, file_id, send_dir) ? send_dir : std::string();
  else if (events_.on_get_file_dir)
    path = events_.on_get_file_dir(file_id);
  std::error_code error;
  // The error_code overload does not throw, so a missing path, a directory or an unreadable path
  // all give false.
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool TTCPTransFile::AddSource(const std::string& file_id, std::int64_t account, bool same_lan,
                              int nat_type, int port, const std::string& host) {
  return downloads_.AddSource(file_id, account, same_lan, nat_type, port, host);
}

bool TTCPTransFile::MayOffer(const std::string& file_id, std::int64_t account) const {
  return downloads_.MayOffer(file_id, account);
}

void TTCPTransFile::StartDownload(const std::string& file_id) { downloads_.StartDownload(file_id); }
void TTCPTransFile::CancelDownload(const std::string& file_id) {
  downloads_.CancelDownload(file_id);
}
void TTCPTransFile::StopDownload(const std::string& file_id) { downloads_.StopDownload(file_id); }
void TTCPTransFile::StopAllDownloads() { downloads_.StopAllDownloads(); }
void TTCPTransFile::RetryStalledDownloads() { downloads_.RetryStalledDownloads(); }

std::size_t TTCPTransFile::LoadDownloadList() {
  std::filesystem::path folder;
  {
    std::lock_guard guard(settings_lock_);
    folder = work_folder_;
  }
  std::size_t restored = 0;
  // Entries that Restore refuses are skipped and not counted.
  for (const DownListEntry& saved : LoadDownList(folder / kDownListFileName, folder))
    if (downloads_.Restore(saved)) ++restored;
  return restored;
}

bool TTCPTransFile::SaveDownloadList() {
  std::filesystem::path folder;
  {
    std::lock_guard guard(settings_lock_);
    folder = work_folder_;
  }
  std::size_t count = 0;
  // SavedList fills count, which is written together with the entries.
  const std::vector<DownListEntry> saved = downloads_.SavedList(count);
  // Every block the snapshot marks received was queued before it was taken.
  writer_.Flush();
  return SaveDownList(folder / kDownListFileName, count, saved);
}

void TTCPTransFile::GetStatus(std::string& upload_text, std::string& download_text,
                              std::size_t& downloads, std::size_t& uploads) const {
  std::lock_guard guard(status_lock_);
  upload_text = upload_status_;
  download_text = download_status_;
  downloads = status_downloads_;
  uploads = status_uploads_;
}

std::optional<TDownFileAdm::Progress> TTCPTransFile::GetDownloadProgress(
    const std::string& file_id) const {
  return downloads_.GetProgress(file_id);
}

std::vector<std::filesystem::path> TTCPTransFile::TempFileNames() const {
  return downloads_.TempFileNames();
}

std::string TTCPTransFile::GetFileDigest(const std::string& path) const {
  // A digest the upload list already has is preferred; otherwise the file is read to compute one.
  std::string digest = uploads_.DigestForPath(path);
  return digest.empty() ? FileDigest(path) : digest;
}

bool TTCPTransFile::PathAllowed(std::int64_t account, const std::string& file_id,
                                const std::string& path, const std::string& host, int port) const {
  // Without an is_known_peer seam, the standing offer alone decides.
  if (!offered_.Allows(account, host, file_id, path)) return false;
  return !seams_.is_known_peer || seams_.is_known_peer(account, host, port);
}

void TTCPTransFile::SendDialog(const std::string& host, int port, const std::string& record) const {
  // Sent without waiting and with time-out 0; any reply is dropped.
  if (events_.on_udp_request_dlg) events_.on_udp_request_dlg(host, port, record, false, "", 0);
}

void TTCPTransFile::Report(const std::string& text) const {
  if (seams_.diagnostic) seams_.diagnostic(text);
}

TTCPTransFile::DialogOutcome TTCPTransFile::HandlePeerDialog(const std::string& message,
                                                             const std::string& host, int port) {
  const std::optional<PeerMessage> read = ParsePeerMessage(message);
  // An unparsable message returns handled false and reply code 0, leaving the reply to the caller.
  if (!read) return {};
  const std::int64_t own = OwnAccount();
  switch (read->code) {
    case kCodeGetFileInfo: {
      std::string answer;
      if (read->has_holder_path &&
          !PathAllowed(read->account, read->file_id, read->holder_path, host, port))
        answer = kAnswerFileNoExists;
      else
        answer = uploads_.FileInfoAnswer(read->file_id, read->holder_path);
      // Only a granting answer records the exchange, so a refused requester cannot later pass the
      // check in ServeBlocks.
      if (answer != kAnswerMaxSend && answer != kAnswerFileNoExists)
        exchanges_.Record(host, port, read->file_id, read->account);
      SendDialog(host, port, BuildFileInfo(read->file_id, own, answer));
      return {true, net::kReplyOk};
    }
    case kCodeGetBlocks:
      ServeBlocks(*read, host, port);
      // The blocks go out through ServeBlocks' own datagrams or its release.
      return {true, net::kReplyFail};
    case kCodeRelease:
      // Kind "1" is a holder refusing this side's download. Any other release ends an upload, and
      // only when it comes from the address that completed the exchange, so another address cannot
      // end someone else's upload.
      if (read->kind == "1") {
        downloads_.HandleRefusal(read->file_id, read->account, host, port);
      } else if (exchanges_.Completed(host, port, read->file_id, read->account)) {
        uploads_.ReleaseUpload(read->file_id, read->account);
        offered_.Release(read->account, host, read->file_id);
        // Forgotten, so that later block requests from that address are refused until a new
        // exchange.
        exchanges_.Forget(host, port, read->file_id, read->account);
      }
      return {true, net::kReplyOk};
    case kCodeFileInfo:
      downloads_.HandleFileInfo(read->file_id, read->account, read->info, host, port);
      return {true, net::kReplyOk};
    default:
      return {};
  }
}

void TTCPTransFile::ServeBlocks(const PeerMessage& message, const std::string& host, int port) {
  const std::int64_t own = OwnAccount();
  const int bandwidth = Bandwidth();
  // Only the address that completed the exchange for this file under this
  // account is served, and a holder-side path only as offered.
  const bool refused =
      !exchanges_.Completed(host, port, message.file_id, message.account) ||
      (message.has_holder_path &&
       !PathAllowed(message.account, message.file_id, message.holder_path, host, port));
  // std::exchange yields true for the first block only and leaves first false for the rest.
  bool first = true;
  for (const std::uint64_t block : message.blocks) {
    TUpFileAdm::Served served;
    // When refused, served keeps no bytes, so the first block falls into the release below.
    if (!refused)
      served = uploads_.ServeBlock(message.account, message.file_id, message.holder_path, block,
                                   std::exchange(first, false));
    if (!served.bytes) {
      // At or above the channel limit, the report names the source limit; otherwise it names
      // missing data.
      const bool full = served.uploads >= uploads_.ChannelLimit();
      Report(std::string(full ? "Error 33267 出错,下载源超限:" : "Error 8218 出错,没取到数据:") +
             message.file_id + "-" + std::to_string(message.account));
      // One release ends the whole request; any later blocks in it are not served.
      SendDialog(host, port, BuildRelease(message.file_id, own, true));
      return;
    }
    if (message.has_holder_path)
      offered_.NoteServed(message.account, message.file_id, served.bytes->size());
    if (events_.on_udp_send_data)
      events_.on_udp_send_data(
          host, port,
          BuildBlockDatagram(message.file_id, block, own, HolderPacingMs(bandwidth, served.uploads),
                             *served.bytes));
  }
  // The loop never runs for an empty block list, so a refused empty request gets its release here.
  if (message.blocks.empty() && refused)
    SendDialog(host, port, BuildRelease(message.file_id, own, true));
}

void TTCPTransFile::HandleBlockDatagram(const std::string& datagram, const std::string& host,
                                        int port) {
  const std::optional<BlockDatagram> block = ParseBlockDatagram(datagram);
  // A datagram that does not parse is dropped without a reply.
  if (block) downloads_.HandleBlock(*block, host, port);
}

}  // namespace corvane::share
