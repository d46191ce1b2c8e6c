#pragma once
// TFtpUpFile: the cover-song space of one account as the panel works it: the
// listed files, the one operation that may run at a time (refresh, upload,
// download, rename or delete), and what each leaves behind. Every operation
// connects, works and disconnects on a worker thread of its own; the panel
// only starts them and shows their outcome.
//
// Threads: Start* and the readers are called from the UI thread; the events
// are raised on the worker thread (the panel queues them onto its own), after
// the rows have changed; `finished` comes last, when Busy() is already false.
// An event handler must not start the next operation itself (queue it).
// Rows are guarded by a lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "upload/file_ftp.h"
#include "upload/upload_rules.h"

namespace corvane::upload {

struct FtpRow {
  std::string name;
  std::int64_t size = 0;
  std::string date;  // "yyyy-mm-dd hh:nn:ss" for rows added by an upload, else empty
};

enum class FtpOperation { kRefresh, kUpload, kDownload, kRename, kDelete };
enum class FtpResult { kDone, kConnectFailed, kFailed };

struct FtpOutcome {
  FtpOperation operation = FtpOperation::kRefresh;
  FtpResult result = FtpResult::kDone;
  std::string name;                 // the remote name worked on (the new one after a rename)
  std::filesystem::path local;      // upload source or download target
  std::int64_t size = 0;            // the file's size in bytes
  std::string old_name;             // rename: the name before
};

// The song type and lyric (and, from the radio pages, the save page's values)
// of the upload under way.
struct PendingUpload {
  int song_type = 0;  // 0 liked song or own work, 1 cover song
  std::string lyric;  // prepared (PrepareLyric)
  RadioUpload radio;  // mode 0: not from the radio pages
};

struct FtpUpFileEvents {
  std::function<void(bool connected)> connection;  // after each connection attempt
  std::function<void(std::int64_t total)> progress_begin;
  std::function<void(std::int64_t done)> progress_work;
  std::function<void(const FtpOutcome& outcome)> finished;
};

class TFtpUpFile {
 public:
  // `account` is asked at the start of every operation (the login may have
  // changed the host and password since).
  TFtpUpFile(std::function<FtpAccount()> account, FtpUpFileEvents events);
  ~TFtpUpFile();  // cancels and joins the running operation
  TFtpUpFile(const TFtpUpFile&) = delete;
  TFtpUpFile& operator=(const TFtpUpFile&) = delete;

  // The user's folder: the account number.
  void SetFolder(std::string folder);
  const std::string& Folder() const { return folder_; }

  // True while an operation runs; then every Start* refuses (returns false).
  bool Busy() const { return busy_; }
  bool StartRefresh();
  bool StartUpload(const std::filesystem::path& local);
  bool StartDownload(const std::string& name, std::int64_t size, const std::filesystem::path& target);
  bool StartRename(const std::string& name, const std::string& new_name);
  bool StartDelete(const std::string& name);
  // Ends a running upload or download as failed.
  void Cancel() { stop_ = true; }

  std::vector<FtpRow> Rows() const;
  std::vector<std::string> Names() const;
  std::int64_t UsedBytes() const;

 private:
  bool Start(std::function<FtpOutcome(TFileFtp& ftp)> work);
  bool Connect(TFileFtp& ftp);
  FtpOutcome Refresh(TFileFtp& ftp);
  FtpOutcome Upload(TFileFtp& ftp, const std::filesystem::path& local);
  FtpOutcome Download(TFileFtp& ftp, const std::string& name, std::int64_t size, const std::filesystem::path& target);
  FtpOutcome Rename(TFileFtp& ftp, const std::string& name, const std::string& new_name);
  FtpOutcome Delete(TFileFtp& ftp, const std::string& name);
  FtpProgress Progress() const;

  std::function<FtpAccount()> account_;
  FtpUpFileEvents events_;
  std::string folder_;
  std::atomic<bool> busy_ = false;
  std::atomic<bool> stop_ = false;
  mutable std::mutex rows_lock_;
  std::vector<FtpRow> rows_;
  std::thread worker_;  // UI thread starts and joins it
};

// The local file's modification time as "yyyy-mm-dd hh:nn:ss" (local time).
std::string FileTimeText(const std::filesystem::path& file);

}  // namespace corvane::upload
