/*
 * Keeps the share index: folders and files in memory, their rows in the client database, and the
 * server's copy through ShareAnnouncer. Scans, refreshes, saves and moves run as jobs on stoppable
 * workers; busy_ counts those that make Busy() true. A folder's refreshes counter and destroying
 * flag order removal against scans. BeginRefresh refuses a folder marked destroying, and
 * WaitForRefreshes marks it and waits for running refreshes before the folder's files are
 * withdrawn, deleted and dropped. Stop, also run by the destructor, requests stop on every job and
 * joins them.
 */
#include "share/share_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "app/file_paths.h"
#include "platform/gbk_codec.h"
#include "share/file_id.h"

namespace corvane::share {
namespace {

namespace fs = std::filesystem;

// 180 steps of 100 ms: a removal waits at most about 18 seconds for running refreshes, then goes
// on anyway.
constexpr int kRefreshWaitSteps = 180;  // x 100 ms for a folder's refreshes to end
constexpr std::chrono::milliseconds kRefreshWaitStep{100};
constexpr std::chrono::milliseconds kSyncPause{500};
constexpr std::size_t kShortestFolder = 4;  // shorter paths are a whole drive
constexpr std::size_t kAddChunk = 2000;     // files added per hold of the share lock

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // "/x" gives "/", and a path without any slash gives "", which AddFinishedDownload rejects.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string FolderExistsText(const std::string& path) {
  return "目录名: " + path + " 已存在!不能再增加此目录!";
}

ShareIndex::ShareIndex(ClientDatabase& db, ShareServerLink link, ShareIndexHooks hooks)
    : store_(db),
      hooks_(std::move(hooks)),
      announcer_(std::move(link),
                 ShareAnnouncerHooks{hooks_.is_blocked_name, hooks_.status,
                                     [this](std::chrono::milliseconds pause,
                                            std::stop_token stop) { Sleep(pause, stop); }}) {}

ShareIndex::~ShareIndex() { Stop(); }

void ShareIndex::Stop() {
  jobs_.RequestStop();
  jobs_.JoinAll();
}

void ShareIndex::Status(const std::string& text) const {
  if (hooks_.status) hooks_.status(text);
}

void ShareIndex::Log(const std::string& text) const {
  if (hooks_.log) hooks_.log(text);
}

void ShareIndex::Changed() const {
  if (hooks_.changed) hooks_.changed();
}

void ShareIndex::Sleep(std::chrono::milliseconds pause, std::stop_token stop) const {
  if (hooks_.sleep) return hooks_.sleep(pause, stop);
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock hold(lock);
  // The predicate is never true, so this returns after `pause` or as soon as stop is requested,
  // whichever comes first.
  wake.wait_for(hold, stop, pause, [] { return false; });
}

void ShareIndex::SetDownloadFolder(const std::string& folder) {
  std::lock_guard guard(folder_lock_);
  download_folder_ = app::TrimTrailingSlash(folder);
}

std::string ShareIndex::DefaultShareFolder() const {
  std::lock_guard guard(folder_lock_);
  return download_folder_ + "/" + kDefaultShareName;
}

bool ShareIndex::StartJob(std::function<void(std::stop_token)> job, bool busy) {
  // busy_ rises before the job starts so Busy() sees it at once, and falls again when the job
  // could not be started.
  if (busy) ++busy_;
  const bool started = jobs_.Start([this, job = std::move(job), busy](std::stop_token stop) {
    job(stop);
    if (busy) --busy_;
  });
  if (!started && busy) --busy_;
  return started;
}

bool ShareIndex::SaveFolderList() { return store_.SaveFolders(group_.FolderPaths()); }

void ShareIndex::SaveFolder(const std::string& folder) {
  Status("开始保存共享文件列表到数据库中...");
  // Callers hold the folder's refresh count, so its removal waits for this
  // save and never sees its rows come back.
  if (group_.FindFolder(folder)) {
    const bool saved = store_.SaveFolderFiles(folder, group_.FilesOf(folder));
    std::lock_guard guard(folder_lock_);
    // A failed save is remembered, so RefreshFolder saves that folder again even when nothing
    // changed.
    if (saved)
      unsaved_folders_.erase(folder);
    else
      unsaved_folders_.insert(folder);
  }
  Status("保存共享文件列表到数据库中完成");
}

bool ShareIndex::SaveFailed(const std::string& folder) const {
  std::lock_guard guard(folder_lock_);
  return unsaved_folders_.contains(folder);
}

void ShareIndex::LoadShares() {
  const std::vector<std::string> folders = store_.LoadFolders();
  if (folders.empty()) {
    // Without saved folders the checksum of an empty list is still sent, on a worker that does not
    // count as busy. Then the default share folder is created and added, which starts its own
    // scan.
    StartJob([this](std::stop_token) { announcer_.ChecksumDiffers({}); }, false);
    const std::string folder = DefaultShareFolder();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    AddShareFolder(folder);
    return;
  }
  std::vector<std::vector<HeldFile>> files = store_.LoadFiles(folders);
  // The file vectors are paired with the folders by index.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    group_.AddFolder(folders[i]);
    group_.FillFolder(folders[i], std::move(files[i]));
  }
  Changed();
  // The dates come from the disk, one stat per file: on a worker, so that
  // start-up does not wait for 100,000 of them.
  StartJob(
      [this](std::stop_token stop) {
        for (const std::string& folder : group_.FolderPaths()) {
          std::vector<std::pair<std::string, std::int64_t>> dates;
          for (const TAFile& file : group_.FilesOf(folder)) {
            // A stop returns at once: the remaining folders get no fresh dates and Changed is
            // skipped.
            if (stop.stop_requested()) return;
            struct stat info {};
            // A file whose stat fails gets no new date.
            if (::stat(file.path.c_str(), &info) == 0) dates.emplace_back(file.file_id, info.st_mtime);
          }
          group_.SetDates(dates);
        }
        Changed();
      },
      false);
}

