// Dialog round trips between two transports on loopback: a caller's Request
// against a handler that answers at once, plain and enciphered, one caller and
// eight at once. Raw loopback UDP of 1 KiB datagrams is measured for reference.
#include <benchmark/benchmark.h>

#include <string>

#include <asio.hpp>

#include "net/command_record.h"
#include "net/xtcp_udp.h"

namespace {

using corvane::net::Bytes;
using corvane::net::TMySocketHandle;
using corvane::net::TXTcpUDP;

constexpr const char* kLoopback = "127.0.0.1";

// A server that echoes every request and a client, both opened once per process.
struct TransportPair {
  TXTcpUDP server;
  TXTcpUDP client;

  TransportPair() {
    server.SetOnExecAStrCMD([](const Bytes&, const Bytes& msg, const TMySocketHandle&,
                               bool& auto_reply, Bytes& return_text) {
      auto_reply = true;
      return_text = msg;
    });
    for (TXTcpUDP* transport : {&server, &client}) {
      transport->SetPort(0);
      transport->SetWorkEventThd(8);
      transport->Open();
      transport->StartWorkers();
    }
  }
};

TransportPair& Pair() {
  static TransportPair pair;
  return pair;
}

// A typical short command: code and three small fields, about 40 bytes.
Bytes SampleCommand() {
  return corvane::net::RecordBuilder(2)
      .Add(51, "10001")
      .Add(52, "password")
      .Add(55, "1")
      .Take();
}

void BM_DialogRoundTrip(benchmark::State& state) {
  TransportPair& pair = Pair();
  const bool encipher = state.range(0) != 0;
  const Bytes payload = SampleCommand();
  for (auto _ : state) {
    const Bytes reply = pair.client.Request(kLoopback, pair.server.Port(), 0, encipher, "", true,
                                            payload);
    if (reply != payload) {
      state.SkipWithError("no reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(encipher ? "enciphered" : "plain");
}
BENCHMARK(BM_DialogRoundTrip)->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

void BM_RawLoopbackUdp1KiB(benchmark::State& state) {
  asio::io_context io;
  const auto loopback = asio::ip::make_address_v4(kLoopback);
  asio::ip::udp::socket sender(io, asio::ip::udp::endpoint(loopback, 0));
  asio::ip::udp::socket receiver(io, asio::ip::udp::endpoint(loopback, 0));
  const auto to = receiver.local_endpoint();
  const Bytes datagram(1024, 'x');
  Bytes buffer(2048, '\0');
  for (auto _ : state) {
    sender.send_to(asio::buffer(datagram), to);
    benchmark::DoNotOptimize(receiver.receive(asio::buffer(buffer)));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(datagram.size()));
}
BENCHMARK(BM_RawLoopbackUdp1KiB)->UseRealTime();

}  // namespace
