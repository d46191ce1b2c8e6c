#pragma once
// How a subsystem's windows (contacts, chat, shares, ...) join the running
// client without the client knowing them: the entry point hands each
// attachment to TCorvaneClient::Attach before Open, and the client calls it at
// the fixed moments below, in the order attached. An attachment owns its
// engines and windows; it is destroyed after the data module has closed and
// every service thread and worker has ended, before the main window goes.
// UI thread only.

#include "app/ui/main_form_hooks.h"
#include "app/ui/options_hooks.h"
#include "net/dispatcher_events.h"
#include "net/net_services.h"

namespace corvane::net::ui {

class TCorvaneClient;

// The hooks an attachment may fill while the client opens. A hook another
// attachment filled already is chained (call the earlier one too), not
// replaced.
struct AttachPoints {
  DispatcherHooks& dispatcher;
  NetServiceHooks& services;
  app::ui::MainFormHooks& main;
  app::ui::OptionsHooks& options;
  // Dispatcher reports the client leaves to an attachment (a file the server
  // names for the shares, a friend's file offer). They run on transport
  // workers: the attachment queues them onto its own thread.
  DispatcherEvents& events;
};

class ClientAttachment {
 public:
  virtual ~ClientAttachment() = default;
  // The data module is open (register command handlers here) and the main
  // window exists; the hooks are not yet handed to the dispatcher and the
  // service threads.
  virtual void Opened(TCorvaneClient& client, AttachPoints points) = 0;
  // Login succeeded and the user's folder and options are loaded; the main
  // window is about to show.
  virtual void LoggedIn(TCorvaneClient& /*client*/) {}
  // The main window's first show after login (start-up completes with it).
  virtual void FirstShown(TCorvaneClient& /*client*/) {}
  // Shutdown, after the transport closed: write what is kept.
  virtual void SaveState(TCorvaneClient& /*client*/) {}
};

}  // namespace corvane::net::ui
