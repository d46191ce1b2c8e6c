#pragma once
// ShareIndex: the user's own catalogue of shared files. It loads the shared
// folders and their files from the local database at start-up (no disk scan),
// adds, refreshes and removes folders, announces and withdraws music files at
// the server (ShareAnnouncer), keeps the server's copy in step by checksum,
// indexes finished downloads, and tells the transfer layer which local path
// belongs to a FileID (GetFileDir, for OnGetFileDir).
//
// Index rules: a FileID is held once over all folders (the folder scanned
// first keeps it); a name that is not valid UTF-8 or cannot be carried in GBK
// is skipped with a logged reason; a blocked name is indexed and served but
// never announced.
//
// Threads: FindByFileID, GetFileDir and the counts may be called from any
// thread (the transport's receivers among them) and only take the share lock
// briefly. Folder scans, refreshes, the checksum sync and the default folder's
// move run on the index's own workers; the operations that say "blocks" wait
// for the database and the server's 100 ms batch pauses and are never called
// on the UI thread. Events are raised on the thread that does the work.
// Stop (or the destructor) ends and joins every worker.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/job_runner.h"
#include "share/client_database.h"
#include "share/files_group.h"
#include "share/share_announcer.h"
#include "share/share_index_store.h"

namespace corvane::share {

inline constexpr const char* kDefaultShareName = "音乐";

enum class AddFolderResult { kAdded, kWholeDrive, kExists };
enum class RefreshAllResult { kStarted, kBusy, kAlreadyRan };

// Texts the UI shows for the results above and around them.
inline constexpr const char* kWholeDriveText =
    "不能把您的一整个盘设为共享,请选择其子目录进行共享!";
inline constexpr const char* kWholeDriveTitle = "不能共享";
inline constexpr const char* kFolderExistsTitle = "不能增加";
inline constexpr const char* kRefreshBusyText =
    "系统正在后台向服务器更新文件列表信息,请稍后再更新!";
inline constexpr const char* kRefreshStartedText = "岚川开始在后台向服务器更新文件列表信息!";
// "目录名: " + path + " 已存在!不能再增加此目录!"
std::string FolderExistsText(const std::string& path);

inline constexpr const char* kServerDeliveredBy = "server";

struct ServerFileCounts {
  int added = 0;
  int failed = 0;
};

struct ShareIndexHooks {
  std::function<bool(std::string_view name)> is_blocked_name;
  std::function<void(const std::string& text)> status;  // the main window's status line
  std::function<void(const std::string& text)> log;     // skipped files, diagnostics
  std::function<void()> changed;                         // rebuild the share tree
  // Pauses (batch pauses, the sync's 500 ms); returns early on stop.
  // Unset: a real sleep that wakes on stop.
  std::function<void(std::chrono::milliseconds pause, std::stop_token stop)> sleep;
};

class ShareIndex {
 public:
  // db must outlive this object.
  ShareIndex(ClientDatabase& db, ShareServerLink link, ShareIndexHooks hooks);
  ~ShareIndex();  // Stop
  ShareIndex(const ShareIndex&) = delete;
  ShareIndex& operator=(const ShareIndex&) = delete;

  void SetIdentity(ShareIdentity identity) { announcer_.SetIdentity(std::move(identity)); }
  void SetDownloadFolder(const std::string& folder);
  // The download folder followed by "/音乐".
  std::string DefaultShareFolder() const;
  TFilesGroup& Group() { return group_; }
  ShareAnnouncer& Announcer() { return announcer_; }

  // Start-up: folders and files from the database (their dates follow from
  // the disk on a worker, then `changed`). Without any folder: one
  // checksum query (answer ignored) and the default share folder is created
  // on disk and added.
  void LoadShares();
  // Appends the folder (trailing "/" cut) and returns at once; a worker saves
  // the folder list, then scans, announces and saves the folder.
  AddFolderResult AddShareFolder(const std::string& path);
  // Each first-level subfolder as its own shared folder; how many were added.
  int AddShareSubfolders(const std::string& path);
  // Blocks. Withdraws the folder's files, deletes its rows, drops it and
  // saves the folder list. False when it was not shared.
  bool RemoveShareFolder(const std::string& folder);
  // Blocks. Every folder but the default share folder.
  void RemoveAllShareFolders();
  // Blocks. Deletes the file from the disk, its row, withdraws it and drops
  // it; false (nothing changed) when unknown or the disk refuses.
  bool DeleteSharedFile(const std::string& file_id);
  // Blocks. Drops files that left the disk (withdrawn), adds new ones
  // (announced), saves the folder.
  void RefreshFolder(const std::string& folder, std::stop_token stop = {});
  // Refresh of every folder on a worker: refused while a scan or sync runs,
  // and, once_per_run, after the first such one of this run (the auto-refresh
  // panel's timer asks again and again).
  RefreshAllResult RefreshAllFolders(bool once_per_run = true);
  // Blocks. The checksum sync: true when the server's copy differed and
  // everything was announced again.
  bool SyncWithServer(std::stop_token stop = {});
  void StartSync();
  // On a worker: the default share folder follows the download folder.
  void MoveDefaultShareFolder(const std::string& old_download, const std::string& new_download);

