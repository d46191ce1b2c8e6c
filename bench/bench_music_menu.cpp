// A music menu of 10,000 items on the music page: how long building the menu
// tree (reading every menu file and each local item's tag) and showing the
// menu in the list keep the UI thread busy, and the longest single step while
// the list scrolls from top to bottom a page at a time, each step painted.
// Reported as counters in milliseconds. Needs a display (Xvfb) or
// QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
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

void BM_MenuOf10000Items(benchmark::State& state) {
  corvane::testing::TempDir dir;
  WriteBigMenu(dir / "PlayMenu");
  NoDialogs dialogs;
  media::ui::TPlayerForm strip(QStringLiteral("null"), {});
  double build_ms = 0;
  double show_ms = 0;
  double scroll_ms = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    auto tree = std::make_unique<media::MenuTree>(dir / "PlayMenu", "10000", "bench");
    auto* page = new media::ui::TMusicMenuPage(std::move(tree), strip.Logic(), dialogs, {});
    build_ms = std::max(build_ms, clock.nsecsElapsed() / 1e6);
    page->resize(1000, 700);
    page->show();
    QTest::qWait(50);

    clock.restart();
    page->SelectMenu(*page->Tree().Group(1).menus[0]);
    QApplication::processEvents();
    show_ms = std::max(show_ms, clock.nsecsElapsed() / 1e6);

    QScrollBar* bar = page->ListView().verticalScrollBar();
    while (bar->value() < bar->maximum()) {
      clock.restart();
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      page->ListView().viewport()->repaint();
      scroll_ms = std::max(scroll_ms, clock.nsecsElapsed() / 1e6);
    }
    clock.restart();
    bar->setValue(0);
    page->ListView().viewport()->repaint();
    scroll_ms = std::max(scroll_ms, clock.nsecsElapsed() / 1e6);
    delete page;
  }
  state.counters["build_tree_ms"] = build_ms;
  state.counters["show_menu_ms"] = show_ms;
  state.counters["max_scroll_step_ms"] = scroll_ms;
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
