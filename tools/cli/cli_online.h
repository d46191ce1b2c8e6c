#pragma once
// Staying online in a corvane-cli run: heartbeats at the period the own
// address-translation type asks for, the keep-alive with each beat, and the
// hourly points, until SIGINT or SIGTERM.

#include <signal.h>

#include <functional>

#include "cli_client.h"
#include "net/net_services.h"

namespace corvane::cli {

// Blocks SIGINT and SIGTERM in the calling thread. Call it before any thread
// starts, so every thread inherits the mask and only StayOnline takes them.
sigset_t BlockStopSignals();

// Starts the heartbeat and keep-alive and keeps them going until one of
// stop_signals arrives; then marks the program as terminating, runs
// before_stop (other engines' own stop) and stops the services.
void StayOnline(CliClient& client, net::TNetServices& services, const sigset_t& stop_signals,
                const std::function<void()>& before_stop = {});

}  // namespace corvane::cli
