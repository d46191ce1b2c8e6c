#pragma once
// TNetServices: the client's background service threads over one command data
// module: heartbeat (TGetMsgThd), address-translation keep-alive
// (TKeepAllUserNATThd), profile broadcast (TEditMyInfoThd), verification code
// (TGetRegSumIDThd), version check (TCheckNewVerThd), keyword list download
// (TDownNewNoKeyThd), radio list download (TDownRadioHotThd), and the file jobs
// of other parts (Jobs()).
//
// Each Start* runs its job on its own thread and returns at once; the job
// reports through the callbacks below, on its own thread (the UI layer queues
// them onto the UI thread). Every thread is joined by Stop or the destructor;
// jobs end early once a stop is requested. The periodic timers (heartbeat
// every HeartbeatPeriodMs, points every hour) belong to the front end.
//
// Thread-safe: every member may be called from any thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/client_command_dm.h"
#include "net/heartbeat.h"
#include "net/job_runner.h"
#include "net/keep_alive.h"
#include "net/keyword_lists.h"
#include "net/login_state.h"
#include "net/peer_address.h"
#include "net/version_check.h"

namespace corvane::net {

struct NetServiceSettings {
  std::filesystem::path program_folder;  // NewVer.ini, ClientNoKey.dll, radio lists
  std::string site_url;                  // base address; see SiteBaseUrl
  int download_timeout_ms = 30000;
};

struct NetServiceEvents {
  std::function<void(const OnlineCounters& counters)> online_counters;  // 1121
  std::function<void(std::int64_t total)> points_changed;               // 1154
  std::function<void()> newer_version;                                  // 1129
  std::function<void(bool old_list)> radio_list_ready;                  // 1156
  std::function<void()> keyword_lists_updated;                          // after a download

  // Each member's name and whether it is filled (the composition check).
  template <typename Visit>
  void ForEachHook(Visit&& visit) const {
    visit("online_counters", static_cast<bool>(online_counters));
    visit("points_changed", static_cast<bool>(points_changed));
    visit("newer_version", static_cast<bool>(newer_version));
    visit("radio_list_ready", static_cast<bool>(radio_list_ready));
    visit("keyword_lists_updated", static_cast<bool>(keyword_lists_updated));
  }
};

struct NetServiceHooks {
  // The contact list's PunchAll; should return soon after stop is requested.
  std::function<void(std::stop_token stop)> punch_all;
  // The online friends (status not 0), taken under the friend list's lock.
  std::function<std::vector<PeerAddress>()> online_friends;

  // Each member's name and whether it is filled (the composition check).
  template <typename Visit>
  void ForEachHook(Visit&& visit) const {
    visit("punch_all", static_cast<bool>(punch_all));
    visit("online_friends", static_cast<bool>(online_friends));
  }
};

class TNetServices {
 public:
  // dm and state must outlive this object.
  TNetServices(TClientCommandDM& dm, LoginState& state, NetServiceSettings settings,
               NetServiceEvents events, NetServiceHooks hooks);
  ~TNetServices();  // Stop
  TNetServices(const TNetServices&) = delete;
  TNetServices& operator=(const TNetServices&) = delete;

  void StartHeartbeat();
  void StartKeepAlive(KeepAliveMode mode);
  void StartProfileBroadcast();
  // done(code) with 1..999999, or 0 when none could be fetched.
  void StartVerificationCode(std::function<void(int code)> done);
  void StartVersionCheck();
  // Reads the keyword file and starts its download when it is missing an
  // up-to-date version (login tag 196).
  void LoadKeywordLists();
  bool IsBlockedName(std::string_view name) const { return keywords_.IsBlockedName(name); }
  // old_list false: "Radiohot.ini", true: "RadioOld.dll".
  void StartRadioListDownload(bool old_list);
  bool RadioBusy() const { return radio_busy_; }
  // The update type the version check read ("1" until it ran).
  std::string UpdateType() const;

  // File jobs of other parts; joined with the service threads.
  JobRunner& Jobs() { return jobs_; }

  // Asks every thread to end and joins them; later Start* calls do nothing.
  void Stop();

  // --- The jobs themselves, synchronous (the threads above run these) ---
  HeartbeatResult RunHeartbeat();
  VersionInfo RunVersionCheck();
  bool RunKeywordDownload();
  bool RunRadioListDownload(bool old_list);

 private:
  std::string Url(const char* path) const;

  TClientCommandDM& dm_;
  LoginState& state_;
  const NetServiceSettings settings_;
  const NetServiceEvents events_;
  const NetServiceHooks hooks_;
  THeartbeat heartbeat_;
  KeywordLists keywords_;
  std::atomic<bool> radio_busy_ = false;
  mutable std::mutex update_type_lock_;
  std::string update_type_ = "1";
  JobRunner services_;  // declared last among the service state: joined first
  JobRunner jobs_;
};

}  // namespace corvane::net
