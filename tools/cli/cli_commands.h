#pragma once
// The commands of corvane-cli; each returns the process's exit code.

#include "cli_args.h"

namespace corvane::cli {

int RunLogin(const CliArgs& args);
int RunStatus(const CliArgs& args);
int RunServe(const CliArgs& args);
int RunRegister(const CliArgs& args);
int RunRecoverPassword(const CliArgs& args);

}  // namespace corvane::cli
