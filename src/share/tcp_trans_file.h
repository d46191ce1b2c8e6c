#pragma once
// TTCPTransFile: the one object through which the program uses peer transfer.
// It owns the upload list, the download list and the status thread, answers
// the peer dialogs (codes 28, 35, 36, 37) and block datagrams, and reaches
// everything outside itself through its nine events and the seams below.
//
// It also owns the block writer: the resumable list (Downhis.ini in the work
// folder) is saved only after the writer flushed every block the list marks as
// received, so a list read back after a crash never claims a block that is not
// on the disk. DownHistory.txt goes to the program folder.
//
// Lifecycle: construct, set the events and seams, Start (threads run), use,
// Shutdown or destroy (every thread stopped and joined). Events are raised on
// whichever thread does the work (transport workers, the tick, status and
// idle threads, search jobs); handlers take their own locks and never call
// Shutdown.
//
// Holder-side paths: a request naming a path on our disk (field 192) is served
// only inside a standing offer of that path and FileID to the requesting
// account at the requesting address (Offered()) and, when is_known_peer is
// set, from an address the contact list holds for that account. Anything else
// reads as a missing file. The friend's release ends the offer.
//
// Blocks: a block request is served only to the address that completed the
// file-information exchange for that file under that account (Exchanges());
// anyone else is told the holder cannot serve, and gets no block.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "share/digest_exchanges.h"
#include "share/down_file_adm.h"
#include "share/offered_paths.h"
#include "share/source_traversal.h"
#include "share/up_file_adm.h"
#include "share/write_file_adm.h"

namespace corvane::share {

class TTCPTransFile {
 public:
  using FriendInfo = TDownFileAdm::FriendInfo;
  using SourceOffer = TDownFileAdm::SourceOffer;

  // The nine published events.
  struct Events {
    std::function<std::string(const std::string& file_id)> on_get_file_dir;
    std::function<void(const std::string& file_id, const std::string& send_dir,
                       std::int64_t account)>
        on_tell_con_me;
    std::function<std::string(const std::string& file_id, const std::string& pcid)>
        on_get_file_id_info;
    std::function<void(int status, std::int32_t value)> on_down_statu;
    std::function<void(const std::string& file_dir, std::int64_t size, int type,
                       const std::string& delivered)>
        on_down_finish;
    std::function<FriendInfo(std::int64_t account)> on_get_friend_info;
    // Request(host, port, time-out, unenciphered, serial, wait, payload); the
    // reply.
    std::function<std::string(const std::string& host, int port, const std::string& payload,
                              bool wait, const std::string& alsh, int timeout_ms)>
        on_udp_request_dlg;
    std::function<void(const std::string& host, int port, const std::string& data)>
        on_udp_send_data;
    std::function<void(const std::string& file_id, const std::string& file_name, bool continu)>
        on_play_online;
  };

  // Parts connected from the rest of the share subsystem.
  struct Seams {
    // Replaces the traversal's OfferSource when set (a front end that knows
    // its peers are reachable); it should call AddSource for a reachable peer.
    std::function<bool(const SourceOffer& offer)> offer_source;
    // Safe form of field 192: the contact list holds host:port for account.
    std::function<bool(std::int64_t account, const std::string& host, int port)> is_known_peer;
    // Texts of caught failures and protocol events; off unless set.
    std::function<void(const std::string& text)> diagnostic;
  };

  // Periods, shortened by tests; the defaults are the program's.
  struct Timing {
    TDownFileAdm::Timing download;
    int status_ms = 200;
    int idle_check_ms = TUpFileAdm::kIdleCheckMs;
    int idle_limit_ms = TUpFileAdm::kIdleLimitMs;
    SourceTraversal::Timing traversal;
  };

  // What HandlePeerDialog decided: the automatic reply's code (144 or 145).
  struct DialogOutcome {
    bool handled = false;  // one of the four codes
    std::int32_t reply_code = 0;
  };

  static constexpr int kDefaultBandwidth = 40;

  // clock: SteadyMs when empty.
  TTCPTransFile(Events events, Seams seams, Timing timing, MsClock clock);
  ~TTCPTransFile();  // Shutdown
  TTCPTransFile(const TTCPTransFile&) = delete;
  TTCPTransFile& operator=(const TTCPTransFile&) = delete;

  // Starts the tick, idle-check and status threads.
  void Start();
  // Stops every thread and search and joins them; upload entries are removed.
  void Shutdown();

