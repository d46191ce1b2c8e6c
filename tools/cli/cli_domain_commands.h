#pragma once
// The personal domain commands of corvane-cli (after registration, a domain
// can still be checked and registered for the logged-in account):
//   domain check NAME      whether the name is free
//   domain register NAME   register it for the own account
// Each returns the process's exit code.

#include "cli_args.h"

namespace corvane::cli {

int RunDomain(const CliArgs& args);

}  // namespace corvane::cli
