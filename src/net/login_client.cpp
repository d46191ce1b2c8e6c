/*
 * Runs a login against the main server and applies its reply. Login chooses the
 * address-translation type from the shared options, builds the login record and retries it up to
 * setup_.attempts times. On an OK reply, TakeReply stores the own user, counters and values in
 * LoginState and sets the message host the reply names. Only then does it mark the session logged
 * in. SendStatus later reports status changes using the stored account and password.
 */
#include "net/login_client.h"

#include <random>
#include <system_error>

#include "app/account_history.h"
#include "app/net_address.h"
#include "app/shared_options.h"
#include "app/text_list.h"
#include "net/login_command.h"
#include "net/login_values.h"
#include "net/nat_type_choice.h"
#include "net/wire_text.h"

namespace corvane::net {
namespace {

int RandomTwenty() {
  // random_device serves directly as the engine; the result lies in 0..19 and can be replaced
  // through setup_.random_0_19.
  std::random_device seed;
  return std::uniform_int_distribution<int>(0, 19)(seed);
}

}  // namespace

bool EditionFlag(const std::filesystem::path& program_folder) {
  std::error_code ec;
  return std::filesystem::exists(program_folder / kEditionMarkerFile, ec);
}

TLoginClient::TLoginClient(TClientCommandDM& dm, LoginState& state,
                           platform::SettingsStore& registry, LoginSetup setup)
    : dm_(dm), state_(state), registry_(registry), setup_(std::move(setup)) {}

LoginOutcome TLoginClient::Login(const std::string& account, const std::string& password) {
  ClientSession& session = dm_.Session();
  // Cleared first so the heartbeat, which does nothing while not logged in, stays idle until
  // TakeReply finishes.
  session.SetLoggedIn(false);
  // Replies to our dialogs are told apart by this prefix.
  dm_.SetOwnAccount(account);

  const app::TSharedOptions shared(setup_.machine_folder);
  const bool private_address = app::IsPrivateAddress(setup_.local_ip);
  const int random = setup_.random_0_19 ? setup_.random_0_19() : RandomTwenty();
  const NatTypeChoice choice =
      ChooseNatType(shared.NatType(), private_address, auto_check_nat_, random);
  if (choice.store) shared.SetNatType(choice.type);
  last_nat_type_ = choice.type;
  last_nat_check_ = choice.check;
  session.SetNatType(choice.type);

  const bool edition = EditionFlag(setup_.program_folder);
  state_.SetEdition(edition);
  LoginCommandFields fields;
  fields.account = account;
  fields.password = password;
  fields.local_ip = setup_.local_ip;
  fields.nat_type = choice.type;
  fields.local_port = dm_.Port();
  fields.machine_id = shared.MachineId();
  fields.folder_check =
      app::PathCheckValue(ToWireText(setup_.program_folder.generic_string()));
  fields.nat_check = choice.check;
  fields.edition = edition;
  const Bytes record = BuildLoginCommand(fields);

  const Endpoint main = dm_.Servers().Main();
  Bytes reply;
  // The loop ends at the first non-empty reply or when the program is ending; an empty reply after
  // all attempts gives kNoReply.
  for (int attempt = 0; attempt < setup_.attempts && reply.empty(); ++attempt) {
    if (session.Terminating()) break;
    // Each attempt under a new serial.
    reply = dm_.DirectRequest(main.host, main.port, record, setup_.attempt_timeout_ms, true, {},
                              true);
  }
  if (reply.empty()) return LoginOutcome::kNoReply;
  // Any leading integer other than kReplyOk, as BytesToInt4 reads it, is a refusal and leaves
  // LoginState untouched.
  if (BytesToInt4(reply) != kReplyOk) return LoginOutcome::kRefused;
  TakeReply(account, password, reply);
  return LoginOutcome::kOk;
}

void TLoginClient::TakeReply(const std::string& account, const std::string& password,
                             const Bytes& reply) {
  LoginValues values = ParseLoginValues(reply, dm_.Port());

  OwnUser me;
  me.account = account;
  me.password = password;
  me.nickname = values.nickname;
  me.profile_no = values.profile_no;
  me.status = 1;
  me.public_ip = values.public_ip;
  me.public_port = values.public_port;
  me.local_ip = setup_.local_ip;
  me.local_port = dm_.Port();
  state_.SetMe(me);
  state_.SetPointsTotal(values.points);
  state_.SetCounters({values.online_users, values.shared_files});

  dm_.Servers().SetMessageHost(values.message_host);
  if (!values.system_message.empty()) dm_.Session().SetPendingSystemMessage(values.system_message);

  app::TAccountHistory(setup_.machine_folder).Promote(account);
  // Failures to write these are ignored: they only help other programs.
  registry_.WriteString(kRegistryKey, "Path", setup_.program_file);
  registry_.WriteString(kRegistryKey, "LastUserID", account);
  registry_.WriteString(kRegistryKey, "LastUserNickName", values.nickname);
  registry_.WriteInteger(kRegistryKey, "LastUserPort", dm_.Port());

  // Set only when this login asked for a type check from a private address; the next keep-alive
  // takes the mark and sends tag 194 once.
  if (last_nat_check_ && app::IsPrivateAddress(setup_.local_ip)) state_.MarkNatCheck();
  state_.SetValues(std::move(values));
  dm_.Session().SetLoggedIn(true);
}

bool TLoginClient::SendStatus(int status, bool quitting) {
  const OwnUser me = state_.Me();
  const Bytes record = BuildStatusCommand(me.account, me.password, status, me.local_ip, quitting);
  // Status 0 goes straight to the main server without waiting, and the local status becomes 0
  // regardless, so this path always returns false.
  if (status == 0) {
    const Endpoint main = dm_.Servers().Main();
    dm_.DirectRequest(main.host, main.port, record, 0, true, {}, false);
    state_.SetStatus(0);
    return false;
  }
  PeerAddress server;
  server.account = "100";
  server.is_server_record = true;
  // Other statuses go through the user request path to the server record "100", and the local
  // status changes only on success.
  if (!dm_.UserRequestOk(server, record, true)) return false;
  state_.SetStatus(status);
  return true;
}

}  // namespace corvane::net
