/*
 * Builds the engine objects for one command run and turns login results into exit codes and stderr
 * lines. The constructor puts command line values over the saved login, opens the data module,
 * then builds the login client on it; LogInOrExplain and GoOffline both go through that login
 * client.
 */
#include "cli_client.h"

#include <iostream>

#include "app/net_address.h"
#include "net/cipher_keys.h"
#include "platform/paths.h"

namespace corvane::cli {

int Fail(int code, const std::string& text) {
  std::cerr << "corvane-cli: " << text << std::endl;
  return code;
}

// cipher_ is declared before options_, so it is already built when options_ receives it.
CliClient::CliClient(const CliArgs& args)
    : cipher_(net::LoginFileKey()),
      options_(std::make_unique<app::TGlobalOption>(platform::MachineFolder(), cipher_)) {
  // value_or keeps the saved value for any part not given: with only --account given, the server
  // and password still come from the saved login.
  server_ = args.server.value_or(options_->login.server);
  account_ = args.account.value_or(options_->login.account);
  password_ = args.password.value_or(options_->login.password);

  net::ClientCommandConfig config;
  config.server_option = server_;
  config.workers = 4;
  dm_ = std::make_unique<net::TClientCommandDM>(config);
  dm_->Open();

  net::LoginSetup setup;
  setup.program_folder = platform::ProgramFolder();
  setup.machine_folder = platform::MachineFolder();
  setup.program_file = (platform::ExecutableFolder() / "corvane-cli").string();
  setup.local_ip = app::LocalAddress();
  login_ = std::make_unique<net::TLoginClient>(*dm_, state_, registry_, setup);
}

CliClient::~CliClient() {
  dm_->Session().SetTerminating(true);
  dm_->Close();
}

int CliClient::LogInOrExplain() {
  // Missing credentials fail before any packet is sent.
  if (account_.empty()) return Fail(kExitUsage, "no account: give --account or save a login first");
  if (password_.empty()) return Fail(kExitUsage, "no password: give --password or save a login first");
  switch (login_->Login(account_, password_)) {
    case net::LoginOutcome::kOk:
      return kExitOk;
    case net::LoginOutcome::kRefused:
      return Fail(kExitRefused, "login refused: check the account and the password");
    case net::LoginOutcome::kNoReply:
      break;
  }
  return Fail(kExitNetwork, "no answer from the server " + server_);
}

void GoOffline(CliClient& client) {
  if (client.Dm().Session().LoggedIn() && !client.Dm().Session().DuplicateLogin())
    client.Login().SendStatus(0, true);
}

}  // namespace corvane::cli
