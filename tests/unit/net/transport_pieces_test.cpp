// The transport's parts without sockets: datagram framing and reading, piece
// assembly, waiting dialogs, reply table, serials, receive queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/cipher_keys.h"
#include "net/dialog_datagram.h"
#include "net/dialog_reply_table.h"
#include "net/dialog_serial.h"
#include "net/dlg_info_group.h"
#include "net/split_assembler.h"
#include "net/string_ciphers.h"
#include "net/udp_dlg.h"
#include "net/udp_dlg_group.h"
#include "transport_loopback.h"

namespace corvane::net {
namespace {

using testing::Le32;
using testing::PlainDatagram;
using testing::Serial;

const Bytes kAlsh = Serial(4321, 17);

// Cycles 'a'..'z' so that a piece cut at the wrong offset differs in content from the right one;
// for example, Pattern(28) is the alphabet followed by "ab".
Bytes Pattern(std::size_t size) {
  Bytes out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + i % 26);
  return out;
}

// Where split requests in these tests come from.
const TMySocketHandle kSender{"127.0.0.1", 7000};

// Builds the message that reading a datagram would yield, so the assembler and group tests can
// skip framing; k is the 1-based piece number and n is the piece count.
DialogMessage Piece(const Bytes& alsh, std::int64_t k, std::int64_t n, const Bytes& payload) {
  DialogMessage m;
  m.alsh = alsh;
  m.piece = k;
  m.pieces = n;
  m.payload = payload;
  return m;
}

// At exactly 1200 bytes nothing is split, so the datagram carries an empty label; false asks for
// the plain form.
TEST(TransportFramingTest, PayloadUpTo1200BytesGoesInOneDatagram) {
  const Bytes payload = Pattern(1200);
  const auto datagrams = DialogDatagrams(payload, kAlsh, false, DatagramKey());
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_EQ(datagrams[0], PlainDatagram(kAlsh, "", payload));
}

// Sizes sit just past the 1200-byte boundary and on multiples of it: 3000 is cut as 1200 + 1200 +
// 600, labelled "1/3".."3/3", and 1201 leaves a 1-byte second piece.
TEST(TransportFramingTest, LongerPayloadIsSplitIntoLabelledPieces) {
  struct Case {
    std::size_t size;
    std::vector<std::string> labels;
    std::vector<std::size_t> piece_sizes;
  };
  const std::vector<Case> cases = {
      {1201, {"1/2", "2/2"}, {1200, 1}},
      {2400, {"1/2", "2/2"}, {1200, 1200}},
      {3000, {"1/3", "2/3", "3/3"}, {1200, 1200, 600}},
  };
  for (const auto& c : cases) {
    const Bytes payload = Pattern(c.size);
    const auto datagrams = DialogDatagrams(payload, kAlsh, false, DatagramKey());
    ASSERT_EQ(datagrams.size(), c.labels.size()) << c.size;
    // The offset advances by each expected piece size, so each datagram must hold the next slice
    // of the payload in order.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
      EXPECT_EQ(datagrams[i],
                PlainDatagram(kAlsh, c.labels[i], payload.substr(offset, c.piece_sizes[i])))
          << c.size << " piece " << i + 1;
      offset += c.piece_sizes[i];
    }
  }
}

// The enciphered datagram is the kind byte '9' followed by DatagramEncode of exactly the plain
// datagram, so decoding everything after that byte must give back the plain form byte for byte.
TEST(TransportFramingTest, EncipheredDatagramIsNinePlusCipherOfThePlainMessage) {
  const Bytes payload = "hello";
  const auto datagrams = DialogDatagrams(payload, kAlsh, true, DatagramKey());
  ASSERT_EQ(datagrams.size(), 1u);
  const Bytes plain = PlainDatagram(kAlsh, "", payload);
  EXPECT_EQ(datagrams[0].size(), 1 + 44 + plain.size());
  EXPECT_EQ(datagrams[0][0], '9');
  EXPECT_EQ(DatagramDecode(std::string_view(datagrams[0]).substr(1), DatagramKey()), plain);
}