AddFolderResult ShareIndex::AddShareFolder(const std::string& path) {
  const std::string folder = app::TrimTrailingSlash(path);
  // The length check runs after trimming. The existence check and the add share one hold of the
  // lock, so two adds of one folder cannot both pass.
  if (folder.size() < kShortestFolder) return AddFolderResult::kWholeDrive;
  {
    std::lock_guard guard(group_.Lock());
    if (group_.FindFolder(folder)) return AddFolderResult::kExists;
    group_.AddFolder(folder);
  }
  Changed();
  // The folder list is saved by the worker: the database may be busy with
  // another folder's save, and the caller may be the UI thread.
  StartJob(
      [this, folder](std::stop_token stop) {
        SaveFolderList();
        ScanAnnounceSave(folder, stop);
      },
      true);
  return AddFolderResult::kAdded;
}

int ShareIndex::AddShareSubfolders(const std::string& path) {
  std::vector<std::string> subfolders;
  std::error_code ec;
  for (fs::directory_iterator it(app::TrimTrailingSlash(path), ec), end; !ec && it != end;
       it.increment(ec)) {
    // Only directories directly below `path` that are not symlinks are added, in sorted order; an
    // iteration error ends the walk. Folders already shared are not counted.
    if (it->is_directory(ec) && !it->is_symlink(ec)) subfolders.push_back(it->path().string());
  }
  std::sort(subfolders.begin(), subfolders.end());
  int added = 0;
  for (const std::string& subfolder : subfolders)
    if (AddShareFolder(subfolder) == AddFolderResult::kAdded) ++added;
  return added;
}

std::vector<TAFile> ShareIndex::ScanFolder(const std::string& folder, std::stop_token stop) {
  return AddFound(folder, app::FindFiles(folder, "*.*"), group_.PathSizes(folder), stop);
}

