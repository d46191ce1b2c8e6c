#pragma once
// corvane-cli get and serve --dir: one download from peers, and serving a
// folder's files to peers, on the transfer engine.

#include "cli_args.h"

namespace corvane::cli {

// get NAME SIZE [--dest PATH] [--source ACCOUNT@HOST:PORT[:NAT]]...
int RunGet(const CliArgs& args);
// serve --dir DIR [--port N] [--bandwidth KB] [--channels N]
int RunServeFolder(const CliArgs& args);

}  // namespace corvane::cli
