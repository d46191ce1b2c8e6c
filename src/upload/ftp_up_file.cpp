/*
 * Runs one FTP operation at a time for a single account folder, each on a worker thread of its
 * own, and keeps the listed rows that the UI thread reads. Start claims the busy flag, joins the
 * previous worker, reads the account and hands the work a fresh TFileFtp whose scope ends before
 * busy clears and `finished` is raised. Every operation begins with a connect-failed outcome,
 * connects and raises the connection event, does its work, and then edits rows_ under rows_lock_.
 * stop_ is shared with transfers through Progress() so that Cancel() and the destructor can end
 * them.
 */
#include "upload/ftp_up_file.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace corvane::upload {
namespace {

// Four attempts with the pause between them, so a failed upload waits at most 750 ms for the part
// file to go.
constexpr int kPartDeleteAttempts = 4;
constexpr std::chrono::milliseconds kPartDeletePause{250};

// An outcome that stays "connection failed" until the work gets further.
FtpOutcome Outcome(FtpOperation operation, std::string name) {
  FtpOutcome outcome;
  outcome.operation = operation;
  outcome.result = FtpResult::kConnectFailed;
  outcome.name = std::move(name);
  return outcome;
}

}  // namespace

TFtpUpFile::TFtpUpFile(std::function<FtpAccount()> account, FtpUpFileEvents events)
    : account_(std::move(account)), events_(std::move(events)) {}

// Setting stop_ first lets a running transfer see the flag through Progress() and end before the
// join. Refresh, rename and delete run to completion.
TFtpUpFile::~TFtpUpFile() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void TFtpUpFile::SetFolder(std::string folder) { folder_ = std::move(folder); }

bool TFtpUpFile::Start(std::function<FtpOutcome(TFileFtp& ftp)> work) {
  // exchange claims the flag atomically. A true return means an operation still runs, and nothing
  // is started.
  if (busy_.exchange(true)) return false;
  if (worker_.joinable()) worker_.join();  // busy was clear: it is raising its last event at most
  stop_ = false;
  // The account hook is called here, on the calling thread, once per operation, and its value is
  // moved into the worker with the work.
  worker_ = std::thread([this, work = std::move(work), account = account_()] {
    FtpOutcome outcome;
    {
      TFileFtp ftp(account);
      outcome = work(ftp);
    }  // disconnected before the operation counts as ended
    // busy_ clears only after the TFileFtp is destroyed and before `finished` is raised, so a
    // handler sees Busy() false. It still must not call Start, which would join the very thread it
    // runs on.
    busy_ = false;
    if (events_.finished) events_.finished(outcome);
  });
  return true;
}

bool TFtpUpFile::Connect(TFileFtp& ftp) {
  // The connection event is raised for every attempt, whether or not it succeeds, before the
  // operation goes on.
  const bool connected = ftp.Connect();
  if (events_.connection) events_.connection(connected);
  return connected;
}

bool TFtpUpFile::StartRefresh() {
  return Start([this](TFileFtp& ftp) { return Refresh(ftp); });
}

bool TFtpUpFile::StartUpload(const std::filesystem::path& local) {
  return Start([this, local](TFileFtp& ftp) { return Upload(ftp, local); });
}

bool TFtpUpFile::StartDownload(const std::string& name, std::int64_t size, const std::filesystem::path& target) {
  return Start([this, name, size, target](TFileFtp& ftp) { return Download(ftp, name, size, target); });
}

bool TFtpUpFile::StartRename(const std::string& name, const std::string& new_name) {
  return Start([this, name, new_name](TFileFtp& ftp) { return Rename(ftp, name, new_name); });
}

bool TFtpUpFile::StartDelete(const std::string& name) {
  return Start([this, name](TFileFtp& ftp) { return Delete(ftp, name); });
}

FtpOutcome TFtpUpFile::Refresh(TFileFtp& ftp) {
  FtpOutcome outcome = Outcome(FtpOperation::kRefresh, {});
  {
    std::lock_guard lock(rows_lock_);
    // The rows are emptied before connecting, so a refresh that fails leaves no rows and
    // UsedBytes() reports 0.
    rows_.clear();
  }
  if (Connect(ftp)) {
    auto entries = ftp.List(folder_);
    if (!entries) {
      // No folder yet: make it; it is empty.
      ftp.MakeDir(folder_);
      entries = ftp.List(folder_);
    }
    // When the second listing fails too, the result stays kConnectFailed although the connection
    // was made.
    if (entries) {
      std::vector<FtpRow> rows;
      for (FtpEntry& entry : *entries) {
        // A part file is an upload that never completed (the uploader ended
        // half-way): it is nobody's song, so it goes.
        if (entry.name.ends_with(TFileFtp::kPartSuffix)) {
          ftp.Delete(folder_, entry.name);
          continue;
        }
        // Listed rows carry no date; only an upload fills one in.
        rows.push_back({std::move(entry.name), entry.size, {}});
      }
      std::lock_guard lock(rows_lock_);
      rows_ = std::move(rows);
      outcome.result = FtpResult::kDone;
    }
  }
  return outcome;
}

