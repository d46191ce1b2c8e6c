#pragma once
// The friend commands of corvane-cli: the friend list, finding users, asking
// to add one, accepting a request and removing a friend. Each logs in,
// fetches the friend list, does its one thing and goes offline; each returns
// the process's exit code.

#include "cli_args.h"

namespace corvane::cli {

int RunFriends(const CliArgs& args);  // friends
int RunFind(const CliArgs& args);     // find [ACCOUNT]
int RunAdd(const CliArgs& args);      // add ACCOUNT [TEXT]
int RunAccept(const CliArgs& args);   // accept ACCOUNT [TEXT]
int RunRemove(const CliArgs& args);   // remove ACCOUNT

}  // namespace corvane::cli
