// TXTcpUDP over real UDP sockets on 127.0.0.1: against a plain socket that sends
// and captures datagrams byte for byte, and against a second transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/xtcp_udp.h"
#include "transport_loopback.h"

namespace corvane::net {
namespace {

using namespace std::chrono_literals;
using testing::EventLog;
using testing::kLoopback;
using testing::Le32;
using testing::ManualClock;
using testing::OpenOnAnyPort;
using testing::PlainDatagram;
using testing::RawPeer;
using testing::Recorder;
using testing::Serial;

// Filler that cycles through the 23 letters 'A' to 'W'. Since 1200 mod 23 = 4, consecutive
// 1200-byte pieces start at different letters, so a swapped or misjoined piece changes the joined
// bytes.
Bytes Pattern(std::size_t size) {
  Bytes out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('A' + i % 23);
  return out;
}

// The ALSH is bytes 1 to 8, right after the kind byte: the little-endian prefix and then the
// little-endian counter, as Serial builds them.
Bytes AlshOf(const Bytes& datagram) { return datagram.substr(1, 8); }

// Kind "9" is followed by DatagramEncode of the whole plain datagram, including that datagram's
// own "0" kind byte.
Bytes Enciphered(const Bytes& plain) { return "9" + DatagramEncode(plain, DatagramKey()); }

// With one worker, datagrams from one sender are handled in the order sent: once
// this marker is raised, everything sent before it has been handled.
void SendMarkerAndWait(RawPeer& raw, const TXTcpUDP& transport, EventLog& log,
                       std::size_t events_before, const Bytes& marker) {
  // The marker has its own serial and an empty label, so it is raised on its own and never joins
  // another entry.
  raw.SendTo(transport.Port(), PlainDatagram(Serial(999, 999), "", marker));
  ASSERT_TRUE(log.WaitFor(events_before + 1)) << "marker " << marker << " never raised";
  // The marker must be the newest event. This holds only with one worker, which handles datagrams
  // in the order they arrive.
  ASSERT_EQ(log.Events().back().msg, marker);
}

TEST(TransportLoopbackTest, PayloadOf1200BytesIsOneDatagramAnd1201AreTwoPieces) {
  TXTcpUDP transport;
  OpenOnAnyPort(transport, 1);
  RawPeer raw;
  const Bytes alsh = Serial(31, 7);

  const Bytes exact = Pattern(1200);
  // The false argument sends plain. A 1200-byte payload still fits one datagram with the empty
  // label, whose length digit is "0".
  transport.SendDialog(kLoopback, raw.Port(), exact, alsh, false);
  EXPECT_EQ(raw.Receive(), PlainDatagram(alsh, "", exact));

  const Bytes longer = Pattern(1201);
  transport.SendDialog(kLoopback, raw.Port(), longer, alsh, false);
  const auto first = raw.Receive();
  const auto second = raw.Receive();
  ASSERT_TRUE(first && second);
  // Byte 0 is the kind and bytes 1 to 8 are the ALSH, so byte 9 is the label-length digit. "1/2"
  // has three characters.
  EXPECT_EQ((*first)[9], '3') << "label length of \"1/2\"";
  EXPECT_EQ(*first, PlainDatagram(alsh, "1/2", longer.substr(0, 1200)));
  // The second piece carries the single byte left over. Each piece has its own length field but
  // the same ALSH.
  EXPECT_EQ(*second, PlainDatagram(alsh, "2/2", longer.substr(1200)));
  EXPECT_FALSE(raw.Receive(200ms)) << "nothing beyond the two pieces";
}

TEST(TransportLoopbackTest, SendDialogSkipsEmptyPartsAndResolvesHostNames) {
  TXTcpUDP transport;
  OpenOnAnyPort(transport, 1);
  RawPeer raw;
  const Bytes alsh = Serial(31, 8);
  // An empty host, port 0, an empty payload and a name that cannot be resolved each send nothing
  // and throw nothing.
  transport.SendDialog("", raw.Port(), "x", alsh, false);
  transport.SendDialog(kLoopback, 0, "x", alsh, false);
  transport.SendDialog(kLoopback, raw.Port(), "", alsh, false);
  transport.SendDialog("no-such-host.invalid", raw.Port(), "x", alsh, false);
  EXPECT_FALSE(raw.Receive(200ms));

  // The true argument enciphers, and "localhost" is resolved rather than parsed as an address.
  transport.SendDialog("localhost", raw.Port(), "by name", alsh, true);
  const auto got = raw.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Enciphered(PlainDatagram(alsh, "", "by name")));