// Framing an empty payload yields no datagram at all, although a datagram that carries an empty
// payload is still read back (see the accepted edges); "short" is five bytes, too few for a
// serial.
TEST(TransportFramingTest, NothingIsFramedForAnEmptyPayloadOrABadSerial) {
  EXPECT_TRUE(DialogDatagrams("", kAlsh, false, DatagramKey()).empty());
  EXPECT_TRUE(DialogDatagrams("x", "short", false, DatagramKey()).empty());
}

// 2500 bytes are cut as 1200 + 1200 + 100, hence the three pieces expected; the plain and
// enciphered runs must agree on serial, numbering and joined bytes.
TEST(TransportFramingTest, FramedDatagramsReadBack) {
  for (const bool encipher : {false, true}) {
    const Bytes payload = Pattern(2500);
    const auto datagrams = DialogDatagrams(payload, kAlsh, encipher, DatagramKey());
    Bytes joined;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
      const auto m = ReadDialogDatagram(datagrams[i], DatagramKey());
      ASSERT_TRUE(m) << encipher << " piece " << i + 1;
      EXPECT_EQ(m->alsh, kAlsh);
      EXPECT_EQ(m->piece, static_cast<std::int64_t>(i + 1));
      EXPECT_EQ(m->pieces, 3);
      joined += m->payload;
    }
    EXPECT_EQ(joined, payload);
  }
}

// The cases show the plain layout: a kind byte, the serial, one digit giving the label length, the
// label, a Le32 payload length, then the payload. Each case breaks one field or limit.
TEST(TransportFramingTest, BadDatagramsAreDropped) {
  // A payload of 100,001 bytes, one more than the enciphered maximum that the accepted-edges test
  // reaches, while plain datagrams may declare up to 1,000,000.
  const Bytes enciphered_too_long =
      "9" + DatagramEncode(PlainDatagram(kAlsh, "", Bytes(100001, 'x')), DatagramKey());
  // Flipping the lowest bit of byte 20 of a valid enciphered datagram must make reading fail
  // rather than yield altered text.
  Bytes tampered = DialogDatagrams("hello", kAlsh, true, DatagramKey())[0];
  tampered[20] = static_cast<char>(tampered[20] ^ 0x01);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", ""},
      {"kind only", "0"},
      {"short serial", "0" + kAlsh.substr(0, 5)},
      {"no label digit", "0" + kAlsh},
      {"label digit not a digit", "0" + kAlsh + "x" + Le32(1) + "a"},
      {"no length", "0" + kAlsh + "0" + "ab"},
      {"negative length", "0" + kAlsh + "0" + Le32(-1)},
      {"length beyond 1,000,000", "0" + kAlsh + "0" + Le32(1'000'001) + "abc"},
      {"shorter than declared", "0" + kAlsh + "0" + Le32(10) + "abc"},
      {"label longer than the rest", "0" + kAlsh + "9" + "1/2"},
      {"piece 0", PlainDatagram(kAlsh, "0/2", "a")},
      {"zero pieces", PlainDatagram(kAlsh, "1/0", "a")},
      {"piece above count", PlainDatagram(kAlsh, "3/2", "a")},
      {"negative piece", PlainDatagram(kAlsh, "-1/2", "a")},
      {"letters", PlainDatagram(kAlsh, "a/b", "a")},
      {"empty numbers", PlainDatagram(kAlsh, "/", "a")},
      {"more pieces than any payload needs", PlainDatagram(kAlsh, "1/835", "a")},
      {"huge count", PlainDatagram(kAlsh, "1/9999999", "a")},
      {"enciphered garbage", "9garbage"},
      {"enciphered empty", "9"},
      {"enciphered beyond 100,000", enciphered_too_long},
      {"tampered", tampered},
      {"raw data kind", "1abc"},
      {"raw transfer kind", "2abc"},
      {"unused kind", "5" + kAlsh + "0" + Le32(1) + "a"},
  };
  // Each case must come back as an empty optional; the name is printed on failure.
  for (const auto& [name, datagram] : cases)
    EXPECT_FALSE(ReadDialogDatagram(datagram, DatagramKey())) << name;
}

