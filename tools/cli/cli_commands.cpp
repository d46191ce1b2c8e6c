/*
 * Implements the login, status, serve, register and recover-password commands. Each checks its
 * words and options before building a CliClient, so usage errors never reach the network. Login,
 * status and serve log in through LogInOrExplain, while register and recover-password talk to the
 * server through the data module without logging in. Serve wires the share index, the transfer
 * component, the contact list and the command handlers to the data module before login, then stays
 * online until a stop signal or a ban.
 */
#include "cli_commands.h"

#include <signal.h>

#include <chrono>
#include <algorithm>
#include <ctime>
#include <iostream>

#include "app/text_format.h"
#include "app/text_list.h"
#include "cli_client.h"
#include "cli_online.h"
#include "cli_shares.h"
#include "cli_transfer_link.h"
#include "net/client_command_handlers.h"
#include "net/command_record.h"
#include "net/domain_name.h"
#include "net/heartbeat.h"
#include "net/keep_alive.h"
#include "net/machine_registration_file.h"
#include "net/net_services.h"
#include "net/password_recovery.h"
#include "net/registration.h"
#include "net/registration_rules.h"
#include "net/wire_text.h"
#include "platform/paths.h"
#include "contacts/all_groups.h"
#include "contacts/contact_list.h"
#include "share/share_command_handlers.h"
#include "share/tcp_trans_file.h"
#include "share/trans_file_binding.h"

namespace corvane::cli {
namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills this local copy instead of the shared buffer that localtime returns.
  localtime_r(&now, &local);
  return local;
}

std::string Option(const CliArgs& args, const std::string& name) {
  const auto found = args.options.find(name);
  return found == args.options.end() ? std::string() : found->second;
}

// A number 0..high from text, or -1.
int SmallNumber(const std::string& text, int high) {
  // Text that does not parse gives -1, so with high 4, "3" gives 3 while "5", "-1" and "x" all
  // give -1.
  const std::int64_t value = net::ParseNumber(text, -1);
  return value < 0 || value > high ? -1 : static_cast<int>(value);
}

// Sends the offline status on the way out, as the windowed client does at shutdown.
}  // namespace

int RunLogin(const CliArgs& args) {
  if (!args.words.empty() || !args.options.empty()) return Fail(kExitUsage, "login takes no arguments");
  CliClient client(args);
  if (const int code = client.LogInOrExplain(); code != kExitOk) return code;
  const net::OwnUser me = client.State().Me();
  std::cout << "account " << me.account << "\n"
            << "nick name " << me.nickname << "\n"
            << "points " << client.State().PointsTotal() << "\n"
            << "public address " << me.public_ip << ":" << me.public_port << std::endl;
  GoOffline(client);
  return kExitOk;
}

int RunStatus(const CliArgs& args) {
  if (args.words.size() != 1 || !args.options.empty())
    return Fail(kExitUsage, "status needs one number 0..4");
  const int status = SmallNumber(args.words[0], 4);
  if (status < 0) return Fail(kExitUsage, "status needs one number 0..4");
  CliClient client(args);
  if (const int code = client.LogInOrExplain(); code != kExitOk) return code;
  // Status 0 is sent without waiting and not checked; every other status needs the server's
  // confirmation.
  if (status == 0) {
    client.Login().SendStatus(0, false);  // sent without waiting: applied at once
  } else if (!client.Login().SendStatus(status, false)) {
    return Fail(kExitRefused, "the server did not confirm status " + args.words[0]);
  }
  // No GoOffline follows, so the status just set is not followed by an offline status.
  std::cout << "status " << status << std::endl;
  return kExitOk;
}

