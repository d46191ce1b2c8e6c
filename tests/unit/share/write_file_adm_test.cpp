/*
 * Tests for TWriteFileAdm, which owns the temporary files of downloads. Register creates the
 * folders and an empty file, cuts a longer file down to the given size and claims the disk space.
 * QueueWrite queues a block for a path and offset, and a background writer thread applies the
 * queue in order; Flush applies everything queued, Close applies one path's writes and then
 * forgets that path, and the destructor applies what remains. Paths match without regard to letter
 * case. A write to a path that is not registered calls the beep hook and is dropped. A write
 * beyond the end first fills the gap with repeated copies of its own block.
 */
#include "share/write_file_adm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support_temp_dir.h"

namespace corvane::share {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

std::span<const char> Bytes(const std::string& text) { return {text.data(), text.size()}; }

class WriteFileAdmTest : public ::testing::Test {
 protected:
  TWriteFileAdm::Hooks CountingHooks() {
    // The first hook counts beeps; the second is left empty.
    return {[this] { ++beeps_; }, {}};
  }
  TempDir dir_;
  // Atomic because the beep hook may run on the writer thread.
  std::atomic<int> beeps_{0};
};

TEST_F(WriteFileAdmTest, RegisterCreatesFolderAndEmptyFileAndWritesLandAtTheirOffsets) {
  TWriteFileAdm writer;
  const auto path = dir_ / "TempDown/sub/song.mp3.pnd";
  ASSERT_TRUE(writer.Register(path, 3000));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // 1024 + 1024 + 952 = 3000, exactly the registered size.
  const std::string a(1024, 'a'), b(1024, 'b'), c(952, 'c');
  writer.QueueWrite(path, Bytes(a), 0);
  writer.QueueWrite(path, Bytes(b), 1024);
  writer.QueueWrite(path, Bytes(c), 2048);
  writer.Close(path);
  EXPECT_FALSE(writer.IsRegistered(path));
  EXPECT_EQ(ReadFileBytes(path), a + b + c);
}

TEST_F(WriteFileAdmTest, TheWriterThreadAppliesTheQueueWithoutAClose) {
  TWriteFileAdm writer;
  const auto path = dir_ / "f.pnd";
  ASSERT_TRUE(writer.Register(path, 10));
  writer.QueueWrite(path, Bytes("0123456789"), 0);
  // Neither Close nor Flush is called, so the loop polls for up to 5 s while the writer thread
  // applies the write; the path stays registered afterwards.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ReadFileBytes(path) != "0123456789" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ReadFileBytes(path), "0123456789");
  EXPECT_TRUE(writer.IsRegistered(path));
}

TEST_F(WriteFileAdmTest, ALongerFileIsCutToTheSizeAndAnExistingPrefixIsKept) {
  const auto path = dir_ / "old.pnd";
  WriteFileBytes(path, "ABCDEFGHIJ");
  TWriteFileAdm writer;
  ASSERT_TRUE(writer.Register(path, 4));
  // The 10-byte file is cut to the 4 bytes registered.
  EXPECT_EQ(ReadFileBytes(path), "ABCD");
  const auto shorter = dir_ / "short.pnd";
  WriteFileBytes(shorter, "xy");
  ASSERT_TRUE(writer.Register(shorter, 100));
  // A 2-byte file is not grown to 100 at registration; its bytes are kept.
  EXPECT_EQ(ReadFileBytes(shorter), "xy");
}

// The disk space is taken at registration, so a full disk refuses the file
// there and never fails a block's write later; the length stays as it was.
TEST_F(WriteFileAdmTest, AFileTheDiskHasNoRoomForIsRefusedAndKeepsItsBytes) {
  TWriteFileAdm writer;
  const auto path = dir_ / "huge.pnd";
  WriteFileBytes(path, "partial");
  // 2^60 bytes cannot be claimed, so Register fails and the file keeps its 7 bytes.
  EXPECT_FALSE(writer.Register(path, std::uint64_t{1} << 60));
  EXPECT_FALSE(writer.IsRegistered(path));
  EXPECT_EQ(ReadFileBytes(path), "partial");
  ASSERT_TRUE(writer.Register(path, 1 << 20));
  // 1 MiB is claimed, yet the length stays 7 bytes, so claiming space does not extend the file.
  EXPECT_EQ(std::filesystem::file_size(path), 7u);
}

TEST_F(WriteFileAdmTest, ASecondRegisterNeitherReopensNorCutsAgain) {
  TWriteFileAdm writer;
  const auto path = dir_ / "x.pnd";
  ASSERT_TRUE(writer.Register(path, 8));
  writer.QueueWrite(path, Bytes("12345678"), 0);
  // Flush puts the 8 bytes on disk before the second Register.
  writer.Flush();
  // Registered already: the smaller size is not applied, the open file stays.
  ASSERT_TRUE(writer.Register(dir_ / "X.PND", 2));
  EXPECT_EQ(ReadFileBytes(path), "12345678");
}

TEST_F(WriteFileAdmTest, PathsMatchWithoutRegardToLetterCase) {
  TWriteFileAdm writer(CountingHooks());
  const auto path = dir_ / "Song.MP3.pnd";
  ASSERT_TRUE(writer.Register(path, 4));
  writer.QueueWrite(dir_ / "song.mp3.PND", Bytes("abcd"), 0);
  writer.Close(dir_ / "SONG.mp3.pnd");
  EXPECT_EQ(ReadFileBytes(path), "abcd");
  // No beep shows that both differently cased paths matched the registered one.
  EXPECT_EQ(beeps_, 0);
}

// The gap up to a block written beyond the end is filled with whole copies of
// that block, then a leading part of it.
TEST_F(WriteFileAdmTest, AGapIsFilledWithCopiesOfTheSameBlock) {
  struct Case {
    std::string existing;
    std::string block;
    std::uint64_t offset;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "abc", 7, "abcabca" "abc"},
      {"XY", "abc", 7, "XY" "abcab" "abc"},
      {"XY", "abc", 2, "XY" "abc"},
      {"XYZW", "ab", 1, "X" "ab" "W"},
      {"", "q", 0, "q"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto path = dir_ / ("gap" + std::to_string(n++));
    WriteFileBytes(path, c.existing);
    TWriteFileAdm writer;
    ASSERT_TRUE(writer.Register(path, 100));
    writer.QueueWrite(path, Bytes(c.block), c.offset);
    writer.Close(path);
    EXPECT_EQ(ReadFileBytes(path), c.expected) << "case " << n - 1;
  }
}

TEST_F(WriteFileAdmTest, ALargeGapIsFilledWholeAndInPattern) {
  TWriteFileAdm writer;
  const auto path = dir_ / "big.pnd";
  // size is 5 MiB + 1000 = 5243880 bytes, and the 1000-byte block goes at 5242880.
  const std::uint64_t size = 5 * 1024 * 1024 + 1000;
  ASSERT_TRUE(writer.Register(path, size));
  std::string last(1000, '\0');
  for (std::size_t i = 0; i < last.size(); ++i) last[i] = static_cast<char>(i % 251);
  writer.QueueWrite(path, Bytes(last), size - last.size());
  writer.Close(path);
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), size);
  // The 5242880-byte gap starts at 0, so it holds 5242 whole copies and then the first 880 bytes,
  // and byte at equals last[at % 1000]; every 4093rd byte is sampled.
  const std::uint64_t gap = size - last.size();
  for (std::uint64_t at = 0; at < gap; at += 4093) ASSERT_EQ(bytes[at], last[at % last.size()]) << at;
  EXPECT_EQ(bytes.substr(gap), last);
}