// Counterparts of the refused cases, each just inside a limit. 834 is the highest count accepted
// because 1,000,000 bytes need 834 pieces of 1200 (833 × 1200 = 999,600), so "1/835" above is
// refused.
TEST(TransportFramingTest, AcceptedEdgesOfTheLimits) {
  struct Case {
    const char* name;
    Bytes datagram;
    std::int64_t piece, pieces;
    Bytes payload;
  };
  const std::vector<Case> cases = {
      {"non-digit kind reads as plain", "X" + kAlsh + "0" + Le32(2) + "ok", 1, 1, "ok"},
      {"empty payload", PlainDatagram(kAlsh, "", ""), 1, 1, ""},
      {"bytes after the payload ignored", PlainDatagram(kAlsh, "", "ab") + "zz", 1, 1, "ab"},
      {"label without slash is 1 of 1", PlainDatagram(kAlsh, "7", "a"), 1, 1, "a"},
      {"last possible piece", PlainDatagram(kAlsh, "834/834", "a"), 834, 834, "a"},
      {"enciphered at 100,000",
       "9" + DatagramEncode(PlainDatagram(kAlsh, "", Bytes(100000, 'y')), DatagramKey()), 1, 1,
       Bytes(100000, 'y')},
  };
  // For each accepted datagram, the piece number, count and payload must match; a label with no
  // slash reads as piece 1 of 1.
  for (const auto& c : cases) {
    const auto m = ReadDialogDatagram(c.datagram, DatagramKey());
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->piece, c.piece) << c.name;
    EXPECT_EQ(m->pieces, c.pieces) << c.name;
    EXPECT_EQ(m->payload, c.payload) << c.name;
  }
}

// Joined concatenates the slots by piece number, not by arrival order, so piece 2 arriving first
// still lands at the end: "abc" + "0".
TEST(TransportPieceTest, PieceHoldingTheTextZeroStillCompletes) {
  // A filled slot is tracked as such, not by comparing its text with "0".
  TUdpDlg dlg(kAlsh, 0, TUdpDlg::Delivery::kNobodyWaits);
  EXPECT_TRUE(dlg.StorePiece(2, 2, "0"));
  EXPECT_FALSE(dlg.Complete());
  EXPECT_TRUE(dlg.StorePiece(1, 2, "abc"));
  ASSERT_TRUE(dlg.Complete());
  EXPECT_EQ(dlg.Joined(), "abc0");
}

// The first accepted piece fixes the count at 3. Later pieces with another count, or numbered 0 or
// above the count, are refused and leave the stored pieces untouched.
TEST(TransportPieceTest, PiecesThatCannotBelongAreRefused) {
  TUdpDlg dlg(kAlsh, 0, TUdpDlg::Delivery::kNobodyWaits);
  ASSERT_TRUE(dlg.StorePiece(1, 3, "a"));
  EXPECT_FALSE(dlg.StorePiece(2, 4, "b")) << "count differs from the first piece";
  EXPECT_FALSE(dlg.StorePiece(4, 3, "b")) << "piece above count";
  EXPECT_FALSE(dlg.StorePiece(0, 3, "b"));
  EXPECT_TRUE(dlg.StorePiece(1, 3, "A")) << "a repeated piece replaces the first copy";
  EXPECT_TRUE(dlg.StorePiece(2, 3, "b"));
  EXPECT_TRUE(dlg.StorePiece(3, 3, "c"));
  EXPECT_EQ(dlg.Joined(), "Abc");
}

