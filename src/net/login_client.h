#pragma once
// TLoginClient: the login exchange and the status command, without windows.
//
// Login(account, password) chooses the address-translation type, sends
// command 1 to the main server (enciphered, waiting, up to 4 attempts each
// under a new serial) and, on status 144, takes the reply into LoginState and
// ClientSession, promotes the account in the account history, writes the
// registry values under "SOFTWARE\\Corvane" and sets the logged-in flag.
// The caller shows the outcome (texts in account_texts.h) and, on a failure,
// shows the login window again.
//
// Blocking: Login waits up to about 4 x 4.75 s, SendStatus with a non-zero
// status up to about 19 s. Never call them on the UI thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "net/client_command_dm.h"
#include "net/login_state.h"
#include "platform/settings_store.h"

namespace corvane::net {

enum class LoginOutcome {
  kOk,       // status 144: logged in
  kRefused,  // status 145 (or any other answer): wrong account or password
  kNoReply,  // no answer after every attempt
};

struct LoginSetup {
  std::filesystem::path program_folder;  // edition marker, folder check value
  std::filesystem::path machine_folder;  // "CorvaneOption.ini", "CorvaneUser.his"
  std::string program_file;              // registry value "Path"
  std::string local_ip;                  // own local address (app::LocalAddress())
  int attempt_timeout_ms = 0;            // per attempt; 0: the transport's default
  int attempts = 4;
  // A random number 0..19; empty: std::random_device.
  std::function<int()> random_0_19;
};

class TLoginClient {
 public:
  static constexpr const char* kRegistryKey = "SOFTWARE\\Corvane";

  // All referenced objects must outlive this one.
  TLoginClient(TClientCommandDM& dm, LoginState& state, platform::SettingsStore& registry,
               LoginSetup setup);

  // The option "AutoCheckNAT" of the account about to log in: its per-user
  // options are read only once the account is known, after this object exists.
  void SetAutoCheckNat(bool on) { auto_check_nat_ = on; }

  // Clears the logged-in flag, then logs in (see above).
  LoginOutcome Login(const std::string& account, const std::string& password);

  // Command 2. Status 0 goes to the main server without waiting under a fresh
  // serial and returns false (the caller applies it at once); any other status
  // returns true only when the server answered OK. On true the own status in
  // LoginState is updated; on status 0 it is set to 0 as well.
  bool SendStatus(int status, bool quitting);

  // The choice the last Login made (for tests and the status strip).
  int LastNatType() const { return last_nat_type_; }
  bool LastNatCheck() const { return last_nat_check_; }

 private:
  void TakeReply(const std::string& account, const std::string& password, const Bytes& reply);

  TClientCommandDM& dm_;
  LoginState& state_;
  platform::SettingsStore& registry_;
  const LoginSetup setup_;
  std::atomic<bool> auto_check_nat_ = false;
  int last_nat_type_ = 0;
  bool last_nat_check_ = false;
};

// True when "MP3VerSign.dll" exists in the program folder.
bool EditionFlag(const std::filesystem::path& program_folder);

}  // namespace corvane::net
