// UI-thread time of the transfer page's 200 ms refresh with 500 downloads of
// five sources each (2,500 source rows), in the client composed as the program
// composes it, logged in to the real server. The sources are whole holders
// (one per source account, each serving every file from sparse copies of its
// own) in a child process forked before the application starts, paced by
// their bandwidth setting so that every download keeps all its sources busy
// without finishing during the run. Each event-loop turn the page takes (its
// Refresh, or a later turn building more rows of a large listing, with the
// synchronous paint of the list) is timed on the UI thread: the first pass
// that builds the rows, the steady passes, and the passes after every
// download stopped and started again. Prints p50/p95/max per phase, the cells
// each one wrote, the CPU the holders spent (the load beside the client) and
// the datagrams the kernel dropped because a socket's receive queue was full
// (a holder or the client too starved of CPU to read its requests or blocks in
// time, which makes the client give the source up). Runs on the offscreen
// platform unless a display is chosen.
//
//   bench_transfers_page [--downloads N] [--sources S] [--passes P] [--holder-kbps K]

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "forked_holders.h"
#include "integration/server_process.h"
#include "net/ui/corvane_client.h"
#include "share/file_id.h"
#include "share/ui/transfer_attachment.h"
#include "share/ui/transfers_page.h"
#include "support_temp_dir.h"

namespace {

using namespace corvane;

struct Options {
  int downloads = 500;
  int sources = 5;
  int passes = 100;
  int holder_kbps = 20;  // the bandwidth setting of each holder, which paces its sources
};

constexpr std::int64_t kFirstHolder = 30000;

std::string SongName(int download) { return "song number " + std::to_string(download) + ".mp3"; }
std::uint64_t SongSize(int download) { return static_cast<std::uint64_t>(1'000'000 + download * 7919); }

// `sources` holders, one account each, serving every song from sparse files of
// their own (a holder keeps each file it serves locked), in a child process.
std::unique_ptr<testing::TransferPeer> MakeHolder(const Options& o, const std::filesystem::path& folder, int s) {
  const std::filesystem::path own = folder / ("holder" + std::to_string(s));
  auto peer = std::make_unique<testing::TransferPeer>(kFirstHolder + s, own);
  peer->Transfer().SetUploadChannels(o.downloads);
  peer->Transfer().SetBandwidth(o.holder_kbps);
  std::filesystem::create_directories(own / "songs");
  for (int d = 0; d < o.downloads; ++d) {
    const std::filesystem::path song = own / "songs" / SongName(d);
    std::ofstream(song, std::ios::binary).close();
    std::filesystem::resize_file(song, SongSize(d));
    peer->Share(song);
  }
  return peer;
}

struct Phase {
  const char* name;
  std::vector<double> ms;      // wall time on the UI thread
  std::vector<double> cpu_ms;  // CPU time of the UI thread (what a loaded machine does not inflate)
  std::vector<int> cells;
  int fill_turns = 0;  // turns after a Refresh that built more rows
};

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// One turn of the page (`step`) and the paint that follows, timed.
template <typename Step>
void TimedTurn(share::ui::TTransfersPage& page, Phase& phase, Step step) {
  QElapsedTimer clock;
  clock.start();
  const double cpu_before = ThreadCpuMs();
  step();
  page.Downloads()->viewport()->repaint();
  phase.cpu_ms.push_back(ThreadCpuMs() - cpu_before);
  phase.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  phase.cells.push_back(page.CellsWritten());
}

// One refresh pass as the timer runs it and the turns that finish building
// its rows, each timed.
void TimedPass(share::ui::TTransfersPage& page, Phase& phase) {
  TimedTurn(page, phase, [&] { page.Refresh(); });
  while (page.FillPending()) {
    TimedTurn(page, phase, [&] { page.FillMore(); });
    ++phase.fill_turns;
  }
  QTest::qWait(share::ui::TTransfersPage::kRefreshMs);
}

// Datagrams dropped so far at full receive queues, at the UDP sockets bound
// to `ports` and at every other one.
std::pair<long, long> UdpDrops(const std::vector<int>& ports) {
  std::ifstream in("/proc/net/udp");
  std::string line;
  std::getline(in, line);  // the heading
  long at_ports = 0;
  long elsewhere = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, field;
    fields >> slot >> local;
    for (int i = 0; i < 11; ++i) fields >> field;  // on to the drop count, the last
    const int port = std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
    (std::find(ports.begin(), ports.end(), port) != ports.end() ? at_ports : elsewhere) += std::stol(field);
  }
  return {at_ports, elsewhere};
}