// The same 1,000,000-byte bound that caps a declared payload length caps what one dialog holds: 16
// × 60000 = 960,000 fits, and pieces 17 to 20 are refused, so the dialog never completes.
TEST(TransportPieceTest, HeldBytesAreBoundedByTheLargestPayload) {
  TUdpDlg dlg(kAlsh, 0, TUdpDlg::Delivery::kNobodyWaits);
  const Bytes big(60000, 'x');
  int stored = 0;
  for (int k = 1; k <= 20; ++k) stored += dlg.StorePiece(k, 20, big) ? 1 : 0;
  EXPECT_EQ(stored, 16);  // 16 x 60000 fits in 1,000,000; the 17th would not
  EXPECT_LE(dlg.HeldBytes(), 1'000'000u);
  EXPECT_FALSE(dlg.Complete());
}

// next_permutation starting from the sorted {0,1,2} visits all six arrival orders. Each order uses
// a fresh assembler and its own serial, and only the final Add may return the joined text.
TEST(TransportAssemblerTest, ThreePiecesInEveryOrderCompleteOnceOnTheLast) {
  const Bytes payload = Pattern(3000);
  const std::array<Bytes, 3> parts = {payload.substr(0, 1200), payload.substr(1200, 1200),
                                      payload.substr(2400)};
  std::array<int, 3> order = {0, 1, 2};
  int counter = 0;
  do {
    SplitAssembler assembler;
    const Bytes alsh = Serial(77, counter++);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const int k = order[i];
      const auto joined = assembler.Add(Piece(alsh, k + 1, 3, parts[static_cast<std::size_t>(k)]), kSender, 0);
      if (i + 1 < order.size()) {
        EXPECT_FALSE(joined) << "raised early";
      } else {
        ASSERT_TRUE(joined);
        EXPECT_EQ(*joined, payload);
      }
    }
    // A completed request must leave no pending entry behind.
    EXPECT_EQ(assembler.PendingCount(), 0u);
  } while (std::next_permutation(order.begin(), order.end()));
}

// Each piece refreshes the entry's time. Piece 3 at 35000 is exactly 20000 ms after piece 2 at
// 15000 and still joins, so the limit is inclusive.
TEST(TransportAssemblerTest, PendingRequestIsForgotten20000MsAfterItsLastPiece) {
  SplitAssembler assembler;
  EXPECT_FALSE(assembler.Add(Piece(kAlsh, 1, 3, "a"), kSender, 0));
  EXPECT_FALSE(assembler.Add(Piece(kAlsh, 2, 3, "b"), kSender, 15000));  // refreshes the entry
  // 20000 ms after the last piece it is still there.
  auto joined = assembler.Add(Piece(kAlsh, 3, 3, "c"), kSender, 35000);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, "abc");

  EXPECT_FALSE(assembler.Add(Piece(kAlsh, 1, 3, "a"), kSender, 40000));
  EXPECT_FALSE(assembler.Add(Piece(kAlsh, 2, 3, "b"), kSender, 40000));
  // One millisecond later than that it is gone: the late piece starts anew.
  EXPECT_FALSE(assembler.Add(Piece(kAlsh, 3, 3, "c"), kSender, 60001));
  EXPECT_EQ(assembler.PendingCount(), 1u);
  EXPECT_FALSE(assembler.Add(Piece(kAlsh, 1, 3, "A"), kSender, 60002));
  joined = assembler.Add(Piece(kAlsh, 2, 3, "B"), kSender, 60003);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, "ABc");
}

// A piece that claims a different count (3 instead of 2) is refused; it neither fills slot 2 nor
// resets the entry, so the honest piece 2 still completes "ab".
TEST(TransportAssemblerTest, LyingPieceDoesNotDisturbTheEntry) {
  SplitAssembler assembler;
  EXPECT_FALSE(assembler.Add(Piece(kAlsh, 1, 2, "a"), kSender, 0));
  EXPECT_FALSE(assembler.Add(Piece(kAlsh, 2, 3, "x"), kSender, 0));
  const auto joined = assembler.Add(Piece(kAlsh, 2, 2, "b"), kSender, 0);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, "ab");
}