  std::optional<TAFile> FindByFileID(std::string_view file_id) const;
  // OnGetFileDir: the file's path; empty (and the FileID withdrawn at the
  // server) when the index does not have it.
  std::string GetFileDir(const std::string& file_id);
  // Blocks. Indexes (and announces with code 17) a finished download; its
  // folder is shared first when it is not. False when it was not added.
  bool AddFinishedDownload(const std::string& path, const std::string& delivered_by);

  // Blocks. The server names a file to share (code 33 with 79 "0"): the file
  // `name` in `subfolder` (empty: none) of the second shared folder is, when
  // it exists, added to that folder and announced as delivered by "server".
  // Names that are not one plain name each (".", "..", a "/") are refused.
  // True when the file is shared now; either way a counter grows.
  bool AddServerNamedFile(const std::string& name, const std::string& subfolder);
  // The counters of AddServerNamedFile since start ("AddOK:", "AddEr:").
  ServerFileCounts ServerFiles() const { return {server_files_added_, server_files_failed_}; }

  std::size_t CountFiles(std::string_view folder = {}) const { return group_.CountFiles(folder); }
  std::size_t CountMusic() const;
  // A new folder's scan or the checksum sync is running.
  bool Busy() const { return busy_ > 0; }

  // Blocks. Scans a shared folder's disk tree into the index; the files added.
  std::vector<TAFile> ScanFolder(const std::string& folder, std::stop_token stop = {});
  // Waits for every worker started so far (tests and the command line).
  void WaitIdle() { jobs_.JoinAll(); }
  void Stop();

 private:
  void ScanAnnounceSave(const std::string& folder, std::stop_token stop);
  // Adds the files among `paths` (a walk of `folder`) that the index can
  // carry and does not hold yet. A path `known` holds at the size the disk
  // gives is unchanged and skipped without further checks.
  std::vector<TAFile> AddFound(const std::string& folder, const std::vector<std::string>& paths,
                               const std::unordered_map<std::string, std::int64_t>& known,
                               std::stop_token stop);
  // A regular file whose path is UTF-8 and whose name GBK can carry.
  bool IsCarriedFile(const std::string& path) const;
  // Adds the file to `folder` (in the group), stores and announces it alone;
  // false when its FileID is shared already.
  bool AddAndAnnounce(const std::string& folder, const std::string& path,
                      const std::string& delivered_by);
  bool SaveFolderList();
  void SaveFolder(const std::string& folder);
  // A save of the folder failed since its last good one: a re-scan saves it
  // even when the disk did not change.
  bool SaveFailed(const std::string& folder) const;
  // Holds a folder's refresh count; false when the folder is gone or going.
  bool BeginRefresh(const std::string& folder);
  void EndRefresh(const std::string& folder);
  void WaitForRefreshes(const std::string& folder);
  bool StartJob(std::function<void(std::stop_token)> job, bool busy);
  void Status(const std::string& text) const;
  void Log(const std::string& text) const;
  void Changed() const;
  void Sleep(std::chrono::milliseconds pause, std::stop_token stop) const;

  ShareIndexStore store_;
  ShareIndexHooks hooks_;
  ShareAnnouncer announcer_;
  TFilesGroup group_;
  mutable std::mutex folder_lock_;  // download_folder_, unsaved_folders_
  std::string download_folder_;
  std::unordered_set<std::string> unsaved_folders_;  // guarded by folder_lock_
  std::atomic<int> busy_ = 0;
  std::atomic<bool> refresh_all_ran_ = false;
  std::atomic<int> server_files_added_ = 0;
  std::atomic<int> server_files_failed_ = 0;
  net::JobRunner jobs_;  // last: joined before the rest goes
};

}  // namespace corvane::share
