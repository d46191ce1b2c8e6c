#pragma once
// corvane-cli offer and receive: a file offered to one friend, who downloads
// it from the sender alone; and accepting friends' offers into a folder.

#include "cli_args.h"

namespace corvane::cli {

// offer ACCOUNT FILE [--for SECONDS]
int RunOffer(const CliArgs& args);
// receive [--dir DIR] [--from ACCOUNT]
int RunReceive(const CliArgs& args);

}  // namespace corvane::cli