// Pending entries are told apart by serial and by the sender's host and port together, so a
// differing host or differing port alone keeps a planted piece out of the sender's message.
TEST(TransportAssemblerTest, PiecesFromDifferentAddressesNeverJoin) {
  struct Case {
    const char* name;
    TMySocketHandle planter;
  };
  const Case cases[] = {{"other port", {"127.0.0.1", 7001}}, {"other host", {"127.0.0.2", 7000}}};
  for (const Case& c : cases) {
    SplitAssembler assembler;
    // The planted second piece arrives first, then the sender's own two pieces.
    EXPECT_FALSE(assembler.Add(Piece(kAlsh, 2, 2, "forged"), c.planter, 0)) << c.name;
    EXPECT_FALSE(assembler.Add(Piece(kAlsh, 1, 2, "real-1/"), kSender, 1)) << c.name;
    const auto joined = assembler.Add(Piece(kAlsh, 2, 2, "real-2"), kSender, 2);
    ASSERT_TRUE(joined) << c.name;
    EXPECT_EQ(*joined, "real-1/real-2") << c.name;
    // The planted piece waits alone until it is forgotten; the planter's own
    // first piece completes only the planter's message.
    EXPECT_EQ(assembler.PendingCount(), 1u) << c.name;
    const auto planted = assembler.Add(Piece(kAlsh, 1, 2, "own-1/"), c.planter, 3);
    ASSERT_TRUE(planted) << c.name;
    EXPECT_EQ(*planted, "own-1/forged") << c.name;
  }
}

// Adding kMaxPending + 5 half-finished requests evicts the oldest five. Serial(1,0)'s second piece
// therefore finds nothing and cannot complete, while a recent serial still does.
TEST(TransportAssemblerTest, PendingEntriesAndBytesAreBounded) {
  SplitAssembler assembler;
  const std::size_t extra = 5;
  for (std::size_t i = 0; i < SplitAssembler::kMaxPending + extra; ++i)
    EXPECT_FALSE(assembler.Add(Piece(Serial(1, static_cast<std::int32_t>(i)), 1, 2, "a"), kSender, 0));
  EXPECT_EQ(assembler.PendingCount(), SplitAssembler::kMaxPending);
  // The oldest were evicted; the newest still complete.
  EXPECT_FALSE(assembler.Add(Piece(Serial(1, 0), 2, 2, "b"), kSender, 0));
  EXPECT_TRUE(assembler.Add(Piece(Serial(1, 1000), 2, 2, "b"), kSender, 0));

  SplitAssembler by_bytes;
  const Bytes big(60000, 'x');
  // Enough 60000-byte entries to exceed the byte budget by ten entries' worth; the return values
  // are ignored, since only the bound after the loop matters.
  const std::size_t entries = SplitAssembler::kMaxHeldBytes / big.size() + 10;
  for (std::size_t i = 0; i < entries; ++i)
    by_bytes.Add(Piece(Serial(2, static_cast<std::int32_t>(i)), 1, 2, big), kSender, 0);
  EXPECT_LE(by_bytes.PendingCount() * big.size(), SplitAssembler::kMaxHeldBytes);
  // Growing one entry is held to the same budget: older entries make way.
  const std::size_t before = by_bytes.PendingCount();
  // 16 pieces of 60000 make one entry of 960,000 bytes, so most other entries must be evicted. The
  // check counts every other entry (PendingCount - 1) at one piece each, plus the grown entry's 16
  // pieces.
  const int grown_pieces = 16;
  for (int k = 1; k <= grown_pieces; ++k) by_bytes.Add(Piece(Serial(3, 0), k, 50, big), kSender, 0);
  EXPECT_LT(by_bytes.PendingCount(), before);
  EXPECT_LE((by_bytes.PendingCount() - 1 + grown_pieces) * big.size(),
            SplitAssembler::kMaxHeldBytes);
}

// Where our requests went, and someone else.
const TMySocketHandle kFar{"127.0.0.1", 9000};
// Strangers for the reply tests: the same host on another port, and another host on the same port.
const TMySocketHandle kOtherPort{"127.0.0.1", 9001};
const TMySocketHandle kOtherHost{"127.0.0.2", 9000};

