#pragma once
// A whole peer for transfer tests and benchmarks: a command data module on a
// free loopback port with a transfer component bound to it, its own work and
// program folders, a shared folder served by FileID, and friends looked up in
// a table the test fills. A proposed source is taken as reachable at once
// (the traversal is not part of these runs).

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/client_command_dm.h"
#include "share/file_id.h"
#include "share/tcp_trans_file.h"
#include "share/trans_file_binding.h"

namespace corvane::testing {

class TransferPeer {
 public:
  struct Finished {
    std::string destination;
    std::int64_t size = 0;
    int type = 0;
    std::string delivered;
  };

  TransferPeer(std::int64_t account, const std::filesystem::path& folder,
               share::TTCPTransFile::Timing timing = share::TTCPTransFile::Timing{},
               int workers = 8)
      : folder_(folder) {
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.workers = workers;
    dm_ = std::make_unique<net::TClientCommandDM>(config);
    share::TTCPTransFile::Events events;
    share::UseTransport(events, *dm_);
    events.on_get_file_dir = [this](const std::string& file_id) {
      std::lock_guard guard(lock_);
      auto it = shared_.find(file_id);
      return it == shared_.end() ? std::string() : it->second;
    };
    events.on_get_friend_info = [this](std::int64_t friend_account) {
      std::lock_guard guard(lock_);
      auto it = friends_.find(friend_account);
      return it == friends_.end() ? share::TTCPTransFile::FriendInfo{} : it->second;
    };
    events.on_down_statu = [this](int status, std::int32_t value) {
      std::lock_guard guard(lock_);
      statuses_.emplace_back(status, value);
    };
    events.on_down_finish = [this](const std::string& destination, std::int64_t size, int type,
                                   const std::string& delivered) {
      std::lock_guard guard(lock_);
      finished_.push_back({destination, size, type, delivered});
    };
    share::TTCPTransFile::Seams seams;
    seams.offer_source = [this](const share::TTCPTransFile::SourceOffer& offer) {
      if (!transfer_->MayOffer(offer.file_id, offer.account)) return false;
      return transfer_->AddSource(offer.file_id, offer.account, offer.same_lan, offer.nat_type,
                                  offer.port, offer.host);
    };
    transfer_ = std::make_unique<share::TTCPTransFile>(std::move(events), std::move(seams), timing,
                                                       share::MsClock{});
    transfer_->SetOwnAccount(account);
    transfer_->SetWorkFolder(folder / "work");
    transfer_->SetProgramFolder(folder / "program");
    std::filesystem::create_directories(folder / "program");
    share::BindTransferHooks(*dm_, *transfer_);
    dm_->Open();
    transfer_->Start();
  }

  ~TransferPeer() { Stop(); }

  // The peer falls silent: no thread runs and the port is closed.
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    dm_->Close();
    transfer_->Shutdown();
    share::UnbindTransferHooks(*dm_);
  }

  int Port() const { return dm_->Port(); }
  share::TTCPTransFile& Transfer() { return *transfer_; }
  net::TClientCommandDM& Dm() { return *dm_; }

  // Serves `path` under its FileID; returns the FileID.
  std::string Share(const std::filesystem::path& path) {
    const std::string id =
        share::MakeFileID(path.filename().string(), std::filesystem::file_size(path));
    std::lock_guard guard(lock_);
    shared_[id] = path.string();
    return id;
  }
  void SetFriend(std::int64_t account, const std::string& ip, int port, bool same_lan) {
    std::lock_guard guard(lock_);
    friends_[account] = {ip, port, 0, same_lan};
  }
  std::vector<Finished> FinishedDownloads() {
    std::lock_guard guard(lock_);
    return finished_;
  }
  std::vector<std::pair<int, std::int32_t>> Statuses() {
    std::lock_guard guard(lock_);
    return statuses_;
  }
  std::filesystem::path Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  bool stopped_ = false;
  std::mutex lock_;
  std::map<std::string, std::string> shared_;
  std::map<std::int64_t, share::TTCPTransFile::FriendInfo> friends_;
  std::vector<std::pair<int, std::int32_t>> statuses_;
  std::vector<Finished> finished_;
  std::unique_ptr<net::TClientCommandDM> dm_;
  std::unique_ptr<share::TTCPTransFile> transfer_;
};

}  // namespace corvane::testing
