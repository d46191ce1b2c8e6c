#pragma once
// TDownFileAdm: the download list. It keeps every download with its block map
// and sources, finds sources (the server's holders or the friend who offered
// the file), asks each accepted source for batches of blocks at the pace the
// source sets, queues arriving blocks for the block writer, verifies a finished
// file against the digest its sources announced and moves it into place, and
// downloads a corrupt file again.
//
// Threads: the tick thread (Start .. Stop, every Timing::tick_ms) drives the
// sources and finishes complete downloads; source searches and stalled retry
// passes run as jobs that Stop joins; peer messages and block datagrams arrive
// on the transport's workers; the status and the periodic search come from
// the transfer component's status thread. One lock (the list lock) guards the
// list, every download and every source. Hooks are raised without it, except
// send_dialog (a send that never waits) and diagnostic.
// Stop must not be called from a hook.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/job_runner.h"
#include "share/a_down_file.h"
#include "share/down_list_file.h"
#include "share/listening_file_name.h"
#include "share/peer_messages.h"
#include "share/source_traversal.h"
#include "share/transfer_clock.h"

namespace corvane::share {

class TDownFileAdm {
 public:
  // OnGetFriendInfo's answer; an empty ip means the account is unknown.
  struct FriendInfo {
    std::string ip;
    int port = 0;
    int nat_type = 0;
    bool same_lan = false;
  };
  using SourceOffer = share::SourceOffer;
  struct Hooks {
    // OnGetFileIDInfo: the server's holder list for a FileID (entries joined by
    // 0x01, the first two not entries), empty when none or no answer. Blocks.
    std::function<std::string(const std::string& file_id, const std::string& pcid)>
        get_file_id_info;
    std::function<FriendInfo(std::int64_t account)> get_friend_info;  // OnGetFriendInfo
    // The traversal's OfferSource: true when a connection attempt started; it
    // calls AddSource when the peer turns out reachable.
    std::function<bool(const SourceOffer& offer)> offer_source;
    // A dialog record sent without waiting (OnUdpRequestDlg).
    std::function<void(const std::string& host, int port, const std::string& record)> send_dialog;
    std::function<void(int status, std::int32_t value)> down_statu;  // OnDownStatu
    // OnDownFinish(destination, size, type, delivered-by text).
    std::function<void(const std::string& destination, std::int64_t size, int type,
                       const std::string& delivered)>
        down_finish;
    // OnPlayOnline(FileID, listening file, continue): raised without the lock.
    std::function<void(const std::string& file_id, const std::string& file_name, bool continu)>
        play_online;
    std::function<void(const std::string& text)> history;     // a DownHistory.txt line
    std::function<void(const std::string& text)> diagnostic;  // free to discard
  };
  // The block writer: blocks are copied into its queue, never written here.
  struct Writer {
    std::function<bool(const std::filesystem::path& file, std::uint64_t size)> register_file;
    std::function<void(const std::filesystem::path& file, std::string_view bytes,
                       std::uint64_t offset)>
        queue_write;
    // Applies the file's queued writes, then closes it.
    std::function<void(const std::filesystem::path& file)> close;
  };
  struct Timing {
    int tick_ms = 50;
    int cache_ms = 30000;        // server holder entries stay usable this long
    int first_search_ms = 4000;  // periodic searches after a start
    int second_search_ms = 20000;
    int listening_refill_ms = 300;  // a listening download refills at most this often
  };
  // What the tests and the front ends read of one download.
  struct Progress {
    std::uint64_t size = 0;
    std::int64_t bytes_received = 0;
    std::int64_t bytes_in_order = 0;  // the leading bytes that all arrived
    std::int64_t bytes_last_second = 0;
    std::size_t sources = 0;
    bool complete = false;
    bool stalled = true;
    bool active = false;
    int pass_count = 0;
    std::string sum_id;
    bool write_failed = false;  // stopped: its temporary file or its destination could not be written
  };

  static constexpr int kMaxTimeouts = 10;
  static constexpr int kMaxInfoRequests = 3;

  TDownFileAdm(MsClock clock, Hooks hooks, Writer writer, Timing timing);
  ~TDownFileAdm();  // Stop
  TDownFileAdm(const TDownFileAdm&) = delete;
  TDownFileAdm& operator=(const TDownFileAdm&) = delete;

  // Starts the tick thread.
  void Start();
  // Stops the tick thread and every search and retry job, and joins them.
  void Stop();

  void SetOwnAccount(std::int64_t account);
  void SetActiveLimit(int limit);
  void SetSourceLimit(int limit);  // below 1 is taken as 1
  // The user's work folder: TempDown lives under it.
  void SetWorkFolder(const std::filesystem::path& folder);
  // The program folder: the listening files and their padding file
  // (Online.dll).
  void SetProgramFolder(const std::filesystem::path& folder);
  // Whether a finished listening download is verified and saved to its
  // destination.
  void SetDownloadWhileListening(bool on);
  int SourceLimit() const;