  // SendRaw puts the bytes on the wire exactly as given, with no framing.
  transport.SendRaw(kLoopback, raw.Port(), "1 raw bytes");
  EXPECT_EQ(raw.Receive(), "1 raw bytes");
}

TEST(TransportLoopbackTest, ThreePiecesInEveryOrderAreRaisedOnceAfterTheThird) {
  EventLog log;
  TXTcpUDP transport;
  transport.SetOnExecAStrCMD(Recorder(log));
  OpenOnAnyPort(transport, 1);
  RawPeer raw;

  const Bytes payload = Pattern(3000);
  const std::array<Bytes, 3> parts = {payload.substr(0, 1200), payload.substr(1200, 1200),
                                      payload.substr(2400)};
  // std::next_permutation, starting from sorted order, visits all six orders and then returns
  // false.
  std::array<int, 3> order = {0, 1, 2};
  std::int32_t round = 0;
  do {
    // A new counter each round keeps pieces from earlier rounds out of this round's entry.
    const Bytes alsh = Serial(50, round);
    for (const int k : order)
      raw.SendTo(transport.Port(), PlainDatagram(alsh, std::to_string(k + 1) + "/3",
                                                 parts[static_cast<std::size_t>(k)]));
    // Each round adds two events, the joined payload and then the marker. Before round r's marker
    // there are therefore 2r+1 events, for example 5 before the marker of round 2.
    SendMarkerAndWait(raw, transport, log, 2 * static_cast<std::size_t>(round) + 1,
                      "marker " + std::to_string(round));
    const auto events = log.Events();
    ASSERT_EQ(events.size(), 2 * static_cast<std::size_t>(round) + 2);
    const auto& joined = events[2 * static_cast<std::size_t>(round)];
    EXPECT_EQ(joined.alsh, alsh);
    EXPECT_EQ(joined.msg, payload) << "order " << order[0] << order[1] << order[2];
    ++round;
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(TransportLoopbackTest, PendingSplitRequestIsForgotten20000MsAfterItsLastPiece) {
  ManualClock clock;
  EventLog log;
  // The injected clock lets the test step past the 20000 ms limit without waiting in real time.
  TXTcpUDP transport(clock.Fn());
  transport.SetOnExecAStrCMD(Recorder(log));
  OpenOnAnyPort(transport, 1);
  RawPeer raw;

  const Bytes kept = Serial(60, 1);
  raw.SendTo(transport.Port(), PlainDatagram(kept, "1/2", "x"));
  SendMarkerAndWait(raw, transport, log, 0, "m1");
  // Exactly 20000 ms after the last piece the entry still joins, so only a gap of more than 20000
  // ms forgets it.
  clock.now += 20000;
  raw.SendTo(transport.Port(), PlainDatagram(kept, "2/2", "y"));
  ASSERT_TRUE(log.WaitFor(2));
  EXPECT_EQ(log.Events()[1].msg, "xy") << "20000 ms after the last piece it still joins";

  const Bytes forgotten = Serial(60, 2);
  raw.SendTo(transport.Port(), PlainDatagram(forgotten, "1/2", "a"));
  SendMarkerAndWait(raw, transport, log, 2, "m2");
  // A gap of 20001 ms is one past the limit: the pending "a" is forgotten.
  clock.now += 20001;
  raw.SendTo(transport.Port(), PlainDatagram(forgotten, "2/2", "b"));
  SendMarkerAndWait(raw, transport, log, 3, "m3");  // "b" alone starts a new entry
  raw.SendTo(transport.Port(), PlainDatagram(forgotten, "1/2", "A"));
  // The five events are m1, "xy", m2, m3 and "Ab". "Ab" proves that "b" started a fresh entry and
  // the old "a" was gone.
  ASSERT_TRUE(log.WaitFor(5));
  const auto events = log.Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[4].msg, "Ab");
}

// A request from `client` to a plain socket acting as the far side: returns the
// captured request datagram and the future of the Request call.
struct PendingRequest {
  Bytes datagram;
  std::future<Bytes> reply;
};

PendingRequest StartRequest(TXTcpUDP& client, RawPeer& far, int timeout_ms, const Bytes& payload) {
  PendingRequest pending;
  // Request blocks, so it runs on its own thread. client and far are captured by reference and
  // must outlive the future, while payload is copied into the lambda.
  pending.reply = std::async(std::launch::async, [&client, &far, timeout_ms, payload] {
    return client.Request(kLoopback, far.Port(), timeout_ms, false, "", true, payload);
  });
  // If nothing arrives within Receive's 5 s, datagram stays empty and the test's later checks fail
  // on it.
  const auto got = far.Receive();
  if (got) pending.datagram = *got;
  return pending;
}

TEST(TransportLoopbackTest, ReplyWithinTwiceTheTimerMatchesAndIsStillRaised) {
  ManualClock clock;
  EventLog log;
  TXTcpUDP client(clock.Fn());
  client.SetOnExecAStrCMD(Recorder(log));
  // There are two workers and a 200 ms timer, so an open dialog matches replies for 2·200 = 400
  // ms.
  OpenOnAnyPort(client, 2, 200);
  RawPeer far;

  PendingRequest request = StartRequest(client, far, 1000, "ping");
  // The request's ALSH begins with the client's serial prefix in little-endian order.
  ASSERT_EQ(request.datagram.substr(0, 5), "0" + Le32(client.SerialPrefix()));
  // 399 ms is still inside the 400 ms lifetime.
  clock.now += 399;
  far.SendTo(client.Port(), PlainDatagram(AlshOf(request.datagram), "", "pong"));
  EXPECT_EQ(request.reply.get(), "pong");
  // In client mode a matched reply also goes on to the command event.
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Events()[0].msg, "pong");
  // A matched reply frees its dialog slot.
  EXPECT_EQ(client.WaitingDialogs(), 0u);
}

// A datagram with the right serial from anywhere but the far side (another port
// on the same address, or the same port on another address) answers nothing;
// it still goes on to the command event like any other message.
TEST(TransportLoopbackTest, OnlyAReplyFromWhereTheRequestWentCompletesIt) {
  EventLog log;
  TXTcpUDP client;
  client.SetOnExecAStrCMD(Recorder(log));
  OpenOnAnyPort(client, 1);
  RawPeer far;
  RawPeer other_port;
  RawPeer other_host("127.0.0.2", static_cast<unsigned short>(far.Port()));

  for (RawPeer* intruder : {&other_port, &other_host}) {
    PendingRequest request = StartRequest(client, far, 1000, "ping");
    const Bytes alsh = AlshOf(request.datagram);
    intruder->SendTo(client.Port(), PlainDatagram(alsh, "", "forged"));
    // Waiting until the forged text has been raised shows that it was handled before the slot
    // count is checked.
    ASSERT_TRUE(log.WaitForMessage("forged"));
    EXPECT_EQ(client.WaitingDialogs(), 1u) << "a forged reply completed the request";
    // A forged piece of a split reply is not kept either: with it the real
    // second piece would complete the reply as "Xb".
    intruder->SendTo(client.Port(), PlainDatagram(alsh, "1/2", "X"));
    far.SendTo(client.Port(), PlainDatagram(alsh, "2/2", "b"));
    // The real pieces come out of order. Joining them as "ab" proves that the intruder's "X" was
    // never stored in the dialog's entry.
    far.SendTo(client.Port(), PlainDatagram(alsh, "1/2", "a"));
    EXPECT_EQ(request.reply.get(), "ab");
    EXPECT_EQ(client.WaitingDialogs(), 0u);
  }
}

TEST(TransportLoopbackTest, ReplyAfterTwiceTheTimerNoLongerMatchesAndGoesToTheCommandEvent) {
  ManualClock clock;
  EventLog log;
  TXTcpUDP client(clock.Fn());
  client.SetOnExecAStrCMD(Recorder(log));
  OpenOnAnyPort(client, 2, 200);
  RawPeer far;

  // The caller waits 250 + 3 x 300 ms, but the dialog dies after 2 x 200 ms.
  PendingRequest request = StartRequest(client, far, 1000, "ping");
  // The lifetime is 2·200 = 400 ms, so 401 ms is one past it.
  clock.now += 401;
  far.SendTo(client.Port(), PlainDatagram(AlshOf(request.datagram), "", "late pong"));
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Events()[0].msg, "late pong");
  // The late reply is raised with the request's own ALSH, but it matches no dialog.
  EXPECT_EQ(log.Events()[0].alsh, AlshOf(request.datagram));
  EXPECT_EQ(request.reply.get(), "") << "the discarded dialog received nothing";
  EXPECT_EQ(client.WaitingDialogs(), 0u);
}

