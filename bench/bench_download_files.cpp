// The files of a download: the block writer's cost per block on the thread
// that receives it and end to end onto the disk, and the cost of saving and
// reading Downhis.ini for a large download (the list is saved while it runs).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "share/down_list_file.h"
#include "share/file_id.h"
#include "share/write_file_adm.h"

namespace {

using corvane::share::TWriteFileAdm;

// A scratch folder in memory when there is one, so the figures are the
// program's and not the disk's; removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    folder_ = base / ("corvane-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

 private:
  std::filesystem::path folder_;
};

std::filesystem::path Scratch(const std::string& name) {
  static const ScratchFolder folder;
  return folder / name;
}

// What a receiving thread pays per block: one copy into the queue.
void BM_QueueWrite(benchmark::State& state) {
  TWriteFileAdm writer;
  const auto path = Scratch("queue.pnd");
  constexpr std::uint64_t kBlocks = 4096;
  writer.Register(path, kBlocks * 1024);
  const std::string block(1024, 'b');
  std::uint64_t n = 0;
  for (auto _ : state) {
    writer.QueueWrite(path, {block.data(), block.size()}, (n++ % kBlocks) * 1024);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
  writer.Close(path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_QueueWrite);

// Blocks queued in order and applied by the writer, through to the file.
void BM_WriteThrough(benchmark::State& state) {
  const auto blocks = static_cast<std::uint64_t>(state.range(0));
  const std::string block(1024, 'w');
  const auto path = Scratch("through.pnd");
  for (auto _ : state) {
    TWriteFileAdm writer;
    writer.Register(path, blocks * 1024);
    for (std::uint64_t n = 0; n < blocks; ++n) writer.QueueWrite(path, {block.data(), block.size()}, n * 1024);
    writer.Close(path);
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks * 1024));
}
BENCHMARK(BM_WriteThrough)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

corvane::share::DownListEntry LargeEntry(std::int64_t size) {
  corvane::share::DownListEntry entry;
  entry.file_id = "movie.mkv\x03" + std::to_string(size);
  entry.file_dir = "/home/user/Corvane/movie.mkv";
  entry.file_size = size;
  entry.received.assign(corvane::share::BlockCount(static_cast<std::uint64_t>(size)), 0);
  for (std::size_t i = 0; i < entry.received.size(); i += 2) entry.received[i] = 1;
  return entry;
}

// Saving the list of one download of range(0) MiB, half received.
void BM_SaveDownList(benchmark::State& state) {
  const std::vector entries = {LargeEntry(state.range(0) << 20)};
  const auto path = Scratch("Downhis.ini");
  for (auto _ : state) benchmark::DoNotOptimize(corvane::share::SaveDownList(path, 1, entries));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries[0].received.size()));
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveDownList)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ParseDownList(benchmark::State& state) {
  const std::vector entries = {LargeEntry(state.range(0) << 20)};
  const auto path = Scratch("Downhis-read.ini");
  corvane::share::SaveDownList(path, 1, entries);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) benchmark::DoNotOptimize(corvane::share::ParseDownList(text));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries[0].received.size()));
}
BENCHMARK(BM_ParseDownList)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
