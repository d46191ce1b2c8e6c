// corvane-server: the community server (main and message endpoints, store,
// HTTP site) and its admin command line. Exit codes: 0 done, 1 refused, 2 usage
// error or bad input, 3 network failure (a port that cannot be bound).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

#include "admin_cli.h"
#include "community_pages.h"
#include "community_server.h"
#include "menu_pages.h"
#include "server_settings.h"
#include "site_server.h"
#include "sqlite_shared_file_store.h"
#include "sqlite_server_store.h"
#include "sqlite_shared_file_store.h"

namespace {

using namespace corvane::server;

constexpr int kOk = 0;
constexpr int kBadInput = 2;
constexpr int kNetworkFailure = 3;

int Serve(const ServerSettings& settings) {
  // SIGINT and SIGTERM are taken by sigwait below; blocked before any thread
  // starts, so every thread inherits the mask and none is interrupted.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::error_code ec;
  // The site directory is made first; failing to create it exits with 2.
  std::filesystem::create_directories(settings.SiteDir(), ec);
  if (ec) {
    std::cerr << "corvane-server: cannot create " << settings.SiteDir() << ": " << ec.message()
              << "\n";
    return kBadInput;
  }
  std::unique_ptr<SqliteServerStore> store;
  std::unique_ptr<SqliteSharedFileStore> shared_files;
  try {
    // Either store's constructor can throw when its file cannot be opened, which also exits with
    // 2.
    store = std::make_unique<SqliteServerStore>(settings.StoreFile());
    shared_files = std::make_unique<SqliteSharedFileStore>(settings.SharedFilesFile());
  } catch (const std::exception& error) {
    std::cerr << "corvane-server: " << error.what() << "\n";
    return kBadInput;
  }
  // The server and pages hold references to the stores, which are declared earlier so they are
  // destroyed later.
  CommunityServer server(settings, *store, *shared_files);
  SiteServer site(settings.SiteDir(), settings.host, settings.http_port);
  // The pages get an account's session IP, or none when it has no session.
  CommunityPages pages(*store, [&server](AccountId account) -> std::optional<std::string> {
    const std::optional<Session> session = server.Sessions().Get(account);
    if (!session) return std::nullopt;
    return session->row.ip;
  });
  pages.AddTo(site);
  MenuPages menu_pages(*store);
  menu_pages.AddTo(site);
  try {
    // Start throws when a port cannot be bound, which exits with 3.
    server.Start();
    site.Start();
  } catch (const std::exception& error) {
    std::cerr << "corvane-server: " << error.what() << "\n";
    return kNetworkFailure;
  }
  // The ports are read after Start, so they are the ones actually bound.
  std::printf("listening on UDP %d/%d, HTTP %d\n", server.MainPort(), server.MessagePort(),
              site.Port());
  // Flushed so that a reader of piped output sees the line at once.
  std::fflush(stdout);

  int signal_number = 0;
  // Blocks until SIGINT or SIGTERM, then stops the site before the server.
  sigwait(&stop_signals, &signal_number);
  site.Stop();
  server.Stop();
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  try {
    line = ParseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "corvane-server: " << error.what() << "\n" << UsageText();
    return kBadInput;
  }
  if (line.help) {
    std::cout << UsageText();
    return kOk;
  }
  if (line.version) {
    std::cout << "corvane-server 1.002\n";
    return kOk;
  }
  try {
    // Admin mode runs its command and returns its code without starting any endpoint.
    if (line.admin) return RunAdmin(line.settings, line.admin_words);
    return Serve(line.settings);
  } catch (const std::exception& error) {
    std::cerr << "corvane-server: " << error.what() << "\n";
    return kBadInput;
  }
}