std::vector<TAFile> ShareIndex::AddFound(const std::string& folder,
                                         const std::vector<std::string>& paths,
                                         const std::unordered_map<std::string, std::int64_t>& known,
                                         std::stop_token stop) {
  Status("开始加载 " + folder + " 下的文件...");
  std::vector<TAFile> found;
  std::vector<TAFile> added;
  auto flush = [&] {
    group_.AddFiles(std::move(found), &added);
    found.clear();
  };
  for (const std::string& path : paths) {
    if (stop.stop_requested()) break;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Same path, same size: the same FileID, held already.
    if (const auto held = known.find(path); held != known.end() && held->second == info.st_size)
      continue;
    // A file is indexed only when the full path is valid UTF-8 and the bare name converts to GBK;
    // each skip is logged.
    if (!platform::IsValidUtf8(path)) {
      Log("skipped, the name is not valid UTF-8: " + path);
      continue;
    }
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    if (!platform::TryUtf8ToGbk(name)) {
      Log("skipped, the name cannot be carried in GBK: " + path);
      continue;
    }
    TAFile file = MakeLocalFile(folder, path, info.st_size, info.st_mtime);
    // A FileID the group already holds is not added again.
    if (group_.HasFileID(file.file_id)) continue;
    found.push_back(std::move(file));
    // Files reach the group in chunks of 2000, so the share lock is not held for a whole large
    // folder; `added` gathers what AddFiles reports as added.
    if (found.size() >= kAddChunk) flush();
  }
  flush();
  Status("加载 " + folder + " 下的文件完成");
  return added;
}

void ShareIndex::ScanAnnounceSave(const std::string& folder, std::stop_token stop) {
  // A folder being removed is not scanned; every successful BeginRefresh is paired with the
  // EndRefresh below.
  if (!BeginRefresh(folder)) return;
  const std::vector<TAFile> added = ScanFolder(folder, stop);
  Changed();
  announcer_.Announce(added, stop);
  // A stopped scan is not saved.
  if (!stop.stop_requested()) SaveFolder(folder);
  EndRefresh(folder);
}

bool ShareIndex::BeginRefresh(const std::string& folder) {
  std::lock_guard guard(group_.Lock());
  TFiles* files = group_.FindFolder(folder);
  // WaitForRefreshes sets destroying, so a folder being removed or moved refuses new refreshes.
  if (!files || files->destroying) return false;
  ++files->refreshes;
  return true;
}

void ShareIndex::EndRefresh(const std::string& folder) {
  std::lock_guard guard(group_.Lock());
  if (TFiles* files = group_.FindFolder(folder)) --files->refreshes;
}

void ShareIndex::WaitForRefreshes(const std::string& folder) {
  for (int step = 0; step < kRefreshWaitSteps; ++step) {
    {
      std::lock_guard guard(group_.Lock());
      TFiles* files = group_.FindFolder(folder);
      // The first pass marks the folder destroying, and later passes poll its count; a folder that
      // vanished ends the wait at once.
      if (!files) return;
      files->destroying = true;
      if (files->refreshes == 0) return;
    }
    std::this_thread::sleep_for(kRefreshWaitStep);
  }
}

bool ShareIndex::RemoveShareFolder(const std::string& folder) {
  // The order matters: wait for scans, withdraw while the files are still in the group, delete the
  // rows, drop the folder, then save the folder list.
  if (!group_.FindFolder(folder)) return false;
  WaitForRefreshes(folder);
  announcer_.Withdraw(group_.FilesOf(folder));
  store_.DeleteFolderFiles(folder);
  group_.RemoveFolder(folder);
  SaveFolderList();
  Changed();
  return true;
}

void ShareIndex::RemoveAllShareFolders() {
  const std::string keep = DefaultShareFolder();
  // Every folder except the default share folder is removed, one after another on the calling
  // thread.
  for (const std::string& folder : group_.FolderPaths())
    if (folder != keep) RemoveShareFolder(folder);
}

bool ShareIndex::DeleteSharedFile(const std::string& file_id) {
  const std::optional<TAFile> file = group_.FindByFileID(file_id);
  if (!file) return false;
  std::error_code ec;
  fs::remove(file->path, ec);
  // When the disk delete fails, the index, the database and the server's copy are left as they
  // were.
  if (ec) {
    Log("could not delete " + file->path + ": " + ec.message());
    return false;
  }
  store_.DeleteFile(file->file_id);
  announcer_.Withdraw({*file});
  group_.RemoveFile(file->file_id);
  Changed();
  return true;
}

