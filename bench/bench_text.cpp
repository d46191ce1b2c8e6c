// Speed of the text helpers on the hot paths: splitting a received list (the
// share announcements and search replies are tab- and comma-separated runs) and
// formatting sizes for every row of the transfer lists.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/text_format.h"
#include "app/text_list.h"

namespace {

// A list of n entries like "song0001.mp3\t".
std::string MakeList(int entries) {
  std::string text;
  for (int i = 0; i < entries; ++i) text += "song" + std::to_string(i) + ".mp3\t";
  return text;
}

void BM_SplitText(benchmark::State& state) {
  const std::string text = MakeList(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(corvane::app::SplitText(text, '\t'));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SplitText)->Arg(10)->Arg(1000)->Arg(100000);

void BM_FormatSize(benchmark::State& state) {
  std::int64_t bytes = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvane::app::FormatSize(bytes));
    bytes = bytes * 3 + 7;  // walks through all four units
    if (bytes > (std::int64_t{1} << 42)) bytes = 1;
  }
}
BENCHMARK(BM_FormatSize);

}  // namespace