TEST(TransportLoopbackTest, RequestGivesUpAfterItsWaitWindow) {
  TXTcpUDP client;
  OpenOnAnyPort(client, 1, 200);
  RawPeer far;
  struct Case {
    int timeout_ms;
    std::chrono::milliseconds window;  // 250 + (timeout div 250 - 1) x 300, at least 250
  };
  // Working the formula: 200 div 250 = 0 gives 250 − 300, raised to 250. 499 div 250 = 1 gives
  // 250. 750 div 250 = 3 gives 250 + 2·300 = 850. 0 also gives 250.
  for (const Case c : {Case{200, 250ms}, Case{499, 250ms}, Case{750, 850ms}, Case{0, 250ms}}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Request(kLoopback, far.Port(), c.timeout_ms, false, "", true, "x"), "");
    const auto waited = std::chrono::steady_clock::now() - start;
    // This is only a lower bound, because thread scheduling can make the call return later.
    EXPECT_GE(waited, c.window) << c.timeout_ms;
    // Draining each request keeps it from being mistaken for the next case's datagram.
    EXPECT_TRUE(far.Receive()) << "the request went out";
  }
  // Without the wait flag the call returns at once with empty text.
  EXPECT_EQ(client.Request(kLoopback, far.Port(), 0, false, "", false, "x"), "");
  EXPECT_TRUE(far.Receive());
}

TEST(TransportLoopbackTest, FourRetriesShareOneSerialAndALateReplyToTheFirstMatches) {
  TXTcpUDP client;
  OpenOnAnyPort(client, 2, 250);  // each attempt waits 250 ms
  RawPeer far;

  auto unanswered = std::async(std::launch::async, [&] {
    return client.RequestWithRetry(kLoopback, far.Port(), false, "", "knock");
  });
  std::vector<Bytes> attempts;
  while (auto got = far.Receive(1s)) attempts.push_back(*got);
  EXPECT_EQ(unanswered.get(), "");
  ASSERT_EQ(attempts.size(), 4u);
  for (const Bytes& attempt : attempts) {
    EXPECT_EQ(AlshOf(attempt), AlshOf(attempts[0]));
    // The attempts are identical byte for byte, not merely sharing a serial.
    EXPECT_EQ(attempt, attempts[0]);
  }

  auto answered = std::async(std::launch::async, [&] {
    return client.RequestWithRetry(kLoopback, far.Port(), false, "", "knock again");
  });
  const auto first = far.Receive();
  ASSERT_TRUE(first);
  const auto second = far.Receive();
  ASSERT_TRUE(second) << "the first attempt timed out and was sent again";
  EXPECT_EQ(AlshOf(*second), AlshOf(*first));
  // Answer the first attempt now, while the second waits.
  far.SendTo(client.Port(), PlainDatagram(AlshOf(*first), "", "who is there"));
  EXPECT_EQ(answered.get(), "who is there");
}

TEST(TransportLoopbackTest, RequestWithRetryReturnsAtOnceWithoutHostOrPort) {
  TXTcpUDP client;
  OpenOnAnyPort(client, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.RequestWithRetry("", 9000, false, "", "x"), "");
  EXPECT_EQ(client.RequestWithRetry(kLoopback, 0, false, "", "x"), "");
  // Both calls return in less than one 250 ms wait, so neither sends or waits.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
}

TEST(TransportLoopbackTest, TamperedEncipheredDatagramRaisesNothingAndGetsNoAnswer) {
  EventLog log;
  TXTcpUDP transport;
  transport.SetOnExecAStrCMD(Recorder(log, Bytes("answer")));
  OpenOnAnyPort(transport, 1);
  RawPeer raw;

  const Bytes alsh = Serial(70, 1);
  const Bytes good = Enciphered(PlainDatagram(alsh, "", "secret request"));
  // Byte 0 is the "9". Offsets 1, 9 and 44 fall in the 44-byte digest part, while 50 and the last
  // byte fall in the enciphered body.
  for (const std::size_t at : {std::size_t{1}, std::size_t{9}, std::size_t{44}, std::size_t{50},
                               good.size() - 1}) {
    Bytes bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x20);
    raw.SendTo(transport.Port(), bad);
  }
  raw.SendTo(transport.Port(), good);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Events()[0].msg, "secret request");
  // The answer to an enciphered request comes back plain, under the request's ALSH.
  EXPECT_EQ(raw.Receive(), PlainDatagram(alsh, "", "answer")) << "answered unenciphered";
  EXPECT_FALSE(raw.Receive(300ms)) << "tampered datagrams got no answer";
  // Only the untouched datagram was raised.
  EXPECT_EQ(log.Size(), 1u);
}

