#pragma once
// The chat commands of corvane-cli:
//   chat send ACCOUNT TEXT [--route server]   one message to a friend; an offline
//                                       friend's message waits at the server
//   chat listen                         stays online and prints each incoming
//                                       message as one line
// Each returns the process's exit code.

#include "cli_args.h"

namespace corvane::cli {

int RunChat(const CliArgs& args);

}  // namespace corvane::cli