  // --- Settings ---
  void SetOwnAccount(std::int64_t account);
  std::int64_t OwnAccount() const;
  void SetOwnNatType(int nat_type);
  int OwnNatType() const;
  void SetBandwidth(int kbps);  // below 1 means the default 40
  int Bandwidth() const;
  void SetUploadChannels(int channels);
  // Holds Downhis.ini and TempDown.
  void SetWorkFolder(const std::filesystem::path& folder);
  // Holds DownHistory.txt.
  void SetProgramFolder(const std::filesystem::path& folder);
  void SetDownloadWhileListening(bool on);
  void SetActiveLimit(int limit);
  void SetSourceLimit(int limit);
  // The source limit an account's points earn: 1 below 500 ... 5 from 10000.
  static int SourceLimitFromPoints(std::int64_t points);

  // --- Operations ---
  bool AddDownload(const std::string& file_id, const std::string& destination,
                   const std::string& pcid, DownType type, bool active, std::int64_t last_source,
                   const std::string& send_dir, std::uint64_t size);
  bool OfferSource(const std::string& file_id, std::int64_t account, const std::string& send_dir,
                   bool same_lan, int port, const std::string& ip, int nat_type);
  bool AddSource(const std::string& file_id, std::int64_t account, bool same_lan, int nat_type,
                 int port, const std::string& host);
  bool MayOffer(const std::string& file_id, std::int64_t account) const;
  void StartDownload(const std::string& file_id);
  void CancelDownload(const std::string& file_id);
  void StopDownload(const std::string& file_id);
  void StopAllDownloads();
  // Number of downloads restored.
  std::size_t LoadDownloadList();
  // False when the list could not be written (the old one stays).
  bool SaveDownloadList();
  void RetryStalledDownloads();
  void GetStatus(std::string& upload_text, std::string& download_text, std::size_t& downloads,
                 std::size_t& uploads) const;
  std::optional<TDownFileAdm::Progress> GetDownloadProgress(const std::string& file_id) const;
  std::vector<std::filesystem::path> TempFileNames() const;
  void RequestContinuePlay(const std::string& file_id);
  std::string GetFileDigest(const std::string& path) const;

  // --- Traversal (transport workers) ---
  // A holder's traversal notice came from host:port.
  void NoteTraversalAddress(std::int64_t account, const std::string& host, int port);
  // A relayed connect request (code 18, kind "TCP"): the notice to the requester.
  void ServeConnectRequest(std::int64_t requester, const std::string& file_id,
                           const std::string& send_dir, int requester_port,
                           const std::string& requester_ip, int requester_nat_type);
  // True while a connect request to `account` waits for its notice and `host`
  // is the holder's IP as the request named it.
  bool ExpectsNoticeFrom(std::int64_t account, const std::string& host);

  // --- Peer traffic (transport workers) ---
  DialogOutcome HandlePeerDialog(const std::string& message, const std::string& host, int port);
  void HandleBlockDatagram(const std::string& datagram, const std::string& host, int port);

  OfferedPaths& Offered() { return offered_; }
  DigestExchanges& Exchanges() { return exchanges_; }
  TUpFileAdm& Uploads() { return uploads_; }
  TDownFileAdm& Downloads() { return downloads_; }
  // One rebuild of both status texts; every fifth closes the second. Public for
  // tests.
  void StatusPass();

 private:
  // The holder's check before it sends a traversal notice: a free upload
  // channel and the file (an offered path, or the share index's).
  bool MayServe(std::int64_t requester, const std::string& file_id,
                const std::string& send_dir) const;
  bool PathAllowed(std::int64_t account, const std::string& file_id, const std::string& path,
                   const std::string& host, int port) const;
  void ServeBlocks(const PeerMessage& message, const std::string& host, int port);
  void SendDialog(const std::string& host, int port, const std::string& record) const;
  void Report(const std::string& text) const;

  const Events events_;
  const Seams seams_;
  const Timing timing_;

  mutable std::mutex settings_lock_;
  std::int64_t own_account_ = 0;
  int own_nat_type_ = 0;
  int bandwidth_ = kDefaultBandwidth;
  std::filesystem::path work_folder_;
  std::filesystem::path program_folder_;

  OfferedPaths offered_;
  DigestExchanges exchanges_;
  TWriteFileAdm writer_;  // before the download list, which queues into it
  TUpFileAdm uploads_;
  TDownFileAdm downloads_;

  mutable std::mutex status_lock_;  // the texts, their counts and the pass counter
  std::string upload_status_;
  std::string download_status_;
  // Counted by the status pass with its texts, so that the window reading
  // them never waits for the download list, which the transfers keep busy.
  std::size_t status_downloads_ = 0;
  std::size_t status_uploads_ = 0;
  int status_passes_ = 0;

  // Last: its attempts call into the lists, so they are joined first.
  SourceTraversal traversal_;

  std::mutex status_sleep_;
  std::condition_variable status_wake_;
  bool status_stop_ = false;
  std::thread status_thread_;
};

}  // namespace corvane::share