  // --- Operations ---
  // True when a download was added or one with this FileID already existed.
  bool AddDownload(const std::string& file_id, const std::string& destination,
                   const std::string& pcid, DownType type, bool active, std::int64_t last_source,
                   const std::string& send_dir, std::uint64_t size);
  void StartDownload(const std::string& file_id);
  void StopDownload(const std::string& file_id);
  void CancelDownload(const std::string& file_id);
  void StopAllDownloads();
  // Records a reachable peer as a source; false when the download is missing
  // or the transfer limits do not allow it.
  bool AddSource(const std::string& file_id, std::int64_t account, bool same_lan, int nat_type,
                 int port, const std::string& host);
  // What OfferSource checks first: not our own account, the download exists,
  // the account is not yet its source, and it may transfer.
  bool MayOffer(const std::string& file_id, std::int64_t account) const;
  // One pass of the stalled retry, in a job.
  void RetryStalledDownloads();
  // Asks for OnPlayOnline with continue once another 100 KiB of the listening
  // download arrived.
  void RequestContinuePlay(const std::string& file_id);

  // --- Peer messages (transport workers); host:port is where it came from ---
  void HandleFileInfo(const std::string& file_id, std::int64_t account, const std::string& info,
                      const std::string& host, int port);
  void HandleRefusal(const std::string& file_id, std::int64_t account, const std::string& host,
                     int port);
  void HandleBlock(const BlockDatagram& block, const std::string& host, int port);
  // Bytes before which a listening download announces play (more than this).
  static constexpr std::int64_t kPlayAfterBytes = 102399;

  // --- Status thread ---
  // The status text of type-0 downloads; close_second closes their counters.
  std::string StatusText(bool close_second);
  std::size_t NormalDownloadCount() const;
  void PeriodicSearch();
  std::optional<Progress> GetProgress(const std::string& file_id) const;
  std::vector<std::filesystem::path> TempFileNames() const;

  // --- Resumable list ---
  // Type-0 downloads with their list positions, and the count of all downloads.
  std::vector<DownListEntry> SavedList(std::size_t& count) const;
  // Adds a download read back from the list, inactive and stalled, and builds
  // its pending blocks (one with every block received is complete at once);
  // false when skipped (no destination, its FileID or destination already
  // listed, or bytes received but no temporary file).
  bool Restore(const DownListEntry& saved);

  // One tick; the tick thread calls it. Public for tests.
  void Tick();

 private:
  using Downloads = std::list<std::unique_ptr<TADownFile>>;

  // Callers hold lock_.
  TADownFile* Find(const std::string& file_id) const;
  int TransferringCount() const;
  bool MayTransfer(const TADownFile& download) const;
  std::vector<std::uint64_t> TakeBlocks(TADownFile& download, std::size_t most);
  bool Refill(TADownFile& download);
  // Sends code 35 "0" when `send`, books the source's bytes, removes it and
  // returns the position after it.
  std::list<TAFileSource>::iterator Release(TADownFile& download,
                                            std::list<TAFileSource>::iterator source, bool send);
  void ReleaseAll(TADownFile& download);
  void TickSources(TADownFile& download, std::int64_t now);
  TADownFile* AddLocked(const std::string& file_id, const std::string& destination,
                        const std::string& pcid, DownType type, bool active,
                        std::int64_t last_source, const std::string& send_dir, std::uint64_t size,
                        bool restoring);
  void Report(const std::string& text) const;
  static DownListEntry ListEntryOf(const TADownFile& download, std::size_t index);
  // Puts a checked download whose file could not be moved back into the list.
  void KeepUnmoved(const TADownFile& download);

  // Source search (down_file_adm_search.cpp).
  void StartSearch(const std::string& file_id);
  void Search(const std::string& file_id);
  void RetryPass(bool single);
  // Completion (down_file_adm_completion.cpp): runs without the lock.
  void Complete(std::unique_ptr<TADownFile> download);
  // Closes the temporary file, then deletes it (cancelled) or checks and moves it.
  void Finish(std::unique_ptr<TADownFile> download);
  void CompleteListening(const TADownFile& download);

  const MsClock clock_;
  const Hooks hooks_;
  const Writer writer_;
  const Timing timing_;

  mutable std::mutex lock_;  // the list lock
  Downloads downloads_;
  // Finished downloads out of the list while their digest is checked and
  // they are moved: a list saved meanwhile still names them, so a run that
  // dies before the move resumes them instead of forgetting them.
  std::vector<DownListEntry> completing_;
  std::int64_t own_account_ = 0;
  int active_limit_ = 2;
  int source_limit_ = 1;
  std::filesystem::path work_folder_;
  std::filesystem::path program_folder_;
  bool download_while_listening_ = false;
  ListeningFileName listening_names_;

  std::atomic<bool> retry_running_{false};
  net::JobRunner jobs_;  // searches and retry passes

  std::mutex tick_sleep_;
  std::condition_variable tick_wake_;
  bool tick_stop_ = false;
  std::thread tick_thread_;
};

}  // namespace corvane::share
