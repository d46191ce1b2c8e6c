#include "browser/ui/page_downloads.h"

#include <QWebEngineProfile>
#include <system_error>

#include "browser/download_target.h"

namespace corvane::browser::ui {

TPageDownloads::TPageDownloads(QWebEngineProfile* profile, Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
  connect(profile, &QWebEngineProfile::downloadRequested, this, &TPageDownloads::Requested);
}

void TPageDownloads::Status(const std::string& text) {
  if (hooks_.status) hooks_.status(QString::fromStdString(text));
}

void TPageDownloads::Requested(QWebEngineDownloadRequest* download) {
  // "另存为..." chose its file and accepted it already.
  if (download->isSavePageDownload() || download->state() != QWebEngineDownloadRequest::DownloadRequested) return;
  if (hooks_.refused_page && download->page() == hooks_.refused_page) {
    download->cancel();
    return;
  }
  if (const auto resumed = active_.find(download->id()); resumed != active_.end()) {
    if (resumed->second.request) disconnect(resumed->second.request, nullptr, this, nullptr);
    const std::filesystem::path target = resumed->second.target;
    download->setDownloadDirectory(QString::fromStdString(target.parent_path().string()));
    download->setDownloadFileName(QString::fromStdString(target.filename().string()));
    download->accept();
    Follow(download, target);
    return;
  }
  // The engine proposes a name from the address or the server's headers:
  // remote text, of which only a cleaned last part is kept.
  QString proposed = download->suggestedFileName();
  if (proposed.isEmpty()) proposed = download->downloadFileName();
  const std::string name = SafeDownloadName(proposed.toStdString());
  auto refuse = [&] {
    download->cancel();
    Status(DownloadFailedText(name));
    emit Finished(QString(), false);
  };
  // Answered before this returns: an unanswered request is dropped by the engine.
  const std::filesystem::path folder = hooks_.folder ? hooks_.folder() : std::filesystem::path();
  std::error_code error;
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
    refuse();
    return;
  }
  const std::filesystem::path target = UniqueDownloadPath(folder, name, [this](const std::filesystem::path& path) {
    std::error_code exists_error;
    for (const auto& [id, active] : active_)
      if (active.target == path) return true;
    return std::filesystem::exists(std::filesystem::symlink_status(path, exists_error));
  });
  if (target.empty()) {
    refuse();
    return;
  }
  download->setDownloadDirectory(QString::fromStdString(folder.string()));
  download->setDownloadFileName(QString::fromStdString(target.filename().string()));
  download->accept();
  Follow(download, target);
}

void TPageDownloads::Follow(QWebEngineDownloadRequest* download, const std::filesystem::path& target) {
  const quint32 id = download->id();
  active_[id] = {download, target};
  const std::string name = target.filename().string();
  Status(DownloadProgressText(name, 0, download->totalBytes()));
  auto progress = [this, download, name] {
    Status(DownloadProgressText(name, download->receivedBytes(), download->totalBytes()));
  };
  connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, progress);
  connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, progress);
  // The end: whole, cancelled, or broken off for good (a break the engine
  // resumes by itself comes back through Requested with the same id).
  auto end = [this, download, id, target, name] {
    const auto state = download->state();
    if (!download->isFinished() && state != QWebEngineDownloadRequest::DownloadInterrupted &&
        state != QWebEngineDownloadRequest::DownloadCancelled)
      return;
    disconnect(download, nullptr, this, nullptr);
    active_.erase(id);
    const bool ok = state == QWebEngineDownloadRequest::DownloadCompleted;
    // An interrupted download's part is removed (after this signal is done).
    if (state == QWebEngineDownloadRequest::DownloadInterrupted)
      QMetaObject::invokeMethod(download, &QWebEngineDownloadRequest::cancel, Qt::QueuedConnection);
    Status(ok ? DownloadDoneText(target) : DownloadFailedText(name));
    emit Finished(QString::fromStdString(target.string()), ok);
  };
  connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, end);
  connect(download, &QWebEngineDownloadRequest::stateChanged, this, end);
}

}  // namespace corvane::browser::ui
