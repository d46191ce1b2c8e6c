// UI-thread time of the transfer page's 200 ms refresh with 500 downloads of
// five sources each (2,500 source rows), in the client composed as the program
// composes it, logged in to the real server. The downloads' sources answer
// nothing, so the component keeps asking them and the lists churn as it
// would with silent peers. Each pass (the page's Refresh and the synchronous
// paint of the list) is timed on the UI thread: the first pass that builds the
// rows, the steady passes, and the passes after every download stopped and
// started again. Prints p50/p95/max per phase and the cells each one wrote.
// Runs on the offscreen platform unless a display is chosen.
//
//   bench_transfers_page [--downloads N] [--sources S] [--passes P]

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <string>
#include <vector>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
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
};

struct Phase {
  const char* name;
  std::vector<double> ms;
  std::vector<int> cells;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// One refresh pass as the timer runs it, and the paint that follows, timed.
void TimedPass(share::ui::TTransfersPage& page, Phase& phase) {
  QElapsedTimer clock;
  clock.start();
  page.Refresh();
  page.Downloads()->viewport()->repaint();
  phase.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  phase.cells.push_back(page.CellsWritten());
  QTest::qWait(share::ui::TTransfersPage::kRefreshMs);
}

void Print(const Phase& phase) {
  int most_cells = 0;
  for (int cells : phase.cells) most_cells = std::max(most_cells, cells);
  std::printf("%-18s %6zu %9.3f %9.3f %9.3f %10d\n", phase.name, phase.ms.size(), Percentile(phase.ms, 0.5),
              Percentile(phase.ms, 0.95), *std::max_element(phase.ms.begin(), phase.ms.end()), most_cells);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string word = argv[i];
    if (word == "--downloads") o.downloads = std::stoi(argv[i + 1]);
    else if (word == "--sources") o.sources = std::stoi(argv[i + 1]);
    else if (word == "--passes") o.passes = std::stoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: bench_transfers_page [--downloads N] [--sources S] [--passes P]\n");
      return 2;
    }
  }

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
  client.MainForm().resize(1000, 700);

  // Silent sources: a socket that takes the component's requests and never answers.
  QUdpSocket sink;
  sink.bind(QHostAddress::LocalHost, 0);
  share::TTCPTransFile& transfer = parts.transfers->Transfer();
  transfer.SetActiveLimit(o.downloads);
  transfer.SetSourceLimit(o.sources);
  const std::filesystem::path folder = dir / "downloads";
  std::filesystem::create_directories(folder);
  std::vector<std::string> ids;
  for (int d = 0; d < o.downloads; ++d) {
    const std::string name = "song number " + std::to_string(d) + ".mp3";
    const auto size = static_cast<std::uint64_t>(1'000'000 + d * 7919);
    const std::string id = share::MakeFileID(name, size);
    transfer.AddDownload(id, (folder / name).string(), "", share::DownType::kNormal, true, 0, "", size);
    transfer.StartDownload(id);
    for (int s = 0; s < o.sources; ++s)
      transfer.AddSource(id, 20000 + d * o.sources + s, true, 0, sink.localPort(), "127.0.0.1");
    ids.push_back(id);
  }

  share::ui::TTransfersPage& page = *parts.transfers->TransfersPage();
  page.StopRefresh();  // the passes below are the timer's, timed one by one
  parts.transfers->ShowPage("transfersPage");
  QTest::qWait(2 * share::ui::TTransfersPage::kRefreshMs);  // the status thread's first text

  Phase first{"first pass", {}, {}};
  TimedPass(page, first);
  const int rows = page.Downloads()->topLevelItemCount();
  int source_rows = 0;
  for (int i = 0; i < rows; ++i) source_rows += page.Downloads()->topLevelItem(i)->childCount();
  Phase steady{"steady passes", {}, {}};
  for (int p = 0; p < o.passes; ++p) TimedPass(page, steady);
  for (const std::string& id : ids) transfer.StopDownload(id);
  Phase stopped{"after stop all", {}, {}};
  for (int p = 0; p < 5; ++p) TimedPass(page, stopped);
  for (const std::string& id : ids) {
    transfer.StartDownload(id);
    for (int s = 0; s < o.sources; ++s)
      transfer.AddSource(id, 20000 + s, true, 0, sink.localPort(), "127.0.0.1");
  }
  Phase restarted{"after restart", {}, {}};
  for (int p = 0; p < 5; ++p) TimedPass(page, restarted);

  std::printf("downloads %d, source rows %d at the first pass\n", rows, source_rows);
  std::printf("%-18s %6s %9s %9s %9s %10s\n", "phase", "passes", "p50 ms", "p95 ms", "max ms", "max cells");
  for (const Phase* phase : {&first, &steady, &stopped, &restarted}) Print(*phase);
  std::vector<double> all;
  for (const Phase* phase : {&first, &steady, &stopped, &restarted})
    all.insert(all.end(), phase->ms.begin(), phase->ms.end());
  std::printf("all passes: mean %.3f ms, max %.3f ms\n",
              std::accumulate(all.begin(), all.end(), 0.0) / static_cast<double>(all.size()),
              *std::max_element(all.begin(), all.end()));
  return 0;
}