int RunServe(const CliArgs& args) {
  if (!args.words.empty() || !args.options.empty()) return Fail(kExitUsage, "serve takes no arguments");
  const sigset_t stop_signals = BlockStopSignals();
  CliClient client(args);
  // Set by the banned event, so the run can end with kExitRefused after StayOnline returns.
  bool banned = false;
  net::DispatcherEvents events;
  events.duplicate_login = [] { std::cerr << "corvane-cli: the account logged in elsewhere" << std::endl; };
  events.maintenance = [] { std::cerr << "corvane-cli: the server announced maintenance" << std::endl; };
  events.ui_command = [](int kind, const std::string& text) {
    std::cout << "UI command " << kind << ": " << app::TerminalSafe(net::FromWireText(text)) << std::endl;
  };
  events.banned = [&banned] {
    banned = true;
    std::cerr << "corvane-cli: this account was banned by the server" << std::endl;
    // Raising SIGTERM ends StayOnline as a stop signal would.
    kill(getpid(), SIGTERM);
  };
  // The share index answers the transfer's questions: which path a FileID
  // is, and where a finished download goes. Other users download through the
  // transfer component, bound to the data module before logging in. The
  // contact list decides who is a friend: only friends browse the shares,
  // and a peer counts only at an address the list holds for it.
  contacts::TAllGroups groups;
  contacts::TContactList contacts(groups, client.Dm(), client.State(), {});
  CliShares shares(client);
  // A failed Open does not stop the run; the sharing steps after login are then skipped.
  const bool shares_open = shares.Open();
  share::TTCPTransFile::Events transfer_events;
  share::TTCPTransFile::Seams seams;
  share::UseTransport(transfer_events, client.Dm());
  UseServerForHolders(transfer_events, client);
  share::UseContactsForPeers(transfer_events, seams, groups);
  transfer_events.on_get_file_dir = [&shares](const std::string& file_id) {
    return shares.Index().GetFileDir(file_id);
  };
  transfer_events.on_down_finish = [&shares](const std::string& path, std::int64_t, int,
                                             const std::string& delivered_by) {
    shares.Index().AddFinishedDownload(path, delivered_by);
  };
  share::TTCPTransFile transfer(std::move(transfer_events), std::move(seams),
                                share::TTCPTransFile::Timing{}, {});
  // Prints the added and failed counts of the files the server names for the share index.
  share::ShareServerNamedFiles(events, shares.Index(), [](share::ServerFileCounts counts) {
    std::cout << "AddOK:" << counts.added << " AddEr:" << counts.failed << std::endl;
  });
  const auto handlers = HostTransfer(client, transfer, events, &contacts);
  share::ShareCommandHandlers share_handlers(client.Dm(), groups, shares.Index());
  // Peers reach a holder by its translator type, so a serving run has the
  // server check it at every start rather than trust what an earlier, shorter
  // run stored before the server's verdict came.
  client.Login().SetAutoCheckNat(true);
  if (const int code = client.LogInOrExplain(); code != kExitOk) {
    // The transfer hooks come off the data module before transfer, a local, is destroyed on
    // return.
    share::UnbindTransferHooks(client.Dm());
    return code;
  }
  // A missing friend list is only reported: serving goes on, but friends cannot browse.
  if (!contacts.FetchFriendList())
    std::cerr << "corvane-cli: the server did not send the friend list; friends cannot browse"
              << std::endl;
  ApplyLogin(client, transfer);
  transfer.Start();

  net::NetServiceSettings settings;
  settings.program_folder = platform::ProgramFolder();
  net::TNetServices services(client.Dm(), client.State(), settings, {}, {});
  std::cout << "serving on UDP port " << client.Dm().Port() << std::endl;
  // The share index: the server's copy is checked and announced again when it differs.
  if (shares_open) {
    shares.Index().LoadShares();
    shares.Index().StartSync();
    std::cout << "sharing " << shares.Index().CountFiles() << " files" << std::endl;
  }

  // The callback runs on the way out: it unbinds the transfer hooks, shuts the transfer down and
  // stops the share index.
  StayOnline(client, services, stop_signals, [&shares, &transfer, &client] {
    share::UnbindTransferHooks(client.Dm());
    transfer.Shutdown();
    shares.Index().Stop();
  });
  // A banned account returns before GoOffline, so no offline status is sent for it.
  if (banned) return kExitRefused;
  GoOffline(client);
  return kExitOk;
}