TEST_F(WriteFileAdmTest, WritesOfOnePathApplyInQueueOrder) {
  TWriteFileAdm writer;
  const auto path = dir_ / "order.pnd";
  ASSERT_TRUE(writer.Register(path, 4));
  // Twenty-six writes hit offset 0 in turn; only the last, "zzzz", may remain.
  for (char c = 'a'; c <= 'z'; ++c) writer.QueueWrite(path, Bytes(std::string(4, c)), 0);
  writer.Close(path);
  EXPECT_EQ(ReadFileBytes(path), "zzzz");
}

TEST_F(WriteFileAdmTest, AnUnregisteredPathBeepsAndIsDropped) {
  TWriteFileAdm writer(CountingHooks());
  const auto path = dir_ / "nobody.pnd";
  writer.QueueWrite(path, Bytes("abc"), 0);
  // Flush makes the writer handle the dropped write, so the single beep is counted before the
  // check.
  writer.Flush();
  EXPECT_EQ(beeps_, 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Closing a path that is not registered does nothing.
  writer.Close(path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WriteFileAdmTest, CloseAppliesOnlyItsOwnPathAndOthersStayQueuedInOrder) {
  TWriteFileAdm writer(CountingHooks());
  const auto one = dir_ / "one.pnd";
  const auto two = dir_ / "two.pnd";
  ASSERT_TRUE(writer.Register(one, 4));
  ASSERT_TRUE(writer.Register(two, 4));
  // The writes to two come before and after the one to one; closing one must leave both of two's
  // writes queued, so "2222", the later one, ends up on disk.
  writer.QueueWrite(two, Bytes("1111"), 0);
  writer.QueueWrite(one, Bytes("aaaa"), 0);
  writer.QueueWrite(two, Bytes("2222"), 0);
  writer.Close(one);
  EXPECT_EQ(ReadFileBytes(one), "aaaa");
  writer.Close(two);
  EXPECT_EQ(ReadFileBytes(two), "2222");
  // After a close the path is unknown: later writes beep.
  writer.QueueWrite(one, Bytes("bbbb"), 0);
  writer.Flush();
  EXPECT_EQ(ReadFileBytes(one), "aaaa");
  EXPECT_EQ(beeps_, 1);
}

TEST_F(WriteFileAdmTest, AFileThatCannotBeCreatedIsNotRegisteredAndItsWritesAreDropped) {
  TWriteFileAdm writer(CountingHooks());
  // A plain file named "plain" stands where the folder would have to be created, so Register
  // cannot make inside.pnd.
  WriteFileBytes(dir_ / "plain", "a file, not a folder");
  const auto path = dir_ / "plain/inside.pnd";
  EXPECT_FALSE(writer.Register(path, 10));
  EXPECT_FALSE(writer.IsRegistered(path));
  writer.QueueWrite(path, Bytes("abc"), 0);
  writer.Flush();
  EXPECT_EQ(beeps_, 1);
}

TEST_F(WriteFileAdmTest, TheDestructorAppliesWhatIsStillQueued) {
  const auto path = dir_ / "late.pnd";
  {
    TWriteFileAdm writer;
    ASSERT_TRUE(writer.Register(path, 6));
    // The writer goes out of scope right after queueing, so only the destructor can apply the
    // write.
    writer.QueueWrite(path, Bytes("late!!"), 0);
  }
  EXPECT_EQ(ReadFileBytes(path), "late!!");
}

TEST_F(WriteFileAdmTest, ManyThreadsQueueingBlocksOfOneFileGiveTheWholeFile) {
  TWriteFileAdm writer(CountingHooks());
  const auto path = dir_ / "many.pnd";
  constexpr int kBlocks = 2000;
  constexpr int kThreads = 4;
  // 2000 blocks × 1024 = 2048000 bytes; thread t writes blocks t, t + 4, t + 8 and so on, so the
  // queued offsets interleave across threads.
  ASSERT_TRUE(writer.Register(path, kBlocks * 1024));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&writer, &path, t] {
      for (int block = t; block < kBlocks; block += kThreads) {
        // Each block is filled with 'A' + block % 26, so a block landing at the wrong offset shows
        // up as a wrong letter.
        const std::string bytes(1024, static_cast<char>('A' + block % 26));
        writer.QueueWrite(path, {bytes.data(), bytes.size()}, static_cast<std::uint64_t>(block) * 1024);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  writer.Close(path);
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), kBlocks * 1024u);
  for (int block = 0; block < kBlocks; ++block) {
    ASSERT_EQ(bytes.substr(static_cast<std::size_t>(block) * 1024, 1024),
              std::string(1024, static_cast<char>('A' + block % 26)))
        << block;
  }
  // No beep means every queued block found its registered path.
  EXPECT_EQ(beeps_, 0);
}

}  // namespace
}  // namespace corvane::share