TEST(TransportLoopbackTest, HandlerAnswerGoesBackUnderTheSameSerial) {
  const Bytes long_answer = Pattern(1300);
  TXTcpUDP transport;
  transport.SetOnExecAStrCMD([&](const Bytes&, const Bytes& msg, const TMySocketHandle&,
                                 bool& auto_reply, Bytes& return_text) {
    if (msg == "ping") {
      auto_reply = true;
      return_text = "pong";
    } else if (msg == "silent") {
      auto_reply = true;  // nothing to say: nothing is sent
    } else if (msg == "not automatic") {
      return_text = "kept";  // auto_reply stays false
    } else if (msg == "long") {
      auto_reply = true;
      return_text = long_answer;
    }
  });
  OpenOnAnyPort(transport, 1);
  RawPeer raw;

  struct Case {
    Bytes request;
    std::vector<Bytes> answers;  // (label, payload) as whole datagrams
  };
  const Bytes alsh = Serial(80, 5);
  const std::vector<Case> cases = {
      {"ping", {PlainDatagram(alsh, "", "pong")}},
      {"silent", {}},
      {"not automatic", {}},
      {"long",
       {PlainDatagram(alsh, "1/2", long_answer.substr(0, 1200)),
        PlainDatagram(alsh, "2/2", long_answer.substr(1200))}},
  };
  for (const auto& c : cases) {
    raw.SendTo(transport.Port(), Enciphered(PlainDatagram(alsh, "", c.request)));
    // After the expected answers, nothing more may arrive within 300 ms. "silent" and "not
    // automatic" send nothing at all.
    for (const Bytes& answer : c.answers) EXPECT_EQ(raw.Receive(), answer) << c.request;
    EXPECT_FALSE(raw.Receive(300ms)) << c.request;
  }
}

TEST(TransportLoopbackTest, RequestsBetweenTwoTransportsPlainEncipheredAndSplit) {
  EventLog server_log;
  EventLog client_log;
  TXTcpUDP server;
  server.SetOnExecAStrCMD([&](const Bytes& alsh, const Bytes& msg, const TMySocketHandle& from,
                              bool& auto_reply, Bytes& return_text) {
    server_log.Add({alsh, msg, from});
    auto_reply = true;
    return_text = "re:" + msg;
  });
  OpenOnAnyPort(server, 4);
  TXTcpUDP client;
  client.SetOnExecAStrCMD(Recorder(client_log));
  OpenOnAnyPort(client, 4);
  // The prefix is changed after Open, and the server sees it as the first four ALSH bytes of every
  // request.
  client.SetSerialPrefix(10001);

  const Bytes big = Pattern(5000);
  std::size_t count = 0;
  for (const bool encipher : {false, true}) {
    for (const Bytes& payload : {Bytes("hello"), big}) {
      // A time-out of 0 still waits 250 ms. The 5000-byte payload goes out as five pieces (4·1200
      // + 200), and so does its answer.
      EXPECT_EQ(client.Request(kLoopback, server.Port(), 0, encipher, "", true, payload),
                "re:" + payload)
          << encipher << " " << payload.size();
      ++count;
    }
  }
  // A time-out below 500 ms waits only 250 ms, but a prompt reply is still taken.
  EXPECT_EQ(client.Request(kLoopback, server.Port(), 200, false, "", true, "quick"), "re:quick");
  ++count;
  ASSERT_TRUE(server_log.WaitFor(count));
  for (const auto& event : server_log.Events()) {
    EXPECT_EQ(event.alsh.substr(0, 4), Le32(10001));
    EXPECT_EQ(event.binding.peer_ip, kLoopback);
    // The binding carries the sender's address and port as the server saw them.
    EXPECT_EQ(event.binding.peer_port, client.Port());
  }
  // Every reply was raised on the client too (client mode never consumes).
  EXPECT_TRUE(client_log.WaitFor(count));
}

TEST(TransportLoopbackTest, ManyCallersAtOnceEachGetTheirOwnReply) {
  TXTcpUDP server;
  server.SetOnExecAStrCMD([](const Bytes&, const Bytes& msg, const TMySocketHandle&,
                             bool& auto_reply, Bytes& return_text) {
    auto_reply = true;
    // 8 callers each send 25 requests, half of them enciphered. Each caller compares the reply
    // with its own payload, so a reply matched to another caller's serial would be counted as
    // wrong.
    return_text = "echo " + msg;
  });
  OpenOnAnyPort(server, 8);
  TXTcpUDP client;
  OpenOnAnyPort(client, 8);

  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const Bytes payload = std::to_string(t) + "/" + std::to_string(i);
        const bool encipher = i % 2 == 0;
        if (client.Request(kLoopback, server.Port(), 0, encipher, "", true, payload) !=
            "echo " + payload)
          ++wrong;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(wrong.load(), 0);
}