int RunRegister(const CliArgs& args) {
  net::RegistrationForm form;
  form.nickname = Option(args, "nick");
  form.password = Option(args, "password");
  form.domain = Option(args, "domain");
  // The email is lowercased before any check or use.
  form.email = app::AsciiLower(Option(args, "email"));
  form.answer = Option(args, "answer");
  form.id_card = Option(args, "id-card");
  form.country = "中国";
  const std::string question = Option(args, "question");
  // An absent --question means question 0; a given one must be 0..9, else SmallNumber's -1 fails
  // the check below.
  form.question = question.empty() ? 0 : SmallNumber(question, 9);
  if (!args.words.empty() || form.nickname.empty() || form.password.empty())
    return Fail(kExitUsage, "register needs --nick and --password");
  if (form.question < 0) return Fail(kExitUsage, "--question needs a number 0..9");
  if (app::Trimmed(form.password) != form.password)
    return Fail(kExitUsage, "the password may not begin or end with a space");
  if (!form.domain.empty() && !net::IsValidDomainName(form.domain))
    return Fail(kExitUsage, "the domain name must be 1..20 characters without . / @ *");

  net::TMachineRegistrationFile machine_file(platform::SystemFolder());
  // The machine's registration history is checked before any network traffic: at most one account
  // a minute and a daily cap.
  switch (net::CheckRegistrationLimit(machine_file.History(), LocalNow())) {
    case net::RegistrationLimit::kSameMinute:
      return Fail(kExitRefused, "one account a minute may be registered on this machine; try later");
    case net::RegistrationLimit::kTooManyToday:
      return Fail(kExitRefused, "too many accounts were registered on this machine today");
    case net::RegistrationLimit::kNone:
      break;
  }

  CliClient client(args);
  const int code = net::FetchVerificationCode(client.Dm());
  // A code of 0 means the server sent none; otherwise the fetched code goes into the form as text.
  if (code == 0) return Fail(kExitNetwork, "no verification code from the server");
  form.typed_code = std::to_string(code);
  const net::RegisterOutcome outcome = net::RegisterAccount(
      client.Dm(), form, net::EditionFlag(platform::ProgramFolder()), machine_file, LocalNow());
  switch (outcome.status) {
    case net::RegisterStatus::kOk:
      break;
    case net::RegisterStatus::kCodeError:
      return Fail(kExitRefused, "the server refused the verification code");
    case net::RegisterStatus::kFailed:
      return Fail(kExitRefused, "the server refused the registration");
    case net::RegisterStatus::kNoReply:
      return Fail(kExitNetwork, "no answer from the server");
  }
  std::cout << "account " << outcome.account << std::endl;
  if (outcome.domain == net::DomainResult::kRegistered)
    std::cout << "domain " << net::NormalDomainName(form.domain) << " registered" << std::endl;
  else if (outcome.domain == net::DomainResult::kTaken)
    std::cout << "domain " << net::NormalDomainName(form.domain) << " is taken" << std::endl;
  // The new account and password become the saved login, so later commands need neither --account
  // nor --password.
  client.Options().login.account = outcome.account;
  client.Options().login.password = form.password;
  if (!client.Options().SaveLoginOptions())
    return Fail(kExitUsage, "registered, but the login could not be saved");
  return kExitOk;
}

int RunRecoverPassword(const CliArgs& args) {
  const std::string account = Option(args, "account");
  const std::string answer = Option(args, "answer");
  const std::string password = Option(args, "new-password");
  // A missing --question gives empty text, which SmallNumber turns into -1 and a usage error.
  const int question = SmallNumber(Option(args, "question"), 9);
  if (!args.words.empty() || question < 0)
    return Fail(kExitUsage, "recover-password needs --account, --question 0..9, --answer and --new-password");
  // The single --new-password value is passed as both the password and its confirmation.
  switch (net::CheckRecoveryForm(account, answer, password, password)) {
    case net::RecoveryProblem::kNoAccount:
      return Fail(kExitUsage, "give the account whose password to set (--account)");
    case net::RecoveryProblem::kNoAnswer:
      return Fail(kExitUsage, "the answer may not be empty (--answer)");
    case net::RecoveryProblem::kBadPassword:
      return Fail(kExitUsage, "the new password may not be empty (--new-password)");
    case net::RecoveryProblem::kNone:
      break;
  }
  // No login here: the recovery goes through the data module alone.
  CliClient client(args);
  switch (net::RecoverPassword(client.Dm(), account, question, answer, password)) {
    case net::RecoveryOutcome::kOk:
      std::cout << "password set for account " << account << std::endl;
      return kExitOk;
    case net::RecoveryOutcome::kRefused:
      return Fail(kExitRefused, "the question or the answer is not right");
    case net::RecoveryOutcome::kNoReply:
      break;
  }
  return Fail(kExitNetwork, "no answer from the server");
}

}  // namespace corvane::cli
