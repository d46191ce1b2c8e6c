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

  // Tray and menu actions of other parts.
  std::function<void()> open_home_page;     // "岚川(Corvane)主页"
  std::function<void()> open_options;       // "选项(&O).." on the first page
  std::function<void()> personal_settings;  // "个人设置(&S)"
  std::function<void()> view_chat_history;  // "查看聊天记录(&V)"
  std::function<void()> find_contact;       // "查找联系人(&A)"
  std::function<void()> show_about;         // "关于...(&A)"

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
};

}  // namespace corvane::app::ui