// With the workers reading the socket, a burst from many callers is answered
// in batches: every caller still gets its own answer, split requests are
// joined and long answers go out in all their pieces.
TEST(TransportLoopbackTest, WorkersReadingTheSocketAnswerManyCallersInBatches) {
  TXTcpUDP server;
  // Here the server's two workers read the socket themselves instead of being fed by a receive
  // thread.
  server.SetReceiveOnWorkers(true);
  server.SetOnExecAStrCMD([](const Bytes&, const Bytes& msg, const TMySocketHandle&,
                             bool& auto_reply, Bytes& return_text) {
    auto_reply = true;
    return_text = "echo " + msg;
  });
  OpenOnAnyPort(server, 2);
  TXTcpUDP client;
  OpenOnAnyPort(client, 8);

  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Every fifth payload needs three pieces each way.
        const Bytes payload = std::to_string(t) + "/" + std::to_string(i) +
                              (i % 5 == 0 ? Pattern(2500) : Bytes());
        const bool encipher = i % 2 == 0;
        if (client.Request(kLoopback, server.Port(), 0, encipher, "", true, payload) !=
            "echo " + payload)
          ++wrong;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A handler on a worker that reads the socket sends its request before it
// waits, although the worker's other sends wait for the end of its batch; the
// other worker reads the answer.
TEST(TransportLoopbackTest, WorkerReadingTheSocketSendsItsRequestBeforeWaiting) {
  EventLog server_log;
  TXTcpUDP server;
  server.SetOnExecAStrCMD(Recorder(server_log, Bytes("pong")));
  OpenOnAnyPort(server, 1);
  TXTcpUDP client;
  client.SetReceiveOnWorkers(true);
  client.SetOnExecAStrCMD([&](const Bytes&, const Bytes& msg, const TMySocketHandle&,
                              bool& auto_reply, Bytes& return_text) {
    if (msg != "ask the server") return;
    auto_reply = true;
    // The handler calls back into the same client from a worker. The client's second worker has to
    // read the server's reply.
    return_text = "server said " +
                  client.Request(kLoopback, server.Port(), 1000, false, "", true, "ping");
  });
  OpenOnAnyPort(client, 2);
  RawPeer raw;
  raw.SendTo(client.Port(), PlainDatagram(Serial(3, 1), "", "ask the server"));
  // The handler's answer goes back to raw under raw's own serial 3/1.
  EXPECT_EQ(raw.Receive(), PlainDatagram(Serial(3, 1), "", "server said pong"));
}

TEST(TransportLoopbackTest, TableModeConsumesAMatchedReply) {
  EventLog log;
  TXTcpUDP client;
  // With client mode off, a matched reply is handed to the waiting request and not raised as a
  // command.
  client.SetClientMod(false);
  client.SetOnExecAStrCMD(Recorder(log));
  OpenOnAnyPort(client, 2);
  RawPeer far;

  PendingRequest request = StartRequest(client, far, 1000, "ping");
  far.SendTo(client.Port(), PlainDatagram(AlshOf(request.datagram), "", "pong"));
  EXPECT_EQ(request.reply.get(), "pong");
  // A serial with our prefix whose slot is empty is an ordinary message.
  const Bytes unknown = Le32(client.SerialPrefix()) + Le32(9000);
  far.SendTo(client.Port(), PlainDatagram(unknown, "", "stray"));
  ASSERT_TRUE(log.WaitFor(1));
  const auto events = log.Events();
  // Only "stray" was raised, so "pong" was consumed by the request.
  ASSERT_EQ(events.size(), 1u) << "the matched reply was consumed";
  EXPECT_EQ(events[0].msg, "stray");
}

TEST(TransportLoopbackTest, RawKindsGoWholeToTheirEventsAndUnusedKindsAreDropped) {
  EventLog commands;
  EventLog data;
  EventLog transfers;
  TXTcpUDP transport;
  transport.SetOnExecAStrCMD(Recorder(commands));
  transport.SetOnExecReceiData(
      [&](const Bytes& bytes, const TMySocketHandle& from) { data.Add({"", bytes, from}); });
  transport.SetOnExecTransData(
      [&](const Bytes& bytes, const TMySocketHandle& from) { transfers.Add({"", bytes, from}); });
  OpenOnAnyPort(transport, 1);
  RawPeer raw;

  // Kinds '3' through '8' must reach no event. '0' is a plain dialog, '1' is data, '2' is a
  // transfer and '9' is enciphered.
  for (char kind = '3'; kind <= '8'; ++kind)
    raw.SendTo(transport.Port(), PlainDatagram(Serial(1, 1), "", "x").replace(0, 1, 1, kind));
  // Data goes to its event whole, kind byte included. The length-9 constructor keeps the embedded
  // NUL.
  raw.SendTo(transport.Port(), "1" + Bytes("data\0more", 9));
  raw.SendTo(transport.Port(), "2transfer");
  // Any non-digit first byte reads as a plain dialog message.
  raw.SendTo(transport.Port(), PlainDatagram(Serial(1, 2), "", "odd kind").replace(0, 1, "Z"));
  // "odd kind" is already one command event, so the marker wait looks for the second.
  SendMarkerAndWait(raw, transport, commands, 1, "marker");

  ASSERT_EQ(data.Size(), 1u);
  EXPECT_EQ(data.Events()[0].msg, "1" + Bytes("data\0more", 9));
  EXPECT_EQ(data.Events()[0].binding.peer_ip, kLoopback);
  EXPECT_EQ(data.Events()[0].binding.peer_port, raw.Port());
  ASSERT_EQ(transfers.Size(), 1u);
  EXPECT_EQ(transfers.Events()[0].msg, "2transfer");
  const auto events = commands.Events();
  ASSERT_EQ(events.size(), 2u);
  // events[1] is the marker.
  EXPECT_EQ(events[0].msg, "odd kind");
}

// Data datagrams raised on the receive thread neither wait for a worker nor
// queue behind one: a burst far beyond the queue's capacity, sent while the
// only worker is stuck in a handler, arrives whole and in order.
TEST(TransportLoopbackTest, DataOnTheReceiveThreadPassesABurstWhileEveryWorkerIsBusy) {
  EventLog data;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> worker;
  std::atomic<bool> data_on_worker{false};
  std::atomic<std::thread::id> worker_id;
  TXTcpUDP transport;
  transport.SetDataOnReceiveThread(true);
  transport.SetOnExecAStrCMD([&](const Bytes&, const Bytes&, const TMySocketHandle&, bool&,
                                 Bytes&) {
    // The only command handler publishes its thread id and then blocks until released, which pins
    // the single worker.
    worker.set_value(std::this_thread::get_id());
    released.wait();
  });
  transport.SetOnExecReceiData([&](const Bytes& bytes, const TMySocketHandle& from) {
    if (std::this_thread::get_id() == worker_id) data_on_worker = true;
    data.Add({"", bytes, from});
  });
  OpenOnAnyPort(transport, 1);
  RawPeer raw;
  raw.SendTo(transport.Port(), PlainDatagram(Serial(1, 1), "", "hold the worker"));
  // The burst is not sent until the worker is known to be stuck.
  worker_id = worker.get_future().get();

  // Three times the queue's default capacity, 3·500 = 1500 datagrams, would overflow the queue if
  // data went through it.
  constexpr int kBurst = 3 * static_cast<int>(TDlgInfoGroup::kDefaultCapacity);
  const Bytes filler = Pattern(1000);
  // The index in each payload lets the order be checked, and the 1000 bytes of filler make the
  // burst heavy.
  for (int i = 0; i < kBurst; ++i) raw.SendTo(transport.Port(), "1" + std::to_string(i) + ":" + filler);
  const bool all_arrived = data.WaitFor(kBurst);
  // The worker is released before the assertion, so a failing assertion does not return with the
  // worker still blocked in the handler.
  release.set_value();
  ASSERT_TRUE(all_arrived) << data.Size() << " of " << kBurst;
  const auto events = data.Events();
  for (int i = 0; i < kBurst; ++i)
    ASSERT_EQ(events[static_cast<std::size_t>(i)].msg, "1" + std::to_string(i) + ":" + filler);
  EXPECT_EQ(events.back().binding.peer_port, raw.Port());
  // The data handler never ran on the blocked worker's thread.
  EXPECT_FALSE(data_on_worker);
  EXPECT_EQ(transport.DroppedDatagrams(), 0u);
}

TEST(TransportLoopbackTest, GarbageIsDroppedWithoutAnswerAndTheTransportStillWorks) {
  EventLog log;
  TXTcpUDP transport;
  transport.SetOnExecAStrCMD(Recorder(log, Bytes("ok")));
  OpenOnAnyPort(transport, 1);
  RawPeer raw;

  const Bytes alsh = Serial(90, 1);
  // Each entry breaks the framing in one way: too short, a non-digit or too-long label length, a
  // length that is negative, too large or larger than the bytes present, a piece number or count
  // that does not parse or does not fit, or enciphered bytes that cannot be decoded. None of these
  // may be raised or answered.
  const std::vector<Bytes> garbage = {
      "0",
      "0" + alsh,
      "0" + alsh + "x" + Le32(1) + "a",
      "0" + alsh + "0" + Le32(-1) + "abc",
      "0" + alsh + "0" + Le32(1'000'001),
      "0" + alsh + "0" + Le32(0x7fffffff) + "abc",
      "0" + alsh + "0" + Le32(500) + "only a few bytes",
      "0" + alsh + "9" + "1/2",
      PlainDatagram(alsh, "0/2", "a"),
      PlainDatagram(alsh, "3/2", "a"),
      PlainDatagram(alsh, "1/0", "a"),
      PlainDatagram(alsh, "x/y", "a"),
      PlainDatagram(alsh, "1/9999999", "a"),
      PlainDatagram(alsh, "1/835", "a"),
      "9" + Bytes(200, '\xff'),
      "9",
      Enciphered(PlainDatagram(alsh, "", Bytes(100001, 'z'))).substr(0, 60000),
      Enciphered("0" + alsh + "0" + Le32(100001)),
      Bytes(65000, '\0'),
  };
  for (const Bytes& datagram : garbage) raw.SendTo(transport.Port(), datagram);
  // A piece whose count contradicts its entry is dropped; the entry still joins.
  const Bytes split = Serial(90, 2);
  raw.SendTo(transport.Port(), PlainDatagram(split, "1/2", "a"));
  // This piece claims three parts for an entry that already counts two, so it is dropped.
  raw.SendTo(transport.Port(), PlainDatagram(split, "2/3", "lie"));
  raw.SendTo(transport.Port(), PlainDatagram(split, "2/2", "b"));
  raw.SendTo(transport.Port(), PlainDatagram(alsh, "", "still here"));

  ASSERT_TRUE(log.WaitFor(2));
  const auto events = log.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].msg, "ab");
  EXPECT_EQ(events[1].msg, "still here");
  // The joined split request is answered once, under its own serial, and before the later message.
  EXPECT_EQ(raw.Receive(), PlainDatagram(split, "", "ok"));
  EXPECT_EQ(raw.Receive(), PlainDatagram(alsh, "", "ok"));
  EXPECT_FALSE(raw.Receive(300ms)) << "garbage got no answer";
}

