#pragma once
// corvane-cli's share index and search commands; each returns the exit code.
//   share add DIR | remove DIR | list | refresh
//   search WORDS...     one result a line: name, size, holder account (TABs)

#include "cli_args.h"

namespace corvane::cli {

int RunShare(const CliArgs& args);
int RunSearch(const CliArgs& args);

}  // namespace corvane::cli
