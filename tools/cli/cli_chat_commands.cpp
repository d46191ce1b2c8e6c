/*
 * Implements the chat send and chat listen commands on top of CliClient, the contact list and the
 * chat sender or receiver. Both subcommands check their words first. Each then builds the client
 * and the contact list, logs in and fetches the friend list before anything else, and sends the
 * offline status through GoOffline on the failure paths that follow a successful login. Send
 * delivers one message and exits. Listen stays online through StayOnline until a stop signal,
 * printing each incoming message under a lock that it shares with its startup line.
 */
#include "cli_chat_commands.h"

#include <chrono>
#include <iostream>
#include <mutex>

#include "app/text_format.h"
#include "cli_client.h"
#include "cli_online.h"
#include "contacts/all_groups.h"
#include "contacts/chat_message.h"
#include "contacts/chat_receiver.h"
#include "contacts/chat_sender.h"
#include "contacts/contact_list.h"
#include "contacts/msg_font.h"
#include "net/client_command_handlers.h"
#include "net/net_services.h"
#include "platform/paths.h"

namespace corvane::cli {
namespace {

// True for 1 to 10 ASCII digits: "12345" passes, while "", "12a" and the 11-digit "12345678901"
// fail.
bool IsAccount(const std::string& text) {
  return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The text on one line: every line break becomes a blank, and any other
// control character an escape, so a sender cannot drive the terminal.
std::string OneLine(std::string text) {
  // For example "hi\r\nyou" becomes "hi  you" before TerminalSafe escapes the rest.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return app::TerminalSafe(text);
}

int RunChatSend(const CliArgs& args) {
  const auto route = args.options.find("route");
  const bool relay = route != args.options.end() && route->second == "server";
  // words[0] is "send", so three words are the subcommand, the account and the text; the option
  // count must be 1 with --route and 0 without, so any other option, such as --to x, fails here,
  // as does --route with a value other than "server".
  if (args.words.size() != 3 || !IsAccount(args.words[1]) ||
      args.options.size() != (route != args.options.end() ? 1u : 0u) ||
      (route != args.options.end() && !relay))
    return Fail(kExitUsage, "chat send needs an account and a text (and may take --route server)");
  const std::string& account = args.words[1];
  const std::string& text = args.words[2];
  if (text.empty()) return Fail(kExitUsage, "the text may not be empty");

  CliClient client(args);
  contacts::TAllGroups groups;
  contacts::TContactList contacts(groups, client.Dm(), client.State(), {});
  if (const int code = client.LogInOrExplain(); code != kExitOk) return code;
  if (!contacts.FetchFriendList()) {
    GoOffline(client);
    return Fail(kExitNetwork, "the server did not send the friend list");
  }
  // Only accounts in the fetched friend list get a message.
  if (!groups.FindUser(account)) {
    GoOffline(client);
    return Fail(kExitRefused, account + " is not in the friend list");
  }
  contacts.Connect(account);
  contacts::TChatSender sender(groups, contacts, client.Dm());
  const contacts::TQQMsg message = contacts::MakeChatMessage(
      client.Account(), account, text, std::chrono::system_clock::now());
  // Without --route server the message is queued for an offline friend instead of always going
  // through the server.
  const contacts::SendOutcome outcome = sender.Send(
      message, contacts::MsgFontSpec(contacts::MsgFontFromOptions(client.Options().user)),
      relay ? contacts::TChatSender::Route::kRelayAlways : contacts::TChatSender::Route::kQueueOffline,
      true);
  // Runs before the outcome is reported, so the offline status goes out on every result path.
  GoOffline(client);
  switch (outcome) {
    case contacts::SendOutcome::kDirect:
      std::cout << "sent to " << account << std::endl;
      return kExitOk;
    case contacts::SendOutcome::kRelayed:
      std::cout << "sent to " << account << " through the server" << std::endl;
      return kExitOk;
    case contacts::SendOutcome::kNoAnswer:
      return Fail(kExitNetwork, "no confirmation that the message reached " + account);
    case contacts::SendOutcome::kOffline:
      break;
  }
  return Fail(kExitRefused, account + " is not in the friend list");
}

int RunChatListen(const CliArgs& args) {
  if (args.words.size() != 1 || !args.options.empty()) return Fail(kExitUsage, "chat listen takes no arguments");
  // Blocked before the client is built; StayOnline later waits for these signals.
  const sigset_t stop_signals = BlockStopSignals();
  CliClient client(args);
  contacts::TAllGroups groups;
  contacts::TContactList contacts(groups, client.Dm(), client.State(), {});
  net::DispatcherEvents events;
  events.duplicate_login = [] { std::cerr << "corvane-cli: the account logged in elsewhere" << std::endl; };
  net::DispatcherHooks hooks;
  contacts.FillHooks(hooks);
  net::ClientCommandHandlers handlers(client.Dm(), events, hooks);
  if (const int code = client.LogInOrExplain(); code != kExitOk) return code;
  if (!contacts.FetchFriendList()) {
    GoOffline(client);
    return Fail(kExitNetwork, "the server did not send the friend list");
  }
  contacts.SetStartupComplete(true);

  // Created once the list is loaded, so nobody counts as a stranger for want
  // of it; earlier messages go unanswered and the server keeps them.
  std::mutex output_lock;
  contacts::ChatReceiverOptions options;
  // Read on each message, so the option's current value decides, not a copy taken at startup.
  options.refuse_strangers = [&client] { return client.Options().user.refuse_strangers; };
  contacts::ChatReceiverEvents chat_events;
  // Messages arrive on other threads; the lock keeps each printed line whole and apart from the
  // listening line.
  chat_events.incoming = [&output_lock](const contacts::IncomingChat& message) {
    std::lock_guard lock(output_lock);
    std::cout << message.sender << "\t" << OneLine(message.text) << std::endl;
  };
  contacts::TChatReceiver receiver(groups, contacts, client.Dm(), options, chat_events);

  net::NetServiceSettings settings;
  settings.program_folder = platform::ProgramFolder();
  net::NetServiceHooks service_hooks;
  service_hooks.punch_all = [&contacts](std::stop_token stop) { contacts.PunchAll(stop); };
  service_hooks.online_friends = [&contacts] { return contacts.OnlineFriends(); };
  net::TNetServices services(client.Dm(), client.State(), settings, {}, service_hooks);
  {
    std::lock_guard lock(output_lock);
    std::cout << "listening on UDP port " << client.Dm().Port() << std::endl;
  }
  StayOnline(client, services, stop_signals);
  // client is declared first, so it is destroyed last, after the receiver and services bound to
  // its data module.
  GoOffline(client);
  client.Dm().Close();
  return kExitOk;
}

}  // namespace

int RunChat(const CliArgs& args) {
  // The first word picks the subcommand, and each subcommand counts it among its own words.
  if (!args.words.empty() && args.words[0] == "send") return RunChatSend(args);
  if (!args.words.empty() && args.words[0] == "listen") return RunChatListen(args);
  return Fail(kExitUsage, "chat needs send or listen");
}

}  // namespace corvane::cli
