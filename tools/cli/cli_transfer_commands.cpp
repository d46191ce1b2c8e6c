/*
 * Runs the get and serve commands on a TTCPTransFile engine. With no --source, RunGet logs in
 * through a CliClient so the server names the holders. With --source peers, it opens its own data
 * module without logging in and adds those peers directly. It resumes a listed download or adds a
 * new one, then polls once a second for a stop signal, completion, repeated corruption, a write
 * failure or 30 s without progress. RunServeFolder maps every regular file under a folder by
 * FileID and serves peers from that map until SIGINT or SIGTERM.
 */
#include "cli_transfer_commands.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/text_format.h"
#include "cli_client.h"
#include "cli_online.h"
#include "cli_transfer_link.h"
#include "net/client_command_handlers.h"
#include "net/command_record.h"
#include "platform/paths.h"
#include "share/file_id.h"
#include "share/tcp_trans_file.h"
#include "share/trans_file_binding.h"

namespace corvane::cli {
namespace {

using namespace std::chrono_literals;

// An option given with an empty value returns that empty value, not the fallback.
std::string Option(const CliArgs& args, const std::string& name, const std::string& fallback = "") {
  const auto found = args.options.find(name);
  return found == args.options.end() ? fallback : found->second;
}

struct SourceArg {
  std::int64_t account = 0;
  std::string host;
  int port = 0;
  int nat_type = 0;
};

// ACCOUNT@HOST:PORT[:NAT]; nullopt when any part is missing or not a number.
std::optional<SourceArg> ParseSource(const std::string& text) {
  const auto at = text.find('@');
  if (at == std::string::npos) return std::nullopt;
  SourceArg source;
  source.account = net::ParseNumber(text.substr(0, at), -1);
  std::string rest = text.substr(at + 1);
  const auto colon = rest.find(':');
  if (source.account <= 0 || colon == std::string::npos || colon == 0) return std::nullopt;
  source.host = rest.substr(0, colon);
  rest = rest.substr(colon + 1);
  const auto nat = rest.find(':');
  // When there is no NAT part, substr(0, npos) takes the whole remainder as the port.
  source.port = static_cast<int>(net::ParseNumber(rest.substr(0, nat), -1));
  if (nat != std::string::npos)
    source.nat_type = static_cast<int>(net::ParseNumber(rest.substr(nat + 1), -1));
  if (source.port <= 0 || source.port > 65535 || source.nat_type < 0) return std::nullopt;
  return source;
}

// True when a stop signal arrived within `wait`.
bool StopSignalled(const sigset_t& stop_signals, std::chrono::milliseconds wait) {
  // The milliseconds are split into a timespec; 1000ms becomes 1 s and 0 ns.
  const timespec timeout{static_cast<time_t>(wait.count() / 1000),
                         static_cast<long>(wait.count() % 1000) * 1000000};
  // sigtimedwait returns the signal number on success and -1 on timeout, hence the > 0 test.
  return sigtimedwait(&stop_signals, nullptr, &timeout) > 0;
}

// What the download's events report to the waiting command line.
struct GetOutcome {
  // Guards both fields, which the engine's event callbacks write and the polling loop in RunGet
  // reads.
  std::mutex lock;
  bool finished = false;
  // Counts the status-1 reports from on_down_statu; the loop gives up once kCorruptAttempts is
  // reached.
  int corrupt = 0;
};

constexpr int kCorruptAttempts = 3;
constexpr auto kGiveUpAfter = 30s;  // without a new byte

}  // namespace

int RunGet(const CliArgs& args) {
  if (args.words.size() != 2) return Fail(kExitUsage, "get needs NAME and SIZE");
  const std::string& name = args.words[0];
  const std::int64_t size = net::ParseNumber(args.words[1], -1);
  if (name.empty() || size <= 0) return Fail(kExitUsage, "SIZE must be a positive number of bytes");
  std::vector<SourceArg> sources;
  // option_list keeps every occurrence, so --source may repeat. Any option other than source and
  // dest ends the command.
  for (const auto& [option, value] : args.option_list) {
    if (option == "source") {
      const auto source = ParseSource(value);
      if (!source) return Fail(kExitUsage, "bad --source " + value + " (ACCOUNT@HOST:PORT[:NAT])");
      sources.push_back(*source);
    } else if (option != "dest") {
      return Fail(kExitUsage, "unknown option --" + option);
    }
  }
  // The mask is set before the data module or transfer engine can start threads, as
  // BlockStopSignals requires.
  const sigset_t stop_signals = BlockStopSignals();
  const std::string destination =
      std::filesystem::absolute(Option(args, "dest", name)).lexically_normal().string();
  const std::string file_id = share::MakeFileID(name, static_cast<std::uint64_t>(size));

  // Without sources the server names the holders: log in.
  std::unique_ptr<CliClient> client;
  std::unique_ptr<net::TClientCommandDM> own_dm;
  net::TClientCommandDM* dm = nullptr;
  // An --account that is not a number gives 0.
  const std::int64_t own_account = args.account ? net::ParseNumber(*args.account, 0) : 0;
  if (sources.empty()) {
    client = std::make_unique<CliClient>(args);
    dm = &client->Dm();
  } else {
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.workers = 8;
    own_dm = std::make_unique<net::TClientCommandDM>(config);
    dm = own_dm.get();
  }

  GetOutcome outcome;
  share::TTCPTransFile::Events events;
  share::UseTransport(events, *dm);
  events.on_down_finish = [&outcome](const std::string&, std::int64_t, int, const std::string&) {
    std::lock_guard guard(outcome.lock);
    outcome.finished = true;
  };
  events.on_down_statu = [&outcome](int status, std::int32_t) {
    std::lock_guard guard(outcome.lock);
    if (status == 1) ++outcome.corrupt;
  };
  std::map<std::int64_t, SourceArg> known;
  // A repeated account keeps only its last --source in known, although sources still lists each
  // one.
  for (const SourceArg& source : sources) known[source.account] = source;
  events.on_get_friend_info = [&known](std::int64_t account) {
    const auto found = known.find(account);
    // Accounts not given on the command line get an empty FriendInfo.
    if (found == known.end()) return share::TTCPTransFile::FriendInfo{};
    return share::TTCPTransFile::FriendInfo{found->second.host, found->second.port,
                                            found->second.nat_type, false};
  };
  share::TTCPTransFile* transfer_ptr = nullptr;
  share::TTCPTransFile::Seams seams;
  if (client) {
    UseServerForHolders(events, *client);
  } else {
    // The command line names reachable peers: each is tried as it is.
    seams.offer_source = [&transfer_ptr](const share::TTCPTransFile::SourceOffer& offer) {
      // transfer_ptr is assigned right after transfer is built, so this seam must not run before
      // then.
      if (!transfer_ptr->MayOffer(offer.file_id, offer.account)) return false;
      return transfer_ptr->AddSource(offer.file_id, offer.account, offer.same_lan, offer.nat_type,
                                     offer.port, offer.host);
    };
  }
  share::TTCPTransFile transfer(std::move(events), std::move(seams), share::TTCPTransFile::Timing{},
                                {});
  transfer_ptr = &transfer;
  std::unique_ptr<net::ClientCommandHandlers> handlers;
  if (client) {
    handlers = HostTransfer(*client, transfer, {});
    if (const int code = client->LogInOrExplain(); code != kExitOk) {
      // The hooks are unbound before transfer is destroyed on this early return.
      share::UnbindTransferHooks(*dm);
      return code;
    }
    ApplyLogin(*client, transfer);
  } else {
    transfer.SetOwnAccount(own_account);
    transfer.SetWorkFolder(WorkFolder(own_account > 0 ? std::to_string(own_account) : ""));
    transfer.SetProgramFolder(platform::ProgramFolder());
    // The source limit is the number of given sources, and at least 1.
    transfer.SetSourceLimit(std::max<int>(1, static_cast<int>(sources.size())));
    share::BindTransferHooks(*dm, transfer);
    // The data module opens only after the hooks are bound, so incoming records already reach
    // transfer.
    own_dm->Open();
  }
  transfer.Start();

  // A download left by an earlier run resumes from the list.
  transfer.LoadDownloadList();
  const std::int64_t first_source = sources.empty() ? 0 : sources.front().account;
  // A download restored from the list already has progress and is not added again. AddDownload
  // returns false when the destination is already in use.
  if (!transfer.GetDownloadProgress(file_id) &&
      !transfer.AddDownload(file_id, destination, "", share::DownType::kNormal, true, first_source,
                            "", static_cast<std::uint64_t>(size))) {
    share::UnbindTransferHooks(*dm);
    return Fail(kExitUsage, "another download already goes to " + destination);
  }
  transfer.StartDownload(file_id);
  for (const SourceArg& source : sources)
    transfer.AddSource(file_id, source.account, false, source.nat_type, source.port, source.host);

  int code = kExitOk;
  auto last_change = std::chrono::steady_clock::now();
  std::int64_t last_received = -1;
  for (;;) {
    // The one-second wait for a stop signal also sets the pace of the progress line.
    if (StopSignalled(stop_signals, 1000ms)) {
      code = Fail(kExitNetwork, "interrupted; the download resumes on the next run");
      break;
    }
    {
      std::lock_guard guard(outcome.lock);
      if (outcome.finished) break;
      if (outcome.corrupt >= kCorruptAttempts) {
        code = Fail(kExitRefused,
                    "the file arrived corrupt " + std::to_string(kCorruptAttempts) + " times");
        break;
      }
    }
    const auto progress = transfer.GetDownloadProgress(file_id);
    // Progress can vanish while the download finishes, so the loop goes round again until the
    // finished flag is set.
    if (!progress) continue;  // finishing
    if (progress->write_failed) {
      code = Fail(kExitDisk,
                  "cannot write the download to the disk (is it full?); it resumes on the next "
                  "run");
      break;
    }
    // The list is saved every second, so an interrupted or failed run resumes from the latest
    // state.
    transfer.SaveDownloadList();
    std::cout << "\r" << app::FormatPercent(size, progress->bytes_received) << " "
              << app::FormatSize(progress->bytes_received) << "/" << app::FormatSize(size) << " "
              << app::FormatSize(progress->bytes_last_second) << "/s " << progress->sources
              << " sources   " << std::flush;
    // The stall timer resets whenever bytes_received changes. Stuck at 0 for over 30 s means "no
    // source serves the file"; stuck at any later value means "every source went silent".
    if (progress->bytes_received != last_received) {
      last_received = progress->bytes_received;
      last_change = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last_change > kGiveUpAfter) {
      code = progress->bytes_received == 0 ? Fail(kExitRefused, "no source serves the file")
                                           : Fail(kExitNetwork, "every source went silent");
      break;
    }
  }
  std::cout << std::endl;
  // Whatever the outcome, the sources hear that this run stops asking (code
  // 35 "0"); an unfinished download stays listed and resumes next run.
  transfer.StopDownload(file_id);
  transfer.SaveDownloadList();
  // The hooks are unbound before Shutdown, so no record reaches the engine while it stops.
  share::UnbindTransferHooks(*dm);
  transfer.Shutdown();
  if (code == kExitOk) std::cout << "complete and verified: " << destination << std::endl;
  return code;
}

int RunServeFolder(const CliArgs& args) {
  const std::filesystem::path folder = Option(args, "dir");
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error))
    return Fail(kExitUsage, "serve --dir needs a folder");
  for (const auto& [option, value] : args.options)
    if (option != "dir" && option != "port" && option != "bandwidth" && option != "channels")
      return Fail(kExitUsage, "unknown option --" + option);
  // Defaults are port 0, bandwidth 40 and channels 2. A non-number parses as -1 and fails the
  // range check.
  const std::int64_t port = net::ParseNumber(Option(args, "port", "0"), -1);
  const std::int64_t bandwidth = net::ParseNumber(Option(args, "bandwidth", "40"), -1);
  const std::int64_t channels = net::ParseNumber(Option(args, "channels", "2"), -1);
  if (port < 0 || port > 65535 || bandwidth < 1 || channels < 1)
    return Fail(kExitUsage, "bad number");
  const sigset_t stop_signals = BlockStopSignals();

  // FileID -> path of every regular file under the folder.
  std::map<std::string, std::string> files;
  // The error_code overloads keep a failing directory or entry from throwing.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    // Keys use only the filename and size, so equal files in different subfolders share one key,
    // and the last one visited wins.
    files[share::MakeFileID(entry.path().filename().string(), entry.file_size(error))] =
        entry.path().string();
  }

  net::ClientCommandConfig config;
  config.local_port = static_cast<int>(port);
  config.workers = 8;
  net::TClientCommandDM dm(config);
  share::TTCPTransFile::Events events;
  share::UseTransport(events, dm);
  // An unknown FileID gets an empty path.
  events.on_get_file_dir = [&files](const std::string& file_id) {
    const auto found = files.find(file_id);
    return found == files.end() ? std::string() : found->second;
  };
  share::TTCPTransFile transfer(std::move(events), {}, share::TTCPTransFile::Timing{}, {});
  // Without a numeric --account, the server side uses account 1.
  transfer.SetOwnAccount(args.account ? net::ParseNumber(*args.account, 1) : 1);
  transfer.SetBandwidth(static_cast<int>(bandwidth));
  transfer.SetUploadChannels(static_cast<int>(channels));
  share::BindTransferHooks(dm, transfer);
  dm.Open();
  transfer.Start();
  std::cout << "serving " << files.size() << " files" << std::endl;
  std::cout << "serving on UDP port " << dm.Port() << std::endl;
  // The loop does nothing but wake each second to check for a stop signal.
  while (!StopSignalled(stop_signals, 1000ms)) {
  }
  // Shutdown runs in the reverse of the start order: unbind the hooks, stop the engine, then close
  // the data module.
  share::UnbindTransferHooks(dm);
  transfer.Shutdown();
  dm.Close();
  return kExitOk;
}

}  // namespace corvane::cli