// A dialog that hands its reply to the reply table under index, and that records where the request
// was sent; only that address may answer.
TUdpDlg Waiting(const Bytes& alsh, std::int32_t index, TMySocketHandle to = kFar) {
  return TUdpDlg(alsh, index, TUdpDlg::Delivery::kReplyTable, std::move(to));
}

// With client mode (true), both dialogs share one serial. The reply goes to the one registered
// last (index 101, registered at 10), OfferReply returns false, and only that dialog is removed.
TEST(TransportWaitingDialogTest, ClientModeMatchesTheNewestLiveDialogAndNeverConsumes) {
  DialogReplyTable replies;
  TUDPDlgGroup group(true);
  const Bytes alsh = Serial(5, 9);
  group.Register(Waiting(alsh, 100), 0, 8000);
  group.Register(Waiting(alsh, 101), 10, 8000);
  EXPECT_FALSE(group.OfferReply(Piece(alsh, 1, 1, "r"), kFar, 20, 8000, replies));
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(replies.WaitTake(101, now), "r");
  EXPECT_EQ(replies.WaitTake(100, now), "");
  EXPECT_EQ(group.Count(), 1u);

  // The remaining one is now too old: removed, nothing delivered.
  EXPECT_FALSE(group.OfferReply(Piece(alsh, 1, 1, "late"), kFar, 8001, 8000, replies));
  EXPECT_EQ(group.Count(), 0u);
  EXPECT_EQ(replies.WaitTake(100, now), "");
}

// The dialog stays registered while half of its reply is held; the reply is delivered in piece
// order as "ab" even though piece 2 came first.
TEST(TransportWaitingDialogTest, SplitReplyIsDeliveredWhenComplete) {
  DialogReplyTable replies;
  TUDPDlgGroup group(true);
  const Bytes alsh = Serial(5, 10);
  group.Register(Waiting(alsh, 7), 0, 8000);
  group.OfferReply(Piece(alsh, 2, 2, "b"), kFar, 1, 8000, replies);
  EXPECT_EQ(group.Count(), 1u);
  group.OfferReply(Piece(alsh, 1, 2, "a"), kFar, 2, 8000, replies);
  EXPECT_EQ(group.Count(), 0u);
  EXPECT_EQ(replies.WaitTake(7, std::chrono::steady_clock::now()), "ab");
}

// Runs in both modes. Pieces from the other port, the other host and a default handle are neither
// stored nor counted, so the real sender's two pieces later join as "ab", with no "X" or "Y".
TEST(TransportWaitingDialogTest, OnlyTheAddressAndPortTheRequestWentToCanReply) {
  const auto now = std::chrono::steady_clock::now();
  for (const bool client_mode : {true, false}) {
    SCOPED_TRACE(client_mode ? "client mode" : "table mode");
    DialogReplyTable replies;
    TUDPDlgGroup group(client_mode);
    const Bytes alsh = Serial(5, 11);
    group.Register(Waiting(alsh, 8), 0, 8000);
    for (const TMySocketHandle& stranger : {kOtherPort, kOtherHost, TMySocketHandle{}}) {
      EXPECT_FALSE(group.OfferReply(Piece(alsh, 1, 2, "X"), stranger, 1, 8000, replies));
      EXPECT_FALSE(group.OfferReply(Piece(alsh, 2, 2, "Y"), stranger, 1, 8000, replies));
    }
    EXPECT_EQ(group.Count(), 1u);
    EXPECT_EQ(replies.WaitTake(8, now), "");
    EXPECT_EQ(group.OfferReply(Piece(alsh, 2, 2, "b"), kFar, 2, 8000, replies), !client_mode);
    EXPECT_EQ(group.Count(), 1u) << "half of the real reply; no stranger's piece filled the rest";
    group.OfferReply(Piece(alsh, 1, 2, "a"), kFar, 3, 8000, replies);
    EXPECT_EQ(group.Count(), 0u);
    EXPECT_EQ(replies.WaitTake(8, now), "ab");
  }
}

