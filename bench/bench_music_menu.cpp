// A music menu of 10,000 items on the music page. The page reads its menu
// files on a worker; measured are how long making the page holds the UI
// thread, the longest UI-thread turn until the read tree is shown (the fill
// included), how long the read takes, showing the big menu in the list, and
// the longest single step while the list scrolls from top to bottom a page
// at a time, each step painted. Milliseconds, wall clock; the "_cpu_"
// counters are the UI thread's CPU time (the read's is the whole process's),
// which a loaded machine inflates less. Needs a display (Xvfb) or
// QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <ctime>
#include <fstream>

#include "app/ui/user_dialogs.h"
#include "media/id3v1.h"
#include "media/menu_file.h"
#include "media/ui/music_menu_page.h"
#include "media/ui/player_form.h"
#include "support_temp_dir.h"

namespace {

using namespace corvane;
constexpr int kItems = 10000;
constexpr int kLocalItems = 5000;  // half with a tagged file on disk, half known by name only

class NoDialogs final : public app::ui::UserDialogs {
 public:
  void ShowMessage(QWidget*, const QString&, const QString&, app::ui::MessageIcon) override {}
  bool Ask(QWidget*, const QString&, const QString&) override { return false; }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> InputText(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

void WriteBigMenu(const std::filesystem::path& folder) {
  const std::filesystem::path files = folder / "files";
  std::filesystem::create_directories(files);
  media::TAMusicList menu(folder / media::MenuFileName("大菜单", "10000"));
  menu.header = media::FreshHeader("10000", "bench", media::BuildTimeNow());
  media::Id3v1Tag tag;
  tag.artist = "歌手";
  tag.album = "专辑";
  for (int i = 0; i < kItems; ++i) {
    const std::string name = "歌曲 - " + std::to_string(i) + ".mp3";
    if (i < kLocalItems) {
      const std::filesystem::path path = files / name;
      std::ofstream(path, std::ios::binary) << std::string(200, 'x');
      media::WriteId3v1(path, tag);
      menu.Add(media::LocalMusic(name, 328, path.string()));
    } else {
      menu.Add(media::NetworkMusic(name, 4000000 + i));
    }
  }
  media::WriteMenuFile(menu);
  media::WriteGroupList(folder / media::kMenuListFile, {{"大分类", {menu.File().filename().string()}}});
}

double CpuMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
double ThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuMs() { return CpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// Wall and UI-thread CPU time of one step, keeping the longest of each.
struct Longest {
  double wall_ms = 0;
  double cpu_ms = 0;
  template <typename Step>
  void Time(Step step) {
    QElapsedTimer clock;
    clock.start();
    const double cpu = ThreadCpuMs();
    step();
    cpu_ms = std::max(cpu_ms, ThreadCpuMs() - cpu);
    wall_ms = std::max(wall_ms, clock.nsecsElapsed() / 1e6);
  }
};

void BM_MenuOf10000Items(benchmark::State& state) {
  corvane::testing::TempDir dir;
  WriteBigMenu(dir / "PlayMenu");
  NoDialogs dialogs;
  media::ui::TPlayerForm strip(QStringLiteral("null"), {});
  Longest construct, show, scroll;
  double longest_turn_ms = 0;
  double longest_turn_cpu_ms = 0;
  double read_ms = 0;
  double read_cpu_ms = 0;
  for (auto _ : state) {
    media::ui::TMusicMenuPage* page = nullptr;
    QElapsedTimer reading;
    reading.start();
    const double process_cpu = ProcessCpuMs();
    construct.Time([&] {
      auto tree = std::make_unique<media::MenuTree>(dir / "PlayMenu", "10000", "bench");
      page = new media::ui::TMusicMenuPage(std::move(tree), strip.Logic(), dialogs, {});
    });
    page->resize(1000, 700);
    page->show();
    // The event loop runs on while the worker reads; its turns (the tree's
    // fill among them) are timed by the gaps between ticks of a 1 ms timer.
    QElapsedTimer turn;
    turn.start();
    double turn_cpu = ThreadCpuMs();
    const auto end_turn = [&] {
      longest_turn_ms = std::max(longest_turn_ms, turn.nsecsElapsed() / 1e6);
      longest_turn_cpu_ms = std::max(longest_turn_cpu_ms, ThreadCpuMs() - turn_cpu);
      turn.restart();
      turn_cpu = ThreadCpuMs();
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, end_turn);
    ticks.start(1);
    QEventLoop until_built;
    QObject::connect(page, &media::ui::TMusicMenuPage::TreeBuilt, &until_built, &QEventLoop::quit);
    if (!page->Built()) until_built.exec();
    ticks.stop();
    end_turn();
    read_ms = std::max(read_ms, reading.nsecsElapsed() / 1e6);
    read_cpu_ms = std::max(read_cpu_ms, ProcessCpuMs() - process_cpu);
    QTest::qWait(50);

    show.Time([&] {
      page->SelectMenu(*page->Tree().Group(1).menus[0]);
      QApplication::processEvents();
    });

    QScrollBar* bar = page->ListView().verticalScrollBar();
    while (bar->value() < bar->maximum()) {
      scroll.Time([&] {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        page->ListView().viewport()->repaint();
      });
    }
    scroll.Time([&] {
      bar->setValue(0);
      page->ListView().viewport()->repaint();
    });
    delete page;
  }
  state.counters["construct_page_ms"] = construct.wall_ms;
  state.counters["construct_page_cpu_ms"] = construct.cpu_ms;
  state.counters["longest_turn_while_reading_ms"] = longest_turn_ms;
  state.counters["longest_turn_while_reading_cpu_ms"] = longest_turn_cpu_ms;
  state.counters["read_tree_ms"] = read_ms;
  state.counters["read_tree_process_cpu_ms"] = read_cpu_ms;
  state.counters["show_menu_ms"] = show.wall_ms;
  state.counters["show_menu_cpu_ms"] = show.cpu_ms;
  state.counters["max_scroll_step_ms"] = scroll.wall_ms;
  state.counters["max_scroll_step_cpu_ms"] = scroll.cpu_ms;
}
BENCHMARK(BM_MenuOf10000Items)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
