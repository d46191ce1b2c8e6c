#pragma once
// What the main window reaches outside itself: the server link (status,
// heartbeat, points), and the parts that own chat windows, transfers, the
// browser page and the shutdown of the transport. Any hook may be empty (that
// part is not there yet); an empty `terminate` ends the process with
// KillOwnProcess.

#include <QString>
#include <functional>

namespace corvane::app::ui {

struct MainFormHooks {
  // The status command for a status other than 0. Runs on a worker thread (it
  // waits for the server); true when the server confirmed it.
  std::function<bool(int status)> request_status;
  // The status command for status 0, sent without waiting; safe on the UI
  // thread. `quitting` marks the offline status sent at shutdown.
  std::function<void(bool quitting)> send_offline;

  // The heartbeat timer's period (ms) for an address-translation type.
  std::function<int(int nat_type)> heartbeat_period_ms;
  // The heartbeat timer fired (and once at the first show): start one
  // heartbeat thread. Returns at once.
  std::function<void()> start_heartbeat;
  // The heartbeat timer also starts one periodic address-translation keep-alive.
  std::function<void()> start_keep_alive;
  // The hourly points: add to the points the next heartbeat reports.
  std::function<void(long long points)> add_points_to_report;

  // Steps of the first show after login that belong to other parts (user
  // files, share views, player, sounds, first-run autostart, first login).
  std::function<void()> first_show;
  // Shows the pending system message, if any (through the message queue).
  std::function<void()> show_system_message;
  // A newer version exists.
  std::function<void()> new_version;
  // A second instance passed a text (web address) to open in the browser page.
  std::function<void(const QString& text)> open_text;
  // The built-in browser on the first page, for every part that shows a web
  // address: in its current page or in a new page, either way with the web
  // page brought to the front; or loaded unseen in its hidden counter page.
  std::function<void(const QString& address)> show_in_browser;
  std::function<void(const QString& address)> open_in_new_page;
  std::function<void(const QString& address)> ping_hidden;

  // Tray and menu actions of other parts.
  std::function<void()> open_home_page;     // "岚川(Corvane)主页"
  std::function<void()> open_options;       // "选项(&O).." on the first page
  std::function<void()> personal_settings;  // "个人设置(&S)"
  std::function<void()> view_chat_history;  // "查看聊天记录(&V)"
  std::function<void()> find_contact;       // "查找联系人(&A)"
  // The add-user window "添加用户" for one account number.
  std::function<void(const QString& account)> add_user;
  std::function<void()> show_about;         // "关于...(&A)"

  // "增加新的共享目录" (after the first login's question).
  std::function<void()> add_share_folder;
  // A user-interface command from the server for the search, share and
  // transfer pages (every kind the main window does not handle itself).
  std::function<void(int kind, const QString& text)> page_command;

  // --- Shutdown ---
  // True while the share list is being submitted to the server.
  std::function<bool()> share_list_submitting;
  // Save the radio lists and stop the transfer component.
  std::function<void()> stop_transfers;
  std::function<void()> close_chat_windows;
  // Mark the program closing, close the UDP socket and free the engines.
  std::function<void()> close_transport;
  // Save the group list and whatever else is kept at the end.
  std::function<void()> save_state;
  // Start the program file again (after maintenance).
  std::function<void()> restart_program;
  // Start an unpacked upgrade's hand-over program when one waits.
  std::function<void()> start_waiting_upgrade;
  // End the process at once; also what the watchdog calls.
  std::function<void()> terminate;

  // Each member's name and whether it is filled (the composition check).
  template <typename Visit>
  void ForEachHook(Visit&& visit) const {
    visit("request_status", static_cast<bool>(request_status));
    visit("send_offline", static_cast<bool>(send_offline));
    visit("heartbeat_period_ms", static_cast<bool>(heartbeat_period_ms));
    visit("start_heartbeat", static_cast<bool>(start_heartbeat));
    visit("start_keep_alive", static_cast<bool>(start_keep_alive));
    visit("add_points_to_report", static_cast<bool>(add_points_to_report));
    visit("first_show", static_cast<bool>(first_show));
    visit("show_system_message", static_cast<bool>(show_system_message));
    visit("new_version", static_cast<bool>(new_version));
    visit("open_text", static_cast<bool>(open_text));
    visit("show_in_browser", static_cast<bool>(show_in_browser));
    visit("open_in_new_page", static_cast<bool>(open_in_new_page));
    visit("ping_hidden", static_cast<bool>(ping_hidden));
    visit("open_home_page", static_cast<bool>(open_home_page));
    visit("open_options", static_cast<bool>(open_options));
    visit("personal_settings", static_cast<bool>(personal_settings));
    visit("view_chat_history", static_cast<bool>(view_chat_history));
    visit("find_contact", static_cast<bool>(find_contact));
    visit("add_user", static_cast<bool>(add_user));
    visit("show_about", static_cast<bool>(show_about));
    visit("add_share_folder", static_cast<bool>(add_share_folder));
    visit("page_command", static_cast<bool>(page_command));
    visit("share_list_submitting", static_cast<bool>(share_list_submitting));
    visit("stop_transfers", static_cast<bool>(stop_transfers));
    visit("close_chat_windows", static_cast<bool>(close_chat_windows));
    visit("close_transport", static_cast<bool>(close_transport));
    visit("save_state", static_cast<bool>(save_state));
    visit("restart_program", static_cast<bool>(restart_program));
    visit("start_waiting_upgrade", static_cast<bool>(start_waiting_upgrade));
    visit("terminate", static_cast<bool>(terminate));
  }
};

}  // namespace corvane::app::ui