// In table mode, a second registration with the same serial takes the place of the first, and a
// reply with another serial is left alone. The empty reply for the registered serial is taken and
// removes the dialog, while index 3, whose dialog was replaced, receives nothing.
TEST(TransportWaitingDialogTest, TableModeConsumesAReplyForAnOccupiedSlot) {
  DialogReplyTable replies;
  TUDPDlgGroup group(false);
  group.Register(Waiting(Serial(5, 42), 3), 0, 8000);
  group.Register(Waiting(Serial(5, 42), 4), 0, 8000);  // replaces
  EXPECT_EQ(group.Count(), 1u);
  EXPECT_FALSE(group.OfferReply(Piece(Serial(5, 43), 1, 1, "x"), kFar, 0, 8000, replies));
  EXPECT_TRUE(group.OfferReply(Piece(Serial(5, 42), 1, 1, ""), kFar, 0, 8000, replies));
  EXPECT_EQ(group.Count(), 0u);
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(replies.WaitTake(3, now), "");
  // An empty reply is held as "NIL" and comes back as empty text; the slot is
  // then free again.
  replies.Deliver(9, "");
  EXPECT_EQ(replies.WaitTake(9, now), "");
}

// The worker delivers after about 50 ms. WaitTake must return as soon as the reply lands, well
// before its 10 s deadline, and a deadline of now returns empty at once when the slot is empty.
TEST(TransportReplyTableTest, WaiterWakesWhenTheReplyLands) {
  DialogReplyTable replies;
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    replies.Deliver(12, "reply");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(replies.WaitTake(12, start + std::chrono::seconds(10)), "reply");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  worker.join();
  EXPECT_EQ(replies.WaitTake(12, std::chrono::steady_clock::now()), "") << "taken means cleared";
  // kSlots is one past the last slot index, so Deliver discards this reply.
  replies.Deliver(DialogReplyTable::kSlots, "out of range");  // ignored, no crash
}

// The loop draws kLastCounter + 1 values, 0 through 9998, each with the serial Serial(1234, i);
// the next draw wraps to 0.
TEST(TransportSerialTest, CounterWrapsToZeroAfter9998) {
  DialogSerial serial(1234, 0);
  for (std::int32_t i = 0; i <= DialogSerial::kLastCounter; ++i) {
    const auto next = serial.Next();
    ASSERT_EQ(next.counter, i);
    ASSERT_EQ(next.alsh, Serial(1234, i));
  }
  EXPECT_EQ(serial.Next().counter, 0);
  EXPECT_EQ(serial.Next().counter, 1);
}

// A start outside 0..kLastCounter falls back to 0, while kLastCounter itself is kept as given.
TEST(TransportSerialTest, CounterStartsWhereTheOwnerSays) {
  EXPECT_EQ(DialogSerial(5, 4321).Next().counter, 4321);
  EXPECT_EQ(DialogSerial(5, DialogSerial::kLastCounter).Next().counter, DialogSerial::kLastCounter);
  for (const std::int32_t outside : {-1, DialogSerial::kLastCounter + 1})
    EXPECT_EQ(DialogSerial(5, outside).Next().counter, 0) << outside;
}

TEST(TransportSerialTest, TransportsStartTheirCountersApart) {
  // A fixed start would let anyone predict the next serials of a fresh
  // process; eight transports starting on one value would mean it is fixed.
  std::set<std::int32_t> starts;
  // Each transport is new, so its first NewSerial shows the counter it started from.
  for (int i = 0; i < 8; ++i) starts.insert(TXTcpUDP().NewSerial().counter);
  EXPECT_GT(starts.size(), 1u);
}