void ShareIndex::RefreshFolder(const std::string& folder, std::stop_token stop) {
  if (!BeginRefresh(folder)) return;
  Status("开始检查与更新本地文件列表...");
  // One walk answers both questions: which indexed files left the disk and
  // which files are new. A file the walk found exists; only the others are
  // looked up one by one.
  const std::vector<std::string> paths = app::FindFiles(folder, "*.*");
  std::unordered_map<std::string, std::int64_t> known = group_.PathSizes(folder);
  std::unordered_set<std::string> missing;
  {
    const std::unordered_set<std::string_view> walked(paths.begin(), paths.end());
    for (const auto& [path, size] : known) {
      std::error_code ec;
      // A path the walk missed counts as gone only when exists reports false without an error; a
      // filesystem error keeps it indexed.
      if (!walked.contains(path) && !fs::exists(path, ec) && !ec) missing.insert(path);
    }
  }
  std::vector<TAFile> gone;
  if (!missing.empty())
    for (const TAFile& file : group_.FilesOf(folder))
      if (missing.contains(file.path)) gone.push_back(file);
  for (const TAFile& file : gone) {
    group_.RemoveFile(file.file_id);
    known.erase(file.path);
  }
  // Gone files are withdrawn before new ones are announced.
  announcer_.Withdraw(gone, stop);
  const std::vector<TAFile> added = AddFound(folder, paths, known, stop);
  announcer_.Announce(added, stop);
  // An unchanged folder's rows are already what a save would write.
  if (!stop.stop_requested() && (!gone.empty() || !added.empty() || SaveFailed(folder)))
    SaveFolder(folder);
  Status("检查与更新本地文件列表成功");
  EndRefresh(folder);
  Changed();
}

RefreshAllResult ShareIndex::RefreshAllFolders(bool once_per_run) {
  if (Busy()) return RefreshAllResult::kBusy;
  // exchange sets the flag and returns its old value, so with once_per_run only the first call
  // that gets past the busy check starts. A refusal for busy does not use up the flag.
  if (once_per_run && refresh_all_ran_.exchange(true)) return RefreshAllResult::kAlreadyRan;
  StartJob(
      [this](std::stop_token stop) {
        for (const std::string& folder : group_.FolderPaths()) {
          if (stop.stop_requested()) break;
          RefreshFolder(folder, stop);
        }
      },
      true);
  return RefreshAllResult::kStarted;
}

bool ShareIndex::SyncWithServer(std::stop_token stop) {
  // SyncWithServer raises busy_ itself, because StartSync starts it as a non-busy job.
  ++busy_;
  bool again = announcer_.ChecksumDiffers(group_.AllFiles());
  if (again) {
    // After a differing checksum it waits 500 ms, then announces every file; a stop during the
    // wait returns false and announces nothing.
    Sleep(kSyncPause, stop);
    again = !stop.stop_requested();
    if (again) announcer_.Announce(group_.AllFiles(), stop);
  }
  --busy_;
  return again;
}

void ShareIndex::StartSync() {
  StartJob([this](std::stop_token stop) { SyncWithServer(stop); }, false);
}

void ShareIndex::MoveDefaultShareFolder(const std::string& old_download,
                                        const std::string& new_download) {
  const std::string from = app::TrimTrailingSlash(old_download) + "/" + kDefaultShareName;
  const std::string to = app::TrimTrailingSlash(new_download) + "/" + kDefaultShareName;
  // The download folder switches before the job runs, so DefaultShareFolder names the new place at
  // once.
  SetDownloadFolder(new_download);
  StartJob(
      [this, from, to](std::stop_token stop) {
        // Nothing happens when the old default folder is not shared or the place did not change.
        if (!group_.FindFolder(from) || from == to) return;
        WaitForRefreshes(from);
        announcer_.Withdraw(group_.FilesOf(from), stop);
        store_.DeleteFolderFiles(from);
        if (!group_.MoveFolder(from, to)) return;
        {
          std::lock_guard guard(group_.Lock());
          // WaitForRefreshes left the folder marked destroying; clearing the flag on the moved
          // folder lets ScanAnnounceSave's BeginRefresh accept it.
          if (TFiles* files = group_.FindFolder(to)) files->destroying = false;
        }
        std::error_code ignored;
        fs::create_directories(to, ignored);
        SaveFolderList();
        ScanAnnounceSave(to, stop);
        Changed();
      },
      true);
}

