// Command records built and parsed per second: a typical 8-field login record and
// a 1000-field list reply.
#include <benchmark/benchmark.h>

#include <string>

#include "net/command_record.h"

namespace {

using namespace corvane::net;

// Builds the eight-field record afresh on each call, so the build benchmark times every Add, both
// AddNumber conversions and the final Take together.
Bytes LoginRecord() {
  return RecordBuilder(1)
      .Add(51, "5B2E9A0C4D1F")
      .Add(52, "7C1D3E5F7A9B0C2D")
      .Add(53, "192.168.1.20")
      .AddNumber(54, 9000)
      .AddNumber(55, 10)
      .Add(90, "1002")
      .Add(194, "1")
      .Add(206, "1")
      .Take();
}

// Each item is one field 7 whose value joins three length-prefixed parts: an id counting up from
// 10000, "nick" and "1". With items = 1000 the ids run from 10000 to 10999.
Bytes ListReply(int items) {
  RecordBuilder reply(kReplyOk);
  for (int i = 0; i < items; ++i)
    reply.Add(7, LengthPrefix(std::to_string(10000 + i)) + LengthPrefix("nick") + LengthPrefix("1"));
  return reply.Take();
}

void BM_BuildLoginRecord(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoginRecord());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildLoginRecord);

void BM_ParseLoginRecord(benchmark::State& state) {
  // The record is built once, outside the loop, so only the parse and the two look-ups are timed.
  const Bytes record = LoginRecord();
  for (auto _ : state) {
    const TSocketTransmitParams params("ALSHALSH", record);
    benchmark::DoNotOptimize(params.Text(51));
    benchmark::DoNotOptimize(params.Int(54, 0));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(record.size()));
}
BENCHMARK(BM_ParseLoginRecord);

void BM_BuildListReply(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ListReply(static_cast<int>(state.range(0))));
  // One item here is a whole reply, not each of its 1000 fields.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildListReply)->Arg(1000);

void BM_ParseListReply(benchmark::State& state) {
  const Bytes reply = ListReply(static_cast<int>(state.range(0)));
  // These lists are declared outside the loop, so the same two are handed to SplitFields and
  // SplitValues on every turn.
  FieldList items;
  FieldList values;
  for (auto _ : state) {
    // What a list reader does: split the reply, then each item by position.
    SplitFields(std::string_view(reply).substr(4), items);
    for (const Bytes& item : items) {
      SplitValues(FieldValue(item), values, 3);
      // Passing the data pointer keeps the split from being optimized away.
      benchmark::DoNotOptimize(values.data());
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_ParseListReply)->Arg(1000);

void BM_IndexListReply(benchmark::State& state) {
  // Nothing is read from a field here: only building the params and taking Fields() is timed.
  const Bytes reply = ListReply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const TSocketTransmitParams params("ALSHALSH", reply);
    benchmark::DoNotOptimize(params.Fields().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexListReply)->Arg(1000);

}  // namespace
