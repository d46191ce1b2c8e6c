/*
 * Implements offer, which sends one file to a friend and waits until the offer ends, and receive,
 * which accepts offered files into a folder until stopped. OfferSession ties the client, the
 * contact list and a transfer component together. Its constructor wires the transfer into the data
 * module and the dispatcher, Start logs in, loads the friends and starts the transfer, and
 * StayOnlineUntilStopped blocks until SIGINT or SIGTERM. Offer ends its own run by raising SIGTERM
 * from a watcher thread. Receive judges each incoming offer on the transport thread that delivers
 * it.
 */
#include "cli_offer_commands.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "app/text_format.h"
#include "cli_client.h"
#include "cli_online.h"
#include "cli_transfer_link.h"
#include "contacts/all_groups.h"
#include "contacts/contact_list.h"
#include "net/account_name.h"
#include "net/client_command_handlers.h"
#include "net/net_services.h"
#include "platform/paths.h"
#include "sendfile/file_offer.h"
#include "share/tcp_trans_file.h"
#include "share/trans_file_binding.h"

namespace corvane::cli {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One logged-in run with its friend list and a transfer component that knows
// the friends' addresses: what offer and receive share.
class OfferSession {
 public:
  // `transfer_events`: the component's own reports (download finished, ...);
  // the rest is filled here.
  OfferSession(const CliArgs& args, net::DispatcherEvents events, share::TTCPTransFile::Events transfer_events)
      : client_(args), contacts_(groups_, client_.Dm(), client_.State(), {}) {
    // The transfer events are completed here before the component takes them by move.
    share::UseTransport(transfer_events, client_.Dm());
    UseServerForHolders(transfer_events, client_);
    share::TTCPTransFile::Seams seams;
    share::UseContactsForPeers(transfer_events, seams, groups_);
    transfer_ = std::make_unique<share::TTCPTransFile>(std::move(transfer_events), std::move(seams),
                                                       share::TTCPTransFile::Timing{}, share::MsClock{});
    net::DispatcherHooks hooks;
    contacts_.FillHooks(hooks);
    share::UseTransferInDispatcher(hooks, *transfer_);
    // Captures this, so the hook relies on the session being alive.
    hooks.apply_nat_type = [this](int nat_type) { transfer_->SetOwnNatType(nat_type); };
    handlers_ = std::make_unique<net::ClientCommandHandlers>(client_.Dm(), std::move(events), hooks);
    // Bound last, after the handlers that take the transfer hooks exist.
    share::BindTransferHooks(client_.Dm(), *transfer_);
  }
  ~OfferSession() {
    // Unbinding comes before Shutdown; both run before handlers_, then transfer_, are destroyed in
    // reverse declaration order.
    share::UnbindTransferHooks(client_.Dm());
    transfer_->Shutdown();
  }

  // Logs in, loads the friend list and starts the transfer; an exit code.
  int Start() {
    if (const int code = client_.LogInOrExplain(); code != kExitOk) return code;
    if (!contacts_.FetchFriendList()) {
      GoOffline(client_);
      return Fail(kExitNetwork, "the server did not send the friend list");
    }
    // Startup is marked complete only after the friend list has loaded.
    contacts_.SetStartupComplete(true);
    ApplyLogin(client_, *transfer_);
    transfer_->Start();
    return kExitOk;
  }

  // Stays online (heartbeats, keep-alive) until SIGINT or SIGTERM.
  void StayOnlineUntilStopped(const sigset_t& stop_signals) {
    net::NetServiceSettings settings;
    settings.program_folder = platform::ProgramFolder();
    net::NetServiceHooks service_hooks;
    service_hooks.punch_all = [this](std::stop_token stop) { contacts_.PunchAll(stop); };
    service_hooks.online_friends = [this] { return contacts_.OnlineFriends(); };
    net::TNetServices services(client_.Dm(), client_.State(), settings, {}, service_hooks);
    // On the way out the download list is saved before the transfer shuts down.
    StayOnline(client_, services, stop_signals, [this] {
      share::UnbindTransferHooks(client_.Dm());
      transfer_->SaveDownloadList();
      transfer_->Shutdown();
    });
    GoOffline(client_);
  }

