#pragma once
// The client's part in passing the update package among peers: at the main
// window's first show it either keeps and offers the package (this build is
// the newest) or downloads it from the holders as a download of type 2; a
// downloaded package is installed only when its signature is the trusted
// one, and then the upgrade program is started at the end of the shutdown.

#include <QObject>
#include <filesystem>
#include <string>

namespace corvane::net::ui {
class TCorvaneClient;
}

namespace corvane::share {
class TTCPTransFile;
}

namespace corvane::share::ui {

class TPeerUpdate final : public QObject {
  Q_OBJECT

 public:
  // `transfer` must outlive this object.
  TPeerUpdate(TTCPTransFile& transfer, QObject* parent);

  // Once, when the main window is first shown after login.
  void Begin(net::ui::TCorvaneClient& client);
  // A download of type 2 finished at `path` (only our own package counts).
  void Finished(const std::string& path);
  // At the end of the shutdown: starts the upgrade program when one was installed.
  void StartWaitingUpgrade();
  bool UpgradePending() const { return upgrade_pending_; }

 private:
  void Offer(net::ui::TCorvaneClient& client, const std::string& name, std::int64_t size);
  void Fetch(const std::string& name, std::int64_t size);
  void Installed(bool ready);

  TTCPTransFile& transfer_;
  net::ui::TCorvaneClient* client_ = nullptr;
  std::filesystem::path update_folder_;
  std::filesystem::path package_;  // the download's destination while fetching
  bool upgrade_pending_ = false;
};

}  // namespace corvane::share::ui
