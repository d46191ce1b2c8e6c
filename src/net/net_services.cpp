/*
 * Runs each background job on the services_ runner. The synchronous Run* bodies are shared by
 * those threads and by direct callers. Downloads build their address from the site URL and the
 * main server's host, write into the program folder, and report through the event callbacks. The
 * update type is guarded by its own mutex; the radio busy flag is atomic.
 */
#include "net/net_services.h"

#include "net/http_download.h"
#include "net/profile_broadcast.h"
#include "net/registration.h"
#include "net/site_url.h"

namespace corvane::net {

// heartbeat_ takes copies of two callbacks from events_, which is declared before it and so
// already holds the moved events.
TNetServices::TNetServices(TClientCommandDM& dm, LoginState& state, NetServiceSettings settings,
                           NetServiceEvents events, NetServiceHooks hooks)
    : dm_(dm),
      state_(state),
      settings_(std::move(settings)),
      events_(std::move(events)),
      hooks_(std::move(hooks)),
      heartbeat_(dm, state, HeartbeatEvents{events_.online_counters, events_.points_changed}) {}

TNetServices::~TNetServices() { Stop(); }

void TNetServices::Stop() {
  // Stop is requested on both runners before either is joined, so service jobs and file jobs wind
  // down together rather than one after the other.
  services_.RequestStop();
  jobs_.RequestStop();
  services_.JoinAll();
  jobs_.JoinAll();
}

std::string TNetServices::Url(const char* path) const {
  return SiteBaseUrl(settings_.site_url, dm_.Servers().Main().host) + path;
}

std::string TNetServices::UpdateType() const {
  std::lock_guard guard(update_type_lock_);
  return update_type_;
}

HeartbeatResult TNetServices::RunHeartbeat() { return heartbeat_.Beat(); }

void TNetServices::StartHeartbeat() {
  services_.Start([this](std::stop_token) { RunHeartbeat(); });
}

void TNetServices::StartKeepAlive(KeepAliveMode mode) {
  services_.Start([this, mode](std::stop_token stop) {
    if (hooks_.punch_all) hooks_.punch_all(stop);
    // A stop that arrives while punching skips the keep-alive.
    if (stop.stop_requested()) return;
    SendKeepAlive(dm_, state_, mode, stop);
  });
}

void TNetServices::StartProfileBroadcast() {
  services_.Start([this](std::stop_token stop) {
    if (!hooks_.online_friends) return;
    BroadcastProfile(dm_, state_.Me(), hooks_.online_friends(), stop);
  });
}

void TNetServices::StartVerificationCode(std::function<void(int code)> done) {
  services_.Start([this, done = std::move(done)](std::stop_token) {
    const int code = FetchVerificationCode(dm_);
    if (done) done(code);
  });
}

VersionInfo TNetServices::RunVersionCheck() {
  const std::filesystem::path file = settings_.program_folder / kNewVerFile;
  // A failed download finds no update, whatever an older file says.
  const VersionInfo info = HttpDownload(Url(kNewVerPath), file, settings_.download_timeout_ms)
                               ? ReadVersionFile(file)
                               : VersionInfo{};
  {
    std::lock_guard guard(update_type_lock_);
    update_type_ = info.update_type;
  }
  // newer_version fires only after the update type is stored, so a handler that calls UpdateType
  // sees the new value.
  if (IsNewerVersion(info) && events_.newer_version) events_.newer_version();
  return info;
}

void TNetServices::StartVersionCheck() {
  services_.Start([this](std::stop_token) { RunVersionCheck(); });
}

void TNetServices::LoadKeywordLists() {
  const std::optional<KeywordFile> file = ReadKeywordFile(settings_.program_folder / kKeywordFile);
  if (file) keywords_.Set(file->blocked, file->exceptions);
  // A missing or unreadable file leaves the lists unchanged and passes an empty version line to be
  // compared against login tag 196.
  const std::string version_line = file ? file->version_line : std::string();
  if (KeywordDownloadNeeded(version_line, state_.Values().keyword_version))
    services_.Start([this](std::stop_token) { RunKeywordDownload(); });
}

bool TNetServices::RunKeywordDownload() {
  const std::filesystem::path file = settings_.program_folder / kKeywordFile;
  if (!HttpDownload(Url(kKeywordPath), file, settings_.download_timeout_ms)) return false;
  const std::optional<KeywordFile> fresh = ReadKeywordFile(file);
  // A downloaded file that does not parse leaves the previous lists in place and returns false.
  if (!fresh) return false;
  keywords_.Set(fresh->blocked, fresh->exceptions);
  if (events_.keyword_lists_updated) events_.keyword_lists_updated();
  return true;
}

bool TNetServices::RunRadioListDownload(bool old_list) {
  // The flag stays set for the whole download and is cleared only after the ready callback has
  // returned.
  radio_busy_ = true;
  const char* name = old_list ? "RadioOld.dll" : "Radiohot.ini";
  const bool ok = HttpDownload(Url(old_list ? kRadioOldPath : kRadioHotPath),
                               settings_.program_folder / name, settings_.download_timeout_ms);
  if (ok && events_.radio_list_ready) events_.radio_list_ready(old_list);
  radio_busy_ = false;
  return ok;
}

void TNetServices::StartRadioListDownload(bool old_list) {
  services_.Start([this, old_list](std::stop_token) { RunRadioListDownload(old_list); });
}

}  // namespace corvane::net
