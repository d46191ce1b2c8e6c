#pragma once
// CliClient: the engine objects one corvane-cli run needs: the options (with
// the saved login as fallback), the command data module bound to a local
// port, the login state and the login client. Errors go to stderr in plain
// words; exit codes: 0 ok, 1 refused, 2 usage or bad input, 3 network failure.

#include <memory>
#include <string>

#include "app/global_option.h"
#include "cli_args.h"
#include "net/client_command_dm.h"
#include "net/hex_text_cipher.h"
#include "net/login_client.h"
#include "net/login_state.h"
#include "platform/settings_store.h"

namespace corvane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNetwork = 3;
inline constexpr int kExitDisk = 4;  // a local file could not be written

// Prints "corvane-cli: <text>" on stderr and returns code.
int Fail(int code, const std::string& text);

class CliClient;
// Logs off (status 0, waiting) unless not logged in or logged in elsewhere.
void GoOffline(CliClient& client);

class CliClient {
 public:
  // Reads the saved login; the command line overrides its server, account and
  // password. Opens the UDP port. Throws std::runtime_error when no port binds.
  explicit CliClient(const CliArgs& args);
  ~CliClient();

  const std::string& Server() const { return server_; }
  const std::string& Account() const { return account_; }
  const std::string& Password() const { return password_; }
  net::TClientCommandDM& Dm() { return *dm_; }
  net::LoginState& State() { return state_; }
  net::TLoginClient& Login() { return *login_; }
  app::TGlobalOption& Options() { return *options_; }

  // Logs in once; on failure prints why and returns the exit code, else kExitOk.
  int LogInOrExplain();

 private:
  net::HexTextCipher cipher_;
  std::unique_ptr<app::TGlobalOption> options_;
  std::string server_;  // the command line's, else the saved one; never saved from here
  std::string account_;
  std::string password_;
  platform::SettingsStore registry_;
  std::unique_ptr<net::TClientCommandDM> dm_;
  net::LoginState state_;
  std::unique_ptr<net::TLoginClient> login_;
};

}  // namespace corvane::cli