TEST(TransportLoopbackTest, FullReceiveQueueDropsDatagrams) {
  // 0: the capacity left at its default of 500.
  for (const std::size_t capacity : {std::size_t{0}, std::size_t{40}}) {
    SCOPED_TRACE(capacity);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EventLog log;
    TXTcpUDP transport;
    if (capacity != 0) transport.SetQueueCapacity(capacity);
    // holds is the queue size the test expects, 500 when the capacity is left at its default.
    const std::size_t holds = capacity != 0 ? capacity : TDlgInfoGroup::kDefaultCapacity;
    EXPECT_EQ(transport.QueueCapacity(), holds);
    transport.SetOnExecAStrCMD([&](const Bytes& alsh, const Bytes& msg,
                                   const TMySocketHandle& from, bool&, Bytes&) {
      log.Add({alsh, msg, from});
      // Only the first message blocks, and it holds the only worker for the whole burst.
      if (msg == "block") released.wait();
    });
    OpenOnAnyPort(transport, 1);
    RawPeer raw;

    raw.SendTo(transport.Port(), PlainDatagram(Serial(1, 0), "", "block"));
    ASSERT_TRUE(log.WaitFor(1));
    // This sends 200 more than the queue can hold, for example 700 with the default capacity.
    const int sent = static_cast<int>(holds) + 200;
    for (int i = 0; i < sent; ++i) {
      raw.SendTo(transport.Port(), PlainDatagram(Serial(1, i + 1), "", std::to_string(i)));
      if (i % 50 == 49) std::this_thread::sleep_for(5ms);  // let the receive thread keep up
    }
    // Wait until the receive thread has taken every datagram: a full queue and
    // the rest dropped.
    const std::uint64_t beyond = static_cast<std::uint64_t>(sent) - holds;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (transport.DroppedDatagrams() < beyond && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    // Only some drop is asserted here, since the wait above can time out.
    EXPECT_GT(transport.DroppedDatagrams(), 0u);
    release.set_value();

    // The queue drains; until it has room, "after" may be dropped too, so resend it.
    bool seen = false;
    // The test tries up to 50 times, waiting 100 ms each time.
    for (int i = 0; i < 50 && !seen; ++i) {
      raw.SendTo(transport.Port(), PlainDatagram(Serial(2, 0), "", "after"));
      seen = log.WaitForMessage("after", 100ms);
    }
    ASSERT_TRUE(seen) << "the transport still works once the queue drains";
    // Of the datagrams sent while the worker was blocked, at most a full queue
    // was handled; the blocking message and "after" come on top.
    std::size_t handled = 0;
    // Only messages from the burst are counted, not the blocking message or "after".
    for (const auto& event : log.Events()) handled += (event.msg != "block" && event.msg != "after");
    EXPECT_LE(handled, holds);
    EXPECT_GT(handled, 0u);
  }
}

// A handler may block, even on a reply that comes back through the same queue:
// the other workers go on handling datagrams meanwhile.
TEST(TransportLoopbackTest, HandlerWaitingForAReplyGetsItThroughAnotherWorker) {
  EventLog server_log;
  TXTcpUDP server;
  server.SetOnExecAStrCMD(Recorder(server_log, Bytes("pong")));
  OpenOnAnyPort(server, 1);
  std::promise<Bytes> answered;
  TXTcpUDP client;
  client.SetOnExecAStrCMD([&](const Bytes&, const Bytes& msg, const TMySocketHandle&, bool&,
                              Bytes&) {
    // The handler blocks in Request on one worker, and the second worker handles the "pong".
    if (msg == "ask the server")
      answered.set_value(client.Request(kLoopback, server.Port(), 1000, false, "", true, "ping"));
  });
  OpenOnAnyPort(client, 2);
  RawPeer raw;
  raw.SendTo(client.Port(), PlainDatagram(Serial(3, 1), "", "ask the server"));
  auto reply = answered.get_future();
  // A deadlock would show up as a future that is still not ready after 5 s.
  ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(reply.get(), "pong");
}

// Workers run one step below the process's priority unless told otherwise.
TEST(TransportLoopbackTest, WorkerPriorityIsLoweredOnlyWhenAsked) {
  // getpriority can legitimately return −1, so a failure can only be seen through errno, which is
  // cleared first.
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // 19 is the lowest nice value on Linux, so a process already there could not be lowered any
  // further.
  ASSERT_LT(own, 19) << "already at the lowest priority";
  // lower, and whether the workers read the socket themselves.
  for (const auto& [lower, reading] : {std::pair{true, false}, std::pair{false, false},
                                       std::pair{true, true}, std::pair{false, true}}) {
    std::promise<int> seen;
    TXTcpUDP transport;
    EXPECT_TRUE(transport.LowerWorkerPriority()) << "lowered by default";
    transport.SetLowerWorkerPriority(lower);
    transport.SetReceiveOnWorkers(reading);
    transport.SetOnExecAStrCMD([&](const Bytes&, const Bytes&, const TMySocketHandle&, bool&,
                                   Bytes&) { seen.set_value(getpriority(PRIO_PROCESS, 0)); });
    OpenOnAnyPort(transport, 1);
    RawPeer raw;
    raw.SendTo(transport.Port(), PlainDatagram(Serial(4, 1), "", "nice?"));
    auto worker = seen.get_future();
    ASSERT_EQ(worker.wait_for(5s), std::future_status::ready);
    // Lowered means one nice step above the process: own + 1.
    EXPECT_EQ(worker.get(), lower ? own + 1 : own)
        << (lower ? "lowered" : "as the process") << (reading ? ", reading the socket" : "");
  }
}

// A port that is free now, and whose next port is free too.
int FreePortPair() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    asio::io_context io;
    // The probe keeps its port bound while port + 1 is tried. Both sockets close at the end of the
    // iteration, so the pair is only known to be free at that moment.
    asio::ip::udp::socket probe(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    const int port = probe.local_endpoint().port();
    // Port 65535 has no next port.
    if (port >= 65535) continue;
    asio::error_code ec;
    asio::ip::udp::socket next(io);
    next.open(asio::ip::udp::v4());
    next.bind(asio::ip::udp::endpoint(asio::ip::udp::v4(), static_cast<unsigned short>(port + 1)), ec);
    if (!ec) return port;
  }
  // 0 means that no free pair was found in 20 attempts.
  return 0;
}