  CliClient& Client() { return client_; }
  contacts::TAllGroups& Groups() { return groups_; }
  contacts::TContactList& Contacts() { return contacts_; }
  share::TTCPTransFile& Transfer() { return *transfer_; }

 private:
  CliClient client_;
  contacts::TAllGroups groups_;
  contacts::TContactList contacts_;
  std::unique_ptr<share::TTCPTransFile> transfer_;
  std::unique_ptr<net::ClientCommandHandlers> handlers_;
};

// Ends StayOnline from another thread, as a stop signal would.
void StopStayingOnline() { kill(getpid(), SIGTERM); }

// A file name safe to create inside the receiving folder: the offered name
// without any folder part, never "." or "..", no control characters; a name
// already taken there gets " (N)" before its extension.
std::optional<fs::path> FreeTargetIn(const fs::path& folder, const std::string& offered_name) {
  // Rejects empty, ".", ".." and names over 255 bytes, then any byte below 0x20 or equal to 0x7f.
  if (offered_name.empty() || offered_name == "." || offered_name == ".." || offered_name.size() > 255)
    return std::nullopt;
  for (const unsigned char c : offered_name)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  const fs::path name = offered_name;
  std::error_code error;
  fs::path target = folder / name;
  // With "archive.tar.gz" taken, the tries are "archive.tar (1).gz", "archive.tar (2).gz" and so
  // on up to (999); the error_code overload gives false instead of throwing.
  for (int n = 1; fs::exists(target, error) && n < 1000; ++n)
    target = folder / (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
  // If all the names are taken, there is no target.
  if (fs::exists(target, error)) return std::nullopt;
  return target;
}

}  // namespace

int RunOffer(const CliArgs& args) {
  if (args.words.size() != 2 || !net::IsAccountName(args.words[0]))
    return Fail(kExitUsage, "offer needs a friend's account and a file");
  // --for is the only option accepted.
  for (const auto& [option, value] : args.options)
    if (option != "for") return Fail(kExitUsage, "unknown option --" + option);
  // Seconds, 3600 when absent; text that does not parse gives -1 and fails the range check. For
  // example --for 600 becomes 600000 ms at the send.
  const std::int64_t lifetime_s = net::ParseNumber(args.options.contains("for") ? args.options.at("for") : "3600", -1);
  if (lifetime_s < 1 || lifetime_s > 3600) return Fail(kExitUsage, "--for takes 1..3600 seconds");
  const std::string& account = args.words[0];
  // The file is read before logging in, so an unreadable file or one of 2 GiB or more costs no
  // network traffic.
  const sendfile::OfferFileRead read = sendfile::ReadOfferedFile(fs::absolute(args.words[1]).lexically_normal());
  if (read.problem == sendfile::OfferFileProblem::kTooLarge)
    return Fail(kExitUsage, args.words[1] + " is 2 GiB or larger: an offer cannot carry its size");
  if (read.problem == sendfile::OfferFileProblem::kUnreadable)
    return Fail(kExitUsage, "cannot read the file " + args.words[1]);
  const sendfile::OfferedFile& file = read.file;

  const sigset_t stop_signals = BlockStopSignals();
  OfferSession session(args, {}, {});
  if (const int code = session.Start(); code != kExitOk) return code;
  contacts::TAUser user;
  {
    // This first lookup only checks membership; the lock is released before Connect.
    std::lock_guard guard(session.Groups().Lock());
    const contacts::TAUser* found = session.Groups().FindUser(account);
    if (!found) {
      GoOffline(session.Client());
      return Fail(kExitRefused, account + " is not in the friend list");
    }
  }
  session.Contacts().Connect(account);
  {
    std::lock_guard guard(session.Groups().Lock());
    // The user is copied after Connect, under the lock again, so CheckOfferTarget judges the
    // record as it stands after connecting.
    user = *session.Groups().FindUser(account);
  }
  switch (sendfile::CheckOfferTarget(user)) {
    case sendfile::OfferTarget::kOffline:
      GoOffline(session.Client());
      return Fail(kExitRefused, account + " is offline");
    case sendfile::OfferTarget::kNotDirect:
      GoOffline(session.Client());
      return Fail(kExitRefused, account + " cannot be reached straight (双方不能直连,不能发送文件!)");
    case sendfile::OfferTarget::kReachable:
      break;
  }
  share::OfferedPaths& offers = session.Transfer().Offered();
  // The friend's account as a number keys the offer's progress below.
  const std::int64_t friend_account = net::ParseNumber(account, 0);
  // An unconfirmed offer is only reported; the run still waits for it.
  if (!sendfile::SendFileOffer(session.Client().Dm(), offers, session.Client().Account(), user, file,
                               lifetime_s * 1000))
    std::cerr << "corvane-cli: " << account << " did not confirm the offer; it stands anyway" << std::endl;
  std::cout << "offered " << file.name << " (" << file.size << " bytes) to " << account << std::endl;

  // Watches the offer: progress lines, and the end (released or expired)
  // stops the run.
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  std::optional<share::OfferedPaths::Progress> last;
  // Polls every 500 ms until the main thread sets stopping; the lock is held while polling and
  // printing and released only during the wait.
  std::thread watcher([&] {
    std::uint64_t shown = 0;
    std::unique_lock sleep(lock);
    while (!wake.wait_for(sleep, 500ms, [&] { return stopping; })) {
      last = offers.ProgressOf(friend_account, file.file_id);
      if (!last) break;  // dropped to make room: cannot happen for one offer
      // A line is printed only when the served byte count changed, clamped to the file size.
      if (last->bytes_served != shown) {
        shown = last->bytes_served;
        std::cout << "sent " << app::FormatSize(static_cast<std::int64_t>(std::min(shown, file.size))) << "/"
                  << app::FormatSize(static_cast<std::int64_t>(file.size)) << std::endl;
      }
      // Once the offer stands no more, SIGTERM makes StayOnlineUntilStopped return.
      if (!last->standing) {
        StopStayingOnline();
        break;
      }
    }
  });
  session.StayOnlineUntilStopped(stop_signals);
  {
    // stopping is set under the lock the watcher waits with, so the notify cannot be missed.
    std::lock_guard guard(lock);
    stopping = true;
  }
  wake.notify_all();
  watcher.join();

  // last is read only after the join; no progress, or an offer still standing, means the run was
  // stopped from outside.
  if (!last || last->standing) return Fail(kExitNetwork, "interrupted; the offer no longer stands");
  const std::uint64_t sent = std::min(last->bytes_served, file.size);
  // Released with every byte served is a delivery; for a 1000-byte file released after 400 bytes,
  // the friend ended the download early.
  if (last->released && sent >= file.size) {
    std::cout << "delivered " << file.name << " to " << account << std::endl;
    return kExitOk;
  }
  if (last->released)
    return Fail(kExitRefused, account + " ended the download after " + std::to_string(sent) + " of " +
                                  std::to_string(file.size) + " bytes");
  // An expiry with nothing served is a refusal; a partial expiry counts as a network failure.
  if (sent == 0) return Fail(kExitRefused, "the offer expired: " + account + " did not download the file");
  return Fail(kExitNetwork, "the offer expired after " + std::to_string(sent) + " of " + std::to_string(file.size) +
                                " bytes");
}

int RunReceive(const CliArgs& args) {
  if (!args.words.empty()) return Fail(kExitUsage, "receive takes only --dir and --from");
  for (const auto& [option, value] : args.options)
    if (option != "dir" && option != "from") return Fail(kExitUsage, "unknown option --" + option);
  const std::string from = args.options.contains("from") ? args.options.at("from") : "";
  if (!from.empty() && !net::IsAccountName(from)) return Fail(kExitUsage, "--from needs an account number");
  const sigset_t stop_signals = BlockStopSignals();

  std::mutex output_lock;
  // Guarded by output_lock; filled when an offer is accepted and emptied as each download
  // finishes, so its size counts pending offers.
  std::map<std::string, std::string> senders;  // target path -> the sender's account
  share::TTCPTransFile::Events events;
  events.on_down_finish = [&](const std::string& path, std::int64_t size, int, const std::string&) {
    std::lock_guard guard(output_lock);
    const auto sender = senders.find(path);
    std::cout << "received " << app::TerminalSafe(path) << " (" << size << " bytes) from "
              << (sender == senders.end() ? std::string("?") : sender->second) << std::endl;
    if (sender != senders.end()) senders.erase(sender);
  };
  events.on_down_statu = [&](int status, std::int32_t) {
    // Only status 1 is reported; other statuses pass silently.
    if (status != 1) return;
    std::lock_guard guard(output_lock);
    std::cerr << "corvane-cli: a received file failed its digest check; it is fetched again" << std::endl;
  };

  // Offers arrive on transport workers; each is judged and accepted there.
  OfferSession* running = nullptr;
  std::atomic<bool> ready = false;
  fs::path folder;
  net::DispatcherEvents dispatcher_events;
  dispatcher_events.file_offer = [&](const net::FileOffer& incoming) {
    // Offers that arrive before Start has finished are ignored, since running and folder are not
    // yet final.
    if (!ready.load()) return;
    OfferSession& session = *running;
    const auto offer = sendfile::ReadReceivedOffer(incoming);
    // Dropped silently when unreadable, from an account other than --from, or not from a friend.
    if (!offer || (!from.empty() && offer->account != from) ||
        !sendfile::OfferFromFriend(incoming, session.Groups(), session.Client().Dm().Servers()))
      return;
    const std::string name = sendfile::OfferedFileName(offer->sender_path);
    const auto peer = session.Groups().GetPeerAddress(offer->account);
    // The lock covers picking the target, adding the download and the senders entry, so offers are
    // handled one after another.
    std::lock_guard guard(output_lock);
    const auto target = FreeTargetIn(folder, name);
    // Refused when no name is free, the sender's address is unknown, or kMaxPendingOffers
    // downloads are pending.
    if (!target || !peer || senders.size() >= sendfile::kMaxPendingOffers) {
      std::cerr << "corvane-cli: refused " << app::TerminalSafe(name) << " from " << offer->account << std::endl;
      return;
    }
    share::TTCPTransFile& transfer = session.Transfer();
    const std::int64_t sender = net::ParseNumber(offer->account, 0);
    if (!transfer.AddDownload(offer->file_id, target->string(), "", share::DownType::kNormal, true, sender,
                              offer->sender_path, offer->size)) {
      std::cerr << "corvane-cli: " << app::TerminalSafe(name) << " is being received already" << std::endl;
      return;
    }
    senders[target->string()] = offer->account;
    std::cerr << "corvane-cli: accepted " << app::TerminalSafe(name) << " (" << offer->size << " bytes) from "
              << offer->account << std::endl;
    // Gives the transfer the sender's address, so the download can start from that peer.
    transfer.OfferSource(offer->file_id, sender, offer->sender_path, peer->same_lan, peer->port, peer->ip,
                         peer->nat_type);
  };
  OfferSession session(args, std::move(dispatcher_events), std::move(events));
  running = &session;
  // --dir wins over the download folder from the saved options.
  folder = args.options.contains("dir") ? fs::path(args.options.at("dir")) : session.Client().Options().DownloadFolder();
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder, error)) return Fail(kExitUsage, "cannot use the folder " + folder.string());
  // Made absolute once it exists, so each target built from it is a full path.
  folder = fs::absolute(folder).lexically_normal();
  if (const int code = session.Start(); code != kExitOk) return code;
  // Only from here on are incoming offers judged.
  ready = true;
  {
    std::lock_guard guard(output_lock);
    std::cout << "receiving into " << folder.string() << " on UDP port " << session.Client().Dm().Port() << std::endl;
  }
  session.StayOnlineUntilStopped(stop_signals);
  return kExitOk;
}

}  // namespace corvane::cli
