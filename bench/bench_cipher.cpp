// Cipher speed: the datagram cipher on a datagram-sized and a large text (one
// key, so its schedule comes from the thread's cache after the first call), and
// the hex cipher on an account-number-sized text.
#include <benchmark/benchmark.h>

#include <string>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"

namespace {

using namespace corvane::net;

// Fills byte i with the low byte of i * 131 + 7, so every run gets the same varied text without a
// random source; for i = 2 that is 269, stored as 13.
std::string Text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 131 + 7);
  return text;
}

void BM_DatagramEncode(benchmark::State& state) {
  const std::string text = Text(static_cast<std::size_t>(state.range(0)));
  const std::string key = DatagramKey();
  // DoNotOptimize keeps each result alive, so the encode can't be dropped as unused.
  for (auto _ : state) benchmark::DoNotOptimize(DatagramEncode(text, key));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DatagramEncode)->Arg(1024)->Arg(64 * 1024);

void BM_DatagramDecode(benchmark::State& state) {
  const std::string key = DatagramKey();
  // Encoding happens once, outside the timed loop, so only the decode is measured.
  const std::string encoded = DatagramEncode(Text(static_cast<std::size_t>(state.range(0))), key);
  for (auto _ : state) benchmark::DoNotOptimize(DatagramDecode(encoded, key));
  // Throughput is counted in plaintext bytes, not in the encoded text's length.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DatagramDecode)->Arg(1024)->Arg(64 * 1024);

void BM_HexEncipher(benchmark::State& state) {
  const std::string text = Text(static_cast<std::size_t>(state.range(0)));
  const std::string key = CommandKey();
  for (auto _ : state) benchmark::DoNotOptimize(HexEncipher(text, key));
  // One item per call, so items per second reads as texts enciphered per second, next to the bytes
  // figure.
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HexEncipher)->Arg(16)->Arg(1024);

void BM_HexDecipher(benchmark::State& state) {
  const std::string key = CommandKey();
  // The hex text is built once before timing, from the same key the loop deciphers with.
  const std::string hex = HexEncipher(Text(static_cast<std::size_t>(state.range(0))), key);
  for (auto _ : state) benchmark::DoNotOptimize(HexDecipher(hex, key));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HexDecipher)->Arg(16)->Arg(1024);

}  // namespace
