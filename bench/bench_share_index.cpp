// The share index at scale: a scan of a generated tree of 100,000 files with
// the database save and a re-scan of it unchanged, each beside the time `find`
// takes to walk and stat the same tree in the same run (counter
// find_walk_seconds), the start-up load of 100,000 indexed files, FindByFileID
// look-ups per second while another thread adds files, and the server's
// announcement ingest (batches of 26 entries of 40 bytes, as a client sends
// them, into the server's shared-file store).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "share/client_database.h"
#include "share/file_id.h"
#include "share/share_index.h"
#include "sqlite_shared_file_store.h"
#include "support_temp_dir.h"

namespace {

using namespace corvane;
namespace fs = std::filesystem;

constexpr int kFiles = 100'000;
constexpr int kPerFolder = 500;

// The tree: 200 folders of 500 files (a few bytes each), made once.
const testing::TempDir& Tree() {
  static testing::TempDir dir;
  static bool made = false;
  if (!made) {
    for (int i = 0; i < kFiles; ++i) {
      const fs::path folder = dir / "tree" / ("album" + std::to_string(i / kPerFolder));
      if (i % kPerFolder == 0) fs::create_directories(folder);
      testing::WriteFileBytes(folder / ("Song number " + std::to_string(i) + ".mp3"),
                              std::string(static_cast<std::size_t>(1 + i % 97), 'x'));
    }
    made = true;
  }
  return dir;
}

// The walk and stat `find` does over the tree (sizes and dates printed), best
// of three so a cold cache does not count against the reference.
double FindWalkSeconds() {
  static const double best = [] {
    const std::string command =
        "find '" + (Tree() / "tree").string() + "' -printf '%s %T@\\n' >/dev/null";
    double fastest = 1e9;
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) return 0.0;
      fastest = std::min(fastest, std::chrono::duration<double>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    }
    return fastest;
  }();
  return best;
}

// Seconds per iteration beside the walk's, for the report.
void TimeCounters(benchmark::State& state, std::chrono::steady_clock::duration spent) {
  state.counters["seconds"] =
      std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
  state.counters["find_walk_seconds"] = FindWalkSeconds();
}

// CPU time of the calling thread so far.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

share::ShareIndexHooks QuietHooks() {
  share::ShareIndexHooks hooks;
  hooks.sleep = [](std::chrono::milliseconds, std::stop_token) {};
  return hooks;
}

void BM_ScanAndSave100k(benchmark::State& state) {
  const testing::TempDir& tree = Tree();
  FindWalkSeconds();
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempDir user;
    share::ClientDatabase db;
    db.OpenDatabase(share::ClientDatabasePath(user.path()), "pw");
    share::ShareIndex index(db, {}, QuietHooks());
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    index.AddShareFolder((tree / "tree").string());
    index.WaitIdle();
    spent += std::chrono::steady_clock::now() - start;
    if (index.CountFiles() != kFiles) state.SkipWithError("not every file was indexed");
  }
  state.counters["files"] = kFiles;
  TimeCounters(state, spent);
}
BENCHMARK(BM_ScanAndSave100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RescanUnchanged100k(benchmark::State& state) {
  const testing::TempDir& tree = Tree();
  FindWalkSeconds();
  testing::TempDir user;
  share::ClientDatabase db;
  db.OpenDatabase(share::ClientDatabasePath(user.path()), "pw");
  share::ShareIndex index(db, {}, QuietHooks());
  const std::string folder = (tree / "tree").string();
  index.AddShareFolder(folder);
  index.WaitIdle();
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    index.RefreshFolder(folder);
    spent += std::chrono::steady_clock::now() - start;
    if (index.CountFiles() != kFiles) state.SkipWithError("the re-scan changed the index");
  }
  state.counters["files"] = kFiles;
  TimeCounters(state, spent);
}
BENCHMARK(BM_RescanUnchanged100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StartupLoad100k(benchmark::State& state) {
  const testing::TempDir& tree = Tree();
  testing::TempDir user;
  {
    share::ClientDatabase db;
    db.OpenDatabase(share::ClientDatabasePath(user.path()), "pw");
    share::ShareIndex index(db, {}, QuietHooks());
    index.AddShareFolder((tree / "tree").string());
    index.WaitIdle();
  }
  share::ClientDatabase db;
  db.OpenDatabase(share::ClientDatabasePath(user.path()), "pw");  // opened once after login
  std::chrono::steady_clock::duration spent{};
  double cpu_spent = 0;
  for (auto _ : state) {
    const double cpu_start = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    share::ShareIndex index(db, {}, QuietHooks());
    index.LoadShares();
    spent += std::chrono::steady_clock::now() - start;
    cpu_spent += ThreadCpuSeconds() - cpu_start;
    if (index.CountFiles() != kFiles) state.SkipWithError("not every file was loaded");
  }
  state.counters["files"] = kFiles;
  state.counters["seconds"] =
      std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
  // The load runs on the calling thread: its CPU time is the figure a busy
  // machine does not inflate.
  state.counters["cpu_seconds"] = cpu_spent / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupLoad100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FindByFileIDWhileAdding(benchmark::State& state) {
  testing::TempDir user;
  share::ClientDatabase db;
  db.OpenDatabase(share::ClientDatabasePath(user.path()), "pw");
  share::ShareIndex index(db, {}, QuietHooks());
  share::TFilesGroup& group = index.Group();
  group.AddFolder("/music");
  group.AddFolder("/more");
  std::vector<std::string> ids;
  std::vector<share::TAFile> files;
  for (int i = 0; i < kFiles; ++i) {
    files.push_back(share::MakeLocalFile("/music", "/music/Song " + std::to_string(i) + ".mp3", i, 0));
    ids.push_back(files.back().file_id);
  }
  group.AddFiles(std::move(files));
  std::atomic<bool> stop = false;
  std::thread adder([&] {
    for (std::int64_t i = 0; !stop; ++i) {
      std::vector<share::TAFile> batch;
      for (int j = 0; j < 100; ++j)
        batch.push_back(share::MakeLocalFile("/more", "/more/New " + std::to_string(i * 100 + j) + ".mp3", j, 0));
      group.AddFiles(std::move(batch));
    }
  });
  std::mt19937 random(7);
  std::size_t found = 0;
  for (auto _ : state) {
    found += index.FindByFileID(ids[random() % ids.size()]).has_value();
  }
  stop = true;
  adder.join();
  if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a look-up missed");
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindByFileIDWhileAdding)->UseRealTime();

void BM_ServerAnnouncementIngest(benchmark::State& state) {
  testing::TempDir dir;
  server::SqliteSharedFileStore store(dir / "shares.db");
  std::int64_t next = 0;
  for (auto _ : state) {
    std::vector<server::SharedFile> batch;
    for (int i = 0; i < 26; ++i, ++next) {
      server::SharedFile file;
      file.name = "song" + std::to_string(next) + ".mp3";
      file.name_lower = file.name;
      file.size = next % 9000 + 1000;
      file.file_id = file.name_lower + '\x03' + std::to_string(file.size);
      batch.push_back(std::move(file));
    }
    store.Add(10000 + next % 1000, batch, SIZE_MAX);
  }
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 26,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerAnnouncementIngest)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