// IsOurs compares a serial's leading prefix with our own. SetPrefix changes both what Next
// produces and what IsOurs accepts, and a two-byte string is too short to be ours.
TEST(TransportSerialTest, PrefixDecidesWhatIsOurs) {
  DialogSerial serial(10, 0);
  EXPECT_TRUE(serial.IsOurs(Serial(10, 3)));
  EXPECT_FALSE(serial.IsOurs(Serial(11, 3)));
  serial.SetPrefix(10001);
  EXPECT_EQ(serial.Next().alsh.substr(0, 4), Le32(10001));
  EXPECT_TRUE(serial.IsOurs(Serial(10001, 0)));
  EXPECT_FALSE(serial.IsOurs("ab"));
}

// For each capacity, the queue is filled and one more Push is refused and counted in Dropped. Pop
// returns the oldest entry, which frees room for one more.
TEST(TransportQueueTest, FullQueueDropsAndCounts) {
  struct Case {
    std::size_t set;       // 0: left at the default
    std::size_t capacity;  // what it holds
  };
  for (const Case c : {Case{0, TDlgInfoGroup::kDefaultCapacity}, Case{3, 3}, Case{1, 1}}) {
    SCOPED_TRACE(c.set);
    TDlgInfoGroup queue;
    if (c.set != 0) queue.SetCapacity(c.set);
    EXPECT_EQ(queue.Capacity(), c.capacity);
    for (std::size_t i = 0; i < c.capacity; ++i) ASSERT_TRUE(queue.Push({std::to_string(i), {}}));
    EXPECT_FALSE(queue.Push({"one too many", {}}));
    EXPECT_EQ(queue.Dropped(), 1u);
    EXPECT_EQ(queue.Pop()->data, "0") << "oldest first";
    EXPECT_TRUE(queue.Push({"room again", {}}));
  }
  // A requested capacity of 0 is raised to 1.
  TDlgInfoGroup queue(0);
  EXPECT_EQ(queue.Capacity(), 1u) << "a queue always holds at least one entry";
}

// Workers asleep in Pop while others hold entries: every entry pushed still
// reaches a worker, however the wake-ups interleave.
TEST(TransportQueueTest, EveryEntryReachesASleepingWorkerWhileOthersAreBusy) {
  // After Pop, each worker counts the entry and then blocks until release. Entry i can therefore
  // reach only a worker still asleep in Pop, and a lost wake-up shows up as the five-second wait
  // failing.
  TDlgInfoGroup queue;
  constexpr int kWorkers = 4;
  std::mutex lock;
  std::condition_variable changed;
  int taken = 0;
  bool release = false;
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&] {
      while (queue.Pop()) {
        std::unique_lock guard(lock);
        ++taken;
        changed.notify_all();
        // Each worker holds its entry until released, so only a worker still
        // asleep can take the next one.
        changed.wait(guard, [&] { return release; });
      }
    });
  }
  // One entry at a time: the main thread waits until exactly i entries are taken before pushing
  // the next one.
  for (int i = 1; i <= kWorkers; ++i) {
    ASSERT_TRUE(queue.Push({std::to_string(i), {}}));
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return taken == i; }))
        << "entry " << i << " waited while a worker slept";
  }
  {
    std::lock_guard guard(lock);
    release = true;
  }
  // Once released, the workers loop straight back into Pop; all 50 burst entries must be taken,
  // bringing the total to kWorkers + 50.
  changed.notify_all();
  // A burst after the release is drained too.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(queue.Push({"burst", {}}));
  {
    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return taken == kWorkers + 50; }));
  }
  // Stop makes each blocked Pop return empty, which ends the worker loops so they can be joined.
  queue.Stop();
  for (auto& worker : workers) worker.join();
}

// The 20 ms sleep gives the worker time to block in Pop on the empty queue. Stop must wake it with
// an empty result, and pushes are refused until Restart.
TEST(TransportQueueTest, StopWakesWaitingWorkers) {
  TDlgInfoGroup queue;
  std::thread worker([&] { EXPECT_FALSE(queue.Pop()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Stop();
  worker.join();
  EXPECT_FALSE(queue.Push({"after stop", {}}));
  queue.Restart();
  EXPECT_TRUE(queue.Push({"after restart", {}}));
}

}  // namespace
}  // namespace corvane::net
