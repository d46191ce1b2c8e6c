/*
 * Implements the domain command, which checks a personal domain name or registers it for the
 * logged-in account. The name is checked locally before logging in, and the machine's registration
 * file goes along with the request. Report then turns the outcome into a stdout line, or a stderr
 * error, together with an exit code.
 */
#include "cli_domain_commands.h"

#include <iostream>

#include "cli_client.h"
#include "net/domain_name.h"
#include "net/machine_registration_file.h"
#include "net/personal_domain.h"
#include "platform/paths.h"

namespace corvane::cli {
namespace {

// The outcome as a line on stdout (free, taken, registered) or an error.
int Report(net::DomainOutcome outcome, const std::string& name) {
  const std::string normal = net::NormalDomainName(name);
  switch (outcome) {
    case net::DomainOutcome::kFree:
      std::cout << normal << " free" << std::endl;
      return kExitOk;
    case net::DomainOutcome::kTaken:
      std::cout << normal << " taken" << std::endl;
      // A taken name prints on stdout like the others but exits with kExitRefused.
      return kExitRefused;
    case net::DomainOutcome::kRegistered:
      std::cout << normal << " registered" << std::endl;
      return kExitOk;
    case net::DomainOutcome::kTooMany:
      return Fail(kExitRefused, "this machine registered 10 domains already");
    case net::DomainOutcome::kInvalid:
      return Fail(kExitUsage, "the domain name must be 1..20 characters without . / @ *");
    case net::DomainOutcome::kNoReply:
      break;
  }
  return Fail(kExitNetwork, "the server did not answer");
}

}  // namespace

int RunDomain(const CliArgs& args) {
  const bool check = args.words.size() == 2 && args.words[0] == "check";
  const bool register_it = args.words.size() == 2 && args.words[0] == "register";
  if ((!check && !register_it) || !args.options.empty())
    return Fail(kExitUsage, "domain needs check NAME or register NAME");
  const std::string& name = args.words[1];
  if (!net::IsValidDomainName(name))
    return Fail(kExitUsage, "the domain name must be 1..20 characters without . / @ *");
  CliClient client(args);
  if (const int code = client.LogInOrExplain(); code != kExitOk) return code;
  net::TMachineRegistrationFile machine_file(platform::SystemFolder());
  // The account comes from the login state after logging in, not from the command line.
  const std::string account = client.State().Me().account;
  const net::DomainOutcome outcome = check ? net::CheckDomainFree(client.Dm(), name, account, machine_file)
                                           : net::RegisterDomain(client.Dm(), name, account, machine_file);
  // The offline status goes out before the outcome is reported.
  GoOffline(client);
  return Report(outcome, name);
}

}  // namespace corvane::cli