TEST(TransportLoopbackTest, TakenPortMovesToTheNextOneOrFailsClearly) {
  const int port = FreePortPair();
  ASSERT_NE(port, 0);
  asio::io_context io;
  // This socket holds the port for the rest of the test.
  asio::ip::udp::socket other_program(
      io, asio::ip::udp::endpoint(asio::ip::udp::v4(), static_cast<unsigned short>(port)));

  TXTcpUDP searching;
  searching.SetPort(port);
  searching.Open();
  // Searching is on by default, so Open takes the next port, which FreePortPair found free.
  EXPECT_EQ(searching.Port(), port + 1);

  TXTcpUDP strict;
  strict.SetPort(port);
  strict.SetAutoSearPort(false);
  try {
    strict.Open();
    ADD_FAILURE() << "bound a taken port";
  } catch (const std::runtime_error& error) {
    // With searching off, Open throws a runtime_error whose message names the taken port.
    EXPECT_NE(std::string(error.what()).find(std::to_string(port)), std::string::npos)
        << error.what();
  }
  // A failed Open leaves the transport closed.
  EXPECT_FALSE(strict.IsOpen());
}

TEST(TransportLoopbackTest, BindAddressLimitsWhereDatagramsAreTaken) {
  EventLog log;  // outlives the transport's workers
  TXTcpUDP transport;
  EXPECT_EQ(transport.BindAddress(), "") << "every local address unless set";
  transport.SetBindAddress("127.0.0.2");
  transport.SetOnExecAStrCMD(Recorder(log, Bytes("here")));
  OpenOnAnyPort(transport, 1);
  RawPeer raw;
  raw.SendTo(transport.Port(), PlainDatagram(Serial(5, 1), "", "to .1"), "127.0.0.1");
  raw.SendTo(transport.Port(), PlainDatagram(Serial(5, 2), "", "to .2"), "127.0.0.2");
  EXPECT_EQ(raw.Receive(), PlainDatagram(Serial(5, 2), "", "here"));
  EXPECT_FALSE(raw.Receive(300ms)) << "the datagram to 127.0.0.1 was taken";
  ASSERT_EQ(log.Size(), 1u);
  EXPECT_EQ(log.Events()[0].msg, "to .2");

  TXTcpUDP by_name;
  by_name.SetBindAddress("localhost");
  OpenOnAnyPort(by_name, 1);
  EXPECT_TRUE(by_name.IsOpen());

  TXTcpUDP elsewhere;
  elsewhere.SetBindAddress("192.0.2.1");  // documentation range: not on this machine
  elsewhere.SetAutoSearPort(false);
  elsewhere.SetPort(0);
  // Binding an address that is not on this machine throws, even with port 0.
  EXPECT_THROW(elsewhere.Open(), std::runtime_error);
  EXPECT_FALSE(elsewhere.IsOpen());
}

