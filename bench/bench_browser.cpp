// How long a page load keeps the UI thread from its other work: the browser
// loads a page of the community site (a long table and pictures) while a 1 ms
// timer measures the largest gap between its ticks on the UI thread. Reported
// as the counter "max_ui_gap_ms" next to the load time; once with a fresh
// address list and once with the 200 addresses of a long session. Needs a
// display (Xvfb) or QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "browser/favorites.h"
#include "browser/ui/web_form_main.h"
#include "platform/settings_store.h"
#include "site_server.h"
#include "support_temp_dir.h"

namespace {

using namespace corvane;

void WriteHeavyPage(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  std::ofstream page(root / "heavy.html");
  page << "<html><head><title>heavy</title></head><body><table>";
  for (int row = 0; row < 3000; ++row)
    page << "<tr><td>" << row << "</td><td>歌曲 " << row << "</td><td><a href='/x" << row << "'>link</a></td></tr>";
  page << "</table></body></html>";
}

// `typed` addresses in the list the browser starts with.
void RunPageLoad(benchmark::State& state, int typed) {
  corvane::testing::TempDir dir;
  WriteHeavyPage(dir / "site");
  server::SiteServer site(dir / "site", "127.0.0.1", 0);
  site.Start();
  const QString address = QStringLiteral("http://127.0.0.1:%1/heavy.html").arg(site.Port());
  browser::ui::WebFormSetup setup;
  setup.program_folder = dir / "home";
  setup.registry_file = dir / "registry.ini";
  platform::SettingsStore registry(setup.registry_file);
  for (int i = 1; i <= typed; ++i)
    registry.WriteString(browser::kTypedUrlsKey, "url" + std::to_string(i), "http://site" + std::to_string(i) + ".example/page");
  auto* form = new browser::ui::TWebFormMain(setup);
  form->resize(1000, 700);
  form->show();
  // The engine's first start is not a page load.
  form->Go(QStringLiteral("about:blank"));
  QTest::qWait(1000);

  double worst_gap = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double gap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      gap = std::max(gap, static_cast<double>(now - last));
      last = now;
    });
    ticker.start();
    bool loaded = false;
    auto connection = QObject::connect(form, &browser::ui::TWebFormMain::PageLoaded, [&](int, bool) { loaded = true; });
    form->Go(address);
    if (!QTest::qWaitFor([&] { return loaded; }, 30000)) state.SkipWithError("the page did not load");
    QTest::qWait(200);  // the layout and paint after the load
    QObject::disconnect(connection);
    worst_gap = std::max(worst_gap, gap);
    form->Go(QStringLiteral("about:blank"));
    QTest::qWait(100);
  }
  state.counters["max_ui_gap_ms"] = worst_gap;
  delete form;
  site.Stop();
}

void BM_PageLoadUiGap(benchmark::State& state) { RunPageLoad(state, 0); }
BENCHMARK(BM_PageLoadUiGap)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageLoadUiGapLongAddressList(benchmark::State& state) {
  RunPageLoad(state, static_cast<int>(browser::kAddressListSize));
}
BENCHMARK(BM_PageLoadUiGapLongAddressList)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same measurement with nothing loading: the machine's own noise, to read
// the figure above against.
void BM_IdleUiGap(benchmark::State& state) {
  double worst_gap = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double gap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      gap = std::max(gap, static_cast<double>(now - last));
      last = now;
    });
    ticker.start();
    QTest::qWait(3000);
    worst_gap = std::max(worst_gap, gap);
  }
  state.counters["max_ui_gap_ms"] = worst_gap;
}
BENCHMARK(BM_IdleUiGap)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
