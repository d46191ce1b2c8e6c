#pragma once
// TPageDownloads: the files the browser's pages lead to (an installer, an
// archive: anything the engine does not show). Each is accepted at once into
// the download folder under a unique, cleaned form of its proposed name, and
// its progress, end or failure goes to the browser's status line. A page
// saved with "另存为..." already has its file and is left as it is; the hidden
// counter page never saves anything.
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineDownloadRequest>
#include <filesystem>
#include <functional>
#include <map>

class QWebEnginePage;
class QWebEngineProfile;

namespace corvane::browser::ui {

class TPageDownloads final : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    // The folder files are saved in, asked at each download (the user may
    // change it); created when missing.
    std::function<std::filesystem::path()> folder;
    // A new status line text.
    std::function<void(const QString& text)> status;
    // Downloads from this page are refused (the hidden counter page).
    QWebEnginePage* refused_page = nullptr;
  };

  // Listens to `profile`'s download requests; must be made before the
  // profile's first page navigates.
  TPageDownloads(QWebEngineProfile* profile, Hooks hooks, QObject* parent = nullptr);

  // Downloads accepted and not yet ended.
  int ActiveCount() const { return static_cast<int>(active_.size()); }

 signals:
  // A download ended: `saved` holds the whole file when `ok`.
  void Finished(const QString& saved, bool ok);

 private:
  void Requested(QWebEngineDownloadRequest* download);
  void Follow(QWebEngineDownloadRequest* download, const std::filesystem::path& target);
  void Status(const std::string& text);

  struct Active {
    QPointer<QWebEngineDownloadRequest> request;
    std::filesystem::path target;
  };

  Hooks hooks_;
  // Running downloads by the engine's id. The engine asks again (a new
  // request, the same id) when it resumes one that broke off; it goes on
  // into the same file.
  std::map<quint32, Active> active_;
};

}  // namespace corvane::browser::ui
