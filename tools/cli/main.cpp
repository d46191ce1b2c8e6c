// corvane-cli: the client without windows, for servers and scripts.
//   corvane-cli [--home DIR] [--server HOST[:PORT]] [--account A] [--password P] COMMAND
// Exit codes: 0 ok, 1 refused by the server, 2 usage or bad input, 3 network
// failure or time-out, 4 a local file could not be written (a full disk).
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_args.h"
#include "cli_chat_commands.h"
#include "cli_client.h"
#include "cli_commands.h"
#include "cli_domain_commands.h"
#include "cli_friend_commands.h"
#include "cli_offer_commands.h"
#include "cli_share_commands.h"
#include "cli_transfer_commands.h"

namespace {

using namespace corvane::cli;

// Printed after a parse error and after an unknown command, both of which exit with kExitUsage.
constexpr const char* kUsage =
    "usage: corvane-cli [--home DIR] [--server HOST[:PORT]] [--account A] [--password P] COMMAND\n"
    "  login                      log in once; print account, nick name, points, address\n"
    "  status N                   log in and set the own status N (0..4)\n"
    "  serve                      log in (the server checks the address translation),\n"
    "                             announce the shares, serve them to other users,\n"
    "                             let friends browse them, obey the server's share\n"
    "                             requests, and stay online until SIGINT or SIGTERM\n"
    "  serve --dir DIR [--port N] [--bandwidth KB] [--channels N]\n"
    "                             serve the folder's files to peers until SIGINT or SIGTERM\n"
    "                             (own account: --account, else 1)\n"
    "  get NAME SIZE [--dest PATH] [--source ACCOUNT@HOST:PORT[:NAT]]...\n"
    "                             download a file from those peers (without --source: from\n"
    "                             the holders the server names, after logging in); resumes\n"
    "                             an interrupted run; exit 0 once complete and verified\n"
    "  register --nick N --password P [--domain D] [--email E] [--question I]\n"
    "           [--answer X] [--id-card C]\n"
    "                             register a new account and save it as the login\n"
    "  recover-password --account A --question I --answer X --new-password P\n"
    "                             set a new password with the security question\n"
    "  domain check NAME          whether the personal domain NAME is free (exit 1: taken)\n"
    "  domain register NAME       register the personal domain NAME for the own account\n"
    "  friends                    one friend a line: account, nick name, status\n"
    "  find [ACCOUNT]             find one account, or 20 online users\n"
    "  add ACCOUNT [TEXT]         ask to add a user as a friend\n"
    "  accept ACCOUNT [TEXT]      accept the user's friend request\n"
    "  remove ACCOUNT             remove a friend\n"
    "  share add DIR | remove DIR | list | refresh\n"
    "                             the own shared folders: scan, announce, withdraw, list\n"
    "  search WORDS...            files online users share: name, size, holder account\n"
    "  search --account N         the files account N shares while online\n"
    "  search --holders NAME SIZE who holds that file now\n"
    "  chat send ACCOUNT TEXT [--route server]\n"
    "                             send a friend a message (through the server with\n"
    "                             --route server; an offline friend gets it at its next login)\n"
    "  chat listen                stay online; print each incoming message as a line:\n"
    "                             sender account, a tab, the text\n"
    "  offer ACCOUNT FILE [--for SECONDS]\n"
    "                             offer a file (below 2 GiB) to an online friend and serve it\n"
    "                             to that friend alone until the download ends or the offer\n"
    "                             is SECONDS old (1..3600, default 3600), printing progress\n"
    "  receive [--dir DIR] [--from ACCOUNT]\n"
    "                             stay online and accept friends' offers (only ACCOUNT's with\n"
    "                             --from) into DIR (default: the download folder); one line\n"
    "                             per finished file\n";

// --home DIR is the program folder; the machine-wide and the download folder
// go under it (unless set already), so a run never touches the user's real folders.
void UseHome(const std::string& home) {
  ::setenv("CORVANE_HOME", home.c_str(), 1);
  // CORVANE_HOME is always overwritten (last argument 1), but the machine folder is set only when
  // the variable is still unset (last argument 0), so a caller's own value wins.
  const std::string machine = home + "/machine";
  ::setenv("CORVANE_SYSDIR", machine.c_str(), 0);
  // Same rule for downloads. With --home /tmp/h and neither variable set, the two become
  // /tmp/h/machine and /tmp/h/download.
  const std::string downloads = home + "/download";
  ::setenv("CORVANE_DOWNLOAD_DIR", downloads.c_str(), 0);
}

}  // namespace

// Parses the arguments, applies --home, then dispatches on the command name to one Run function
// whose return value is the exit code.
int main(int argc, char** argv) {
  std::string error;
  // argv[0] is skipped, so the parser sees only the options and the command.
  const std::optional<CliArgs> args =
      ParseCliArgs(std::vector<std::string>(argv + 1, argv + argc), error);
  // On failure ParseCliArgs leaves its message in `error`, which is printed before the usage text.
  if (!args) {
    std::cerr << "corvane-cli: " << error << "\n" << kUsage;
    return kExitUsage;
  }
  // The environment is set before any command runs, so each command's folder lookups already see
  // the --home folders.
  if (args->home) UseHome(*args->home);
  try {
    if (args->command == "login") return RunLogin(*args);
    if (args->command == "status") return RunStatus(*args);
    // This test must come before the plain "serve" one, or RunServe would also take the --dir
    // form.
    if (args->command == "serve" && args->options.contains("dir")) return RunServeFolder(*args);
    if (args->command == "serve") return RunServe(*args);
    if (args->command == "get") return RunGet(*args);
    if (args->command == "register") return RunRegister(*args);
    if (args->command == "recover-password") return RunRecoverPassword(*args);
    if (args->command == "domain") return RunDomain(*args);
    if (args->command == "friends") return RunFriends(*args);
    if (args->command == "find") return RunFind(*args);
    if (args->command == "add") return RunAdd(*args);
    if (args->command == "accept") return RunAccept(*args);
    if (args->command == "remove") return RunRemove(*args);
    if (args->command == "share") return RunShare(*args);
    if (args->command == "offer") return RunOffer(*args);
    if (args->command == "receive") return RunReceive(*args);
    if (args->command == "search") return RunSearch(*args);
    if (args->command == "chat") return RunChat(*args);
  } catch (const std::runtime_error& failure) {
    return Fail(kExitNetwork, failure.what());
  }
  // Reached only when no command name matched, because every matched branch returns.
  std::cerr << "corvane-cli: unknown command " << args->command << "\n" << kUsage;
  return kExitUsage;
}