TEST(TransportLoopbackTest, CloseJoinsEverythingAndTheTransportOpensAgain) {
  // Closing and reopening is checked in both receive modes.
  for (const bool reading : {false, true}) {
    EventLog log;
    TXTcpUDP transport;
    transport.SetReceiveOnWorkers(reading);
    transport.SetOnExecAStrCMD(Recorder(log, Bytes("back")));
    OpenOnAnyPort(transport, 3);
    EXPECT_TRUE(transport.IsOpen());
    transport.Close();
    EXPECT_FALSE(transport.IsOpen());
    // A send while closed does nothing and does not throw.
    transport.SendDialog(kLoopback, 9, "ignored while closed", Serial(1, 1), false);

    // Reopening repeats the steps of OpenOnAnyPort, and the handler set before Close still
    // applies.
    transport.SetPort(0);
    transport.Open();
    transport.StartWorkers();
    RawPeer raw;
    raw.SendTo(transport.Port(), PlainDatagram(Serial(2, 2), "", "again"));
    EXPECT_EQ(raw.Receive(), PlainDatagram(Serial(2, 2), "", "back"))
        << (reading ? "workers reading the socket" : "receive thread and queue");
  }
}

TEST(TransportLoopbackTest, SendersOnManyThreadsGetWholeDatagramsOutAndCloseStopsThem) {
  RawPeer raw;
  TXTcpUDP transport;
  OpenOnAnyPort(transport, 1);
  const Bytes payload = Pattern(1201);
  constexpr int kSenders = 4;
  std::vector<Bytes> expected;
  for (int t = 0; t < kSenders; ++t) {
    // Each sender has its own serial, and its 1201-byte payload makes two pieces. That gives eight
    // possible whole datagrams.
    expected.push_back(PlainDatagram(Serial(7, t), "1/2", payload.substr(0, 1200)));
    expected.push_back(PlainDatagram(Serial(7, t), "2/2", payload.substr(1200)));
  }

  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kSenders; ++t) {
    senders.emplace_back([&, t] {
      while (!stop) {
        transport.SendDialog(kLoopback, raw.Port(), payload, Serial(7, t), false);
        ++sent;
      }
    });
  }
  while (sent < 200) std::this_thread::yield();
  // Close is called while the senders are still sending.
  transport.Close();  // while the senders keep going
  std::this_thread::sleep_for(20ms);
  stop = true;
  for (auto& sender : senders) sender.join();

  int received = 0;
  while (const std::optional<Bytes> datagram = raw.Receive(200ms)) {
    ++received;
    // Every datagram received must equal one of the eight whole pieces. A partial write, or two
    // writes interleaved, would not match any of them.
    EXPECT_NE(std::find(expected.begin(), expected.end(), *datagram), expected.end())
        << "a datagram came out torn or mixed, " << datagram->size() << " bytes";
  }
  EXPECT_GT(received, 0);
  transport.SendDialog(kLoopback, raw.Port(), "after close", Serial(7, 9), false);
  transport.SendRaw(kLoopback, raw.Port(), "1raw after close");
  // Neither SendDialog nor SendRaw sends anything after Close.
  EXPECT_FALSE(raw.Receive(300ms)) << "a send after Close went out";
}

}  // namespace
}  // namespace corvane::net