std::optional<TAFile> ShareIndex::FindByFileID(std::string_view file_id) const {
  return group_.FindByFileID(file_id);
}

std::string ShareIndex::GetFileDir(const std::string& file_id) {
  if (const std::optional<TAFile> file = group_.FindByFileID(file_id)) return file->path;
  // A FileID the index no longer holds is withdrawn from the server, and an empty path is
  // returned.
  announcer_.WithdrawFileID(file_id);
  return {};
}

bool ShareIndex::AddFinishedDownload(const std::string& path, const std::string& delivered_by) {
  const std::string folder = ParentFolder(path);
  if (folder.empty()) return false;
  bool new_folder = false;
  {
    std::lock_guard guard(group_.Lock());
    if (!group_.FindFolder(folder)) {
      // A download into an unshared folder makes that folder shared, but only when the file itself
      // can be carried; the find and the add share one hold of the lock.
      if (!IsCarriedFile(path)) return false;
      group_.AddFolder(folder);
      new_folder = true;
    }
  }
  if (new_folder) SaveFolderList();
  const bool added = AddAndAnnounce(folder, path, delivered_by);
  // A new folder changed the folder list even when its file was not added, so listeners are told;
  // when the file was added, AddAndAnnounce already called Changed.
  if (new_folder && !added) Changed();
  return added;
}

bool ShareIndex::IsCarriedFile(const std::string& path) const {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (!platform::IsValidUtf8(path) || !platform::TryUtf8ToGbk(path.substr(path.rfind('/') + 1))) {
    Log("not shared, the name cannot be carried: " + path);
    return false;
  }
  return true;
}

bool ShareIndex::AddAndAnnounce(const std::string& folder, const std::string& path,
                                const std::string& delivered_by) {
  struct stat info {};
  // stat runs again because IsCarriedFile does not hand back the size and date.
  if (!IsCarriedFile(path) || ::stat(path.c_str(), &info) != 0) return false;
  TAFile file = MakeLocalFile(folder, path, info.st_size, info.st_mtime);
  // When the group does not take the file, nothing is stored or announced.
  if (!group_.AddFile(file)) return false;
  store_.InsertFile(file);
  announcer_.AnnounceFinished(file, delivered_by);
  Changed();
  return true;
}

bool ShareIndex::AddServerNamedFile(const std::string& name, const std::string& subfolder) {
  // Both names come from the network: each must stay one plain name, so the
  // path cannot leave the shared folder (an empty subfolder is the folder itself).
  std::string folder;
  {
    std::lock_guard guard(group_.Lock());
    // The server-named files live in the second folder of the group's list; with fewer than two
    // folders, `folder` stays empty and nothing is shared.
    if (group_.Folders().size() >= 2) folder = group_.Folders()[1]->Folder();
  }
  const std::string path = folder + "/" + (subfolder.empty() ? "" : subfolder + "/") + name;
  struct stat info {};
  const bool shared = !folder.empty() && IsBareFileName(name) && (subfolder.empty() || IsBareFileName(subfolder)) &&
                      IsCarriedFile(path) && ::stat(path.c_str(), &info) == 0 &&
                      (group_.HasFileID(MakeFileID(name, static_cast<std::uint64_t>(info.st_size))) ||
                       AddAndAnnounce(folder, path, kServerDeliveredBy));
  // Every call raises exactly one of the two counters.
  ++(shared ? server_files_added_ : server_files_failed_);
  return shared;
}

std::size_t ShareIndex::CountMusic() const {
  // Counts the files the announcer would send: music files whose names are not blocked.
  return group_.CountIf([this](const TAFile& file) { return announcer_.Announceable(file); });
}

}  // namespace corvane::share
