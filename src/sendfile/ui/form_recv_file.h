#pragma once
// TFormRecvFile ("接受文件..."): a friend offers a file. Asks whether to
// accept; "接受(&O)" asks where to save it and starts the download from the
// sender alone, "拒绝(&C)" closes, and so does a minute without an answer.
// Nothing ever goes back to the sender. One window per offer, not modal,
// centred on the screen, freed when closed. UI thread only.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ui/skin_form.h"

class QLabel;
class QTimer;

namespace corvane::app::ui {
class UserDialogs;
}

namespace corvane::sendfile::ui {

class TFormRecvFile final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  static constexpr int kTimeOutMs = 60000;

  // What the main window gives for one offer.
  struct Offer {
    std::string user_name;
    std::string nick_name;
    std::string sender_path;
    std::string file_id;
    std::uint64_t size = 0;
    bool same_lan = false;
    std::string ip;
    int port = 0;
    int nat_type = 0;
  };

  struct Actions {
    // True while the sender is in a group (looked up under the group lock).
    std::function<bool(const std::string& user_name)> sender_in_group;
    // Adds and starts the download of the offer to `path`, the sender its
    // only source.
    std::function<void(const Offer& offer, const std::string& path)> download;
    // Where the save dialog starts.
    std::filesystem::path save_folder;
  };

  TFormRecvFile(Offer offer, Actions actions, app::ui::UserDialogs& dialogs, QWidget* owner = nullptr);

  void AcceptOffer();  // "接受(&O)"
  const Offer& Offered() const { return offer_; }

 private:
  Offer offer_;
  Actions actions_;
  app::ui::UserDialogs& dialogs_;
  QLabel* question_;
  QTimer* time_out_;
};

}  // namespace corvane::sendfile::ui