int SourceRows(share::ui::TTransfersPage& page) {
  int rows = 0;
  for (int i = 0; i < page.Downloads()->topLevelItemCount(); ++i) rows += page.Downloads()->topLevelItem(i)->childCount();
  return rows;
}

void Print(const Phase& phase) {
  int most_cells = 0;
  for (int cells : phase.cells) most_cells = std::max(most_cells, cells);
  std::printf("%-18s %6zu %6d %9.3f %9.3f %9.3f %9.3f %9.3f %10d\n", phase.name, phase.ms.size(), phase.fill_turns,
              Percentile(phase.ms, 0.5), Percentile(phase.ms, 0.95), *std::max_element(phase.ms.begin(), phase.ms.end()),
              Percentile(phase.cpu_ms, 0.5), *std::max_element(phase.cpu_ms.begin(), phase.cpu_ms.end()), most_cells);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string word = argv[i];
    if (word == "--downloads") o.downloads = std::stoi(argv[i + 1]);
    else if (word == "--sources") o.sources = std::stoi(argv[i + 1]);
    else if (word == "--passes") o.passes = std::stoi(argv[i + 1]);
    else if (word == "--holder-kbps") o.holder_kbps = std::stoi(argv[i + 1]);
    else {
      std::fprintf(stderr,
                   "usage: bench_transfers_page [--downloads N] [--sources S] [--passes P] [--holder-kbps K]\n");
      return 2;
    }
  }
  // Every served file stays open on the holders' side, every download's
  // part file on the client's.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  corvane::testing::TempDir holder_dir;
  // Forked while this process has no threads yet.
  const bench::ForkedHolders holders(o.sources, [&](int s) { return MakeHolder(o, holder_dir.path(), s); });
  if (static_cast<int>(holders.Ports().size()) != o.sources) {
    std::fprintf(stderr, "bench_transfers_page: the holders did not start\n");
    return 3;
  }

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  corvane::testing::ServerProcess server;
  if (!server.Start() ||
      server.Admin({"create-account", "--account", "10000", "--password", "demo"}).exit_code != 0) {
    std::fprintf(stderr, "bench_transfers_page: the server did not start\n");
    return 3;
  }
  corvane::testing::TempDir dir;
  corvane::testing::UseClientFolders(dir.path());
  app::ui::RecordingDialogs dialogs;
  net::ui::TCorvaneClient client(corvane::testing::TestClientSetup(dir.path()), dialogs);
  const client::ui::ComposedParts parts = client::ui::ComposeClient(client);
  corvane::testing::SaveAutoLogin(client, server.MainPort(), "10000", "demo");
  client.Open();
  client.StartLogin();
  if (!QTest::qWaitFor([&] { return client.MainForm().StartupComplete(); }, 30000)) {
    std::fprintf(stderr, "bench_transfers_page: no login\n");
    return 3;
  }
  std::fprintf(stderr, "bench_transfers_page: logged in\n");
  client.MainForm().resize(1000, 700);

  share::TTCPTransFile& transfer = parts.transfers->Transfer();
  transfer.SetActiveLimit(o.downloads);
  transfer.SetSourceLimit(o.sources);
  const std::filesystem::path folder = dir / "downloads";
  std::filesystem::create_directories(folder);
  // Far sources (not on the LAN): their requests follow the holders' pacing.
  auto add_sources = [&](const std::string& id) {
    for (int s = 0; s < o.sources; ++s)
      transfer.AddSource(id, kFirstHolder + s, false, 0, holders.Ports()[static_cast<std::size_t>(s)], "127.0.0.1");
  };
  std::vector<std::string> ids;
  for (int d = 0; d < o.downloads; ++d) {
    const std::string id = share::MakeFileID(SongName(d), SongSize(d));
    transfer.AddDownload(id, (folder / SongName(d)).string(), "", share::DownType::kNormal, true, 0, "",
                         SongSize(d));
    transfer.StartDownload(id);
    add_sources(id);
    ids.push_back(id);
  }
  std::fprintf(stderr, "bench_transfers_page: %d downloads added\n", o.downloads);
  const double holders_cpu_before = holders.CpuSeconds();
  const std::pair<long, long> drops_before = UdpDrops(holders.Ports());
  QElapsedTimer run_clock;
  run_clock.start();

  share::ui::TTransfersPage& page = *parts.transfers->TransfersPage();
  page.StopRefresh();  // the passes below are the timer's, timed one by one
  parts.transfers->ShowPage("transfersPage");
  QTest::qWait(2 * share::ui::TTransfersPage::kRefreshMs);  // the status thread's first text

  Phase first{"first pass", {}, {}, {}, 0};
  TimedPass(page, first);
  const int rows = page.Downloads()->topLevelItemCount();
  const int source_rows = SourceRows(page);
  Phase steady{"steady passes", {}, {}, {}, 0};
  for (int p = 0; p < o.passes; ++p) TimedPass(page, steady);
  const int steady_source_rows = SourceRows(page);
  const std::pair<long, long> drops_steady = UdpDrops(holders.Ports());
  std::fprintf(stderr, "bench_transfers_page: steady passes done\n");
  for (const std::string& id : ids) transfer.StopDownload(id);
  Phase stopped{"after stop all", {}, {}, {}, 0};
  for (int p = 0; p < 5; ++p) TimedPass(page, stopped);
  for (const std::string& id : ids) {
    transfer.StartDownload(id);
    add_sources(id);
  }
  std::fprintf(stderr, "bench_transfers_page: every download stopped and started again\n");
  Phase restarted{"after restart", {}, {}, {}, 0};
  for (int p = 0; p < 5; ++p) TimedPass(page, restarted);
  const int restarted_source_rows = SourceRows(page);

  const double run_seconds = static_cast<double>(run_clock.elapsed()) / 1000.0;
  std::printf("downloads %d; source rows: %d at the first pass, %d after the steady passes, %d after restart\n",
              rows, source_rows, steady_source_rows, restarted_source_rows);
  std::printf("holders: %.1f%% of one core over %.1f s (%d kbps each)\n",
              100.0 * (holders.CpuSeconds() - holders_cpu_before) / run_seconds, run_seconds, o.holder_kbps);
  std::printf("UDP datagrams dropped at full receive queues up to the end of the steady passes: %ld at the "
              "holders' sockets, %ld at the others (the client's and the server's)\n",
              drops_steady.first - drops_before.first, drops_steady.second - drops_before.second);
  std::printf("%-18s %6s %6s %9s %9s %9s %9s %9s %10s\n", "phase", "turns", "fills", "p50 ms", "p95 ms", "max ms", "cpu p50",
              "cpu max", "max cells");
  for (const Phase* phase : {&first, &steady, &stopped, &restarted}) Print(*phase);
  std::vector<double> all;
  for (const Phase* phase : {&first, &steady, &stopped, &restarted})
    all.insert(all.end(), phase->ms.begin(), phase->ms.end());
  std::printf("all passes: mean %.3f ms, max %.3f ms\n",
              std::accumulate(all.begin(), all.end(), 0.0) / static_cast<double>(all.size()),
              *std::max_element(all.begin(), all.end()));
  return 0;
}
