#pragma once
// What the Options window reaches outside the options: the parts that own
// transfers, shares, the friend tree, the network type and the personal domain.
// Any hook may be empty (that part is not there yet).

#include <filesystem>
#include <functional>
#include <string>

namespace corvane::app::ui {

struct OptionsHooks {
  // "重新验证网络类型". Runs on a worker thread, not the UI thread: it may wait
  // for the server. The window stays usable meanwhile.
  std::function<void()> recheck_network_type;
  // The download folder changed from the first folder to the second: move the
  // default share folder along (nothing to do when both are equal).
  std::function<void(const std::filesystem::path& old_folder, const std::filesystem::path& new_folder)>
      move_share_folder;
  // Shows the download folder now in effect (main window label).
  std::function<void(const std::filesystem::path& folder)> show_download_folder;
  // Channel count, bandwidth in K and "download while listening" for the
  // transfer component.
  std::function<void(int channels, int bandwidth_k, bool download_while_listening)> push_transfer_settings;
  // "只显示在线好友名单" changed.
  std::function<void()> rebuild_friend_tree;
  // "注册" on the personal domain page, with the name typed there.
  std::function<void(const std::string& name)> register_domain;

  // Each member's name and whether it is filled (the composition check).
  template <typename Visit>
  void ForEachHook(Visit&& visit) const {
    visit("recheck_network_type", static_cast<bool>(recheck_network_type));
    visit("move_share_folder", static_cast<bool>(move_share_folder));
    visit("show_download_folder", static_cast<bool>(show_download_folder));
    visit("push_transfer_settings", static_cast<bool>(push_transfer_settings));
    visit("rebuild_friend_tree", static_cast<bool>(rebuild_friend_tree));
    visit("register_domain", static_cast<bool>(register_domain));
  }
};

}  // namespace corvane::app::ui