FtpProgress TFtpUpFile::Progress() const {
  // Holds the event callbacks and a pointer to stop_. The pointer stays valid for the transfer
  // because the destructor joins the worker before members go.
  return {events_.progress_begin, events_.progress_work, &stop_};
}

FtpOutcome TFtpUpFile::Upload(TFileFtp& ftp, const std::filesystem::path& local) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(local, ec);
  FtpOutcome outcome = Outcome(FtpOperation::kUpload, local.filename().string());
  outcome.local = local;
  // A file whose size cannot be read is reported as 0 bytes instead of stopping before the
  // connection.
  outcome.size = ec ? 0 : static_cast<std::int64_t>(size);
  if (Connect(ftp)) {
    if (ftp.Put(local, folder_, outcome.name, Progress())) {
      outcome.result = FtpResult::kDone;
      std::lock_guard lock(rows_lock_);
      // The new row gets the local file's modification time, while a later Refresh() lists the
      // same file without a date.
      rows_.push_back({outcome.name, outcome.size, FileTimeText(local)});
    } else {
      outcome.result = FtpResult::kFailed;
      // Leave no part file behind, and make sure the folder exists for the next
      // try. A server still closing the broken-off transfer may refuse the
      // delete for a moment, so it is asked again.
      for (int attempt = 0; attempt < kPartDeleteAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kPartDeletePause);
        if (ftp.Delete(folder_, outcome.name + TFileFtp::kPartSuffix)) break;
      }
      ftp.MakeDir(folder_);
    }
  }
  return outcome;
}

FtpOutcome TFtpUpFile::Download(TFileFtp& ftp, const std::string& name, std::int64_t size,
                          const std::filesystem::path& target) {
  FtpOutcome outcome = Outcome(FtpOperation::kDownload, name);
  outcome.local = target;
  outcome.size = size;
  if (Connect(ftp)) {
    std::error_code ec;
    // Missing parent folders are created. An error here is left for Get to surface as a failed
    // download.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // The row's size sets the maximum up front, and begin is then cleared so the transfer's own
    // report cannot replace it. A size of 0 leaves the maximum as the panel set it.
    if (events_.progress_begin && size > 0) events_.progress_begin(size);
    FtpProgress progress = Progress();
    progress.begin = nullptr;  // the row's size is the maximum
    if (ftp.Get(folder_, name, target, progress)) {
      outcome.result = FtpResult::kDone;
    } else {
      outcome.result = FtpResult::kFailed;
      ftp.MakeDir(folder_);
    }
  }
  return outcome;
}

FtpOutcome TFtpUpFile::Rename(TFileFtp& ftp, const std::string& name, const std::string& new_name) {
  FtpOutcome outcome = Outcome(FtpOperation::kRename, new_name);
  outcome.old_name = name;
  if (Connect(ftp)) {
    outcome.result = ftp.Rename(folder_, name, new_name) ? FtpResult::kDone : FtpResult::kFailed;
    // Every row with the old name takes the new one, so the panel can redraw without listing
    // again.
    if (outcome.result == FtpResult::kDone) {
      std::lock_guard lock(rows_lock_);
      for (FtpRow& row : rows_)
        if (row.name == name) row.name = new_name;
    }
  }
  return outcome;
}

FtpOutcome TFtpUpFile::Delete(TFileFtp& ftp, const std::string& name) {
  FtpOutcome outcome = Outcome(FtpOperation::kDelete, name);
  if (Connect(ftp)) {
    outcome.result = ftp.Delete(folder_, name) ? FtpResult::kDone : FtpResult::kFailed;
    if (outcome.result == FtpResult::kDone) {
      std::lock_guard lock(rows_lock_);
      // Removes every row with that name, which lowers UsedBytes() at once.
      std::erase_if(rows_, [&](const FtpRow& row) { return row.name == name; });
    }
  }
  return outcome;
}

std::vector<FtpRow> TFtpUpFile::Rows() const {
  std::lock_guard lock(rows_lock_);
  // Returns a copy taken under the lock, so the UI thread never reads rows_ while a worker edits
  // it.
  return rows_;
}

std::vector<std::string> TFtpUpFile::Names() const {
  std::lock_guard lock(rows_lock_);
  std::vector<std::string> names;
  for (const FtpRow& row : rows_) names.push_back(row.name);
  return names;
}

std::int64_t TFtpUpFile::UsedBytes() const {
  std::lock_guard lock(rows_lock_);
  std::int64_t used = 0;
  // Sums the listed sizes. Rows are added only by a refresh or a successful upload, so failed or
  // cancelled uploads never count.
  for (const FtpRow& row : rows_) used += row.size;
  return used;
}

std::string FileTimeText(const std::filesystem::path& file) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec) return {};
  // file_clock time is converted to system time before localtime_r gives local calendar fields.
  // The 19-character result fits the 32-byte buffer, and an unreadable time gives an empty string,
  // like listed rows.
  const auto system = std::chrono::file_clock::to_sys(written);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace corvane::upload
