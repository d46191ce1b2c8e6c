// corvane-wire run as a process: what a person debugging the protocol sees.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/datagram_header.h"
#include "net/string_ciphers.h"

// Declared so posix_spawn can hand the child the test's own environment.
extern char** environ;

namespace corvane::net {
namespace {

using namespace std::string_literals;

// exit_code stays -1 if the pipes or the spawn fail, or if the child does not exit normally.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the tool with `args`, feeding `input` on stdin; collects stdout and stderr.
ToolRun Wire(const std::vector<std::string>& args, const std::string& input = "") {
  // For each pipe, index 0 is the read end and index 1 is the write end.
  std::array<int, 2> in{}, out{}, err{};
  if (pipe(in.data()) != 0 || pipe(out.data()) != 0 || pipe(err.data()) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in order, so the dup2 calls must come before the closes; the closes leave the
  // child holding only fds 0, 1 and 2, so stdin can reach EOF and the parent sees EOF on stdout
  // and stderr.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  // The CORVANE_WIRE_BINARY macro gives both the executable path and argv[0].
  std::vector<std::string> argv_text = {CORVANE_WIRE_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of argv_text, so argv_text must outlive the posix_spawn call.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, CORVANE_WIRE_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copies of the child's ends; if out[1] or err[1] stayed open, the reads
  // below would never see EOF and the loop would end only on the poll timeout.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ToolRun run;
  if (spawned != 0) {
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    return run;
  }
  // Feed and drain together so neither side blocks on a full pipe.
  std::size_t written = 0;
  int in_fd = in[1];
  // With no input, stdin is closed at once so the child sees EOF; poll ignores the negative fd.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  std::array<pollfd, 3> fds = {pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0},
                               pollfd{in_fd, POLLOUT, 0}};
  // Runs until both stdout and stderr are finished, even if stdin is still open.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // Ten seconds with no event, or a poll error, abandons the loop; the fds still open are closed
    // after it.
    if (poll(fds.data(), fds.size(), 10'000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts as readable so that a closed pipe gets read, returns 0 and is retired.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // EOF and read errors both end the stream; an fd of -1 makes poll skip the entry.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
    // Writes whatever the pipe accepts and resumes at `written` on the next pass; POLLERR lets a
    // write to a reader that has gone away fail and close stdin.
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
      const ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  for (const auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  // Blocks until the child ends; a child killed by a signal yields -1.
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Every byte value from 0 to 255, NUL included, must pass through the tool unchanged, and the
// tool's output must equal the library's encoding with the same key.
TEST(WireToolTest, DatagramCipherRoundTripIsBinarySafe) {
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  const ToolRun encoded = Wire({"dg-encode"}, text);
  ASSERT_EQ(encoded.exit_code, 0) << encoded.err;
  EXPECT_EQ(encoded.out, DatagramEncode(text, DatagramKey()));
  const ToolRun decoded = Wire({"dg-decode"}, encoded.out);
  EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
  EXPECT_EQ(decoded.out, text);
}

TEST(WireToolTest, TamperedDatagramPrintsNothingAndIsRefused) {
  std::string encoded = DatagramEncode("0ALSHALSH0", DatagramKey());
  // Flips one bit of byte 50; dg-decode must print nothing and exit 1, and dump must refuse the
  // same datagram behind the "9" marker.
  encoded[50] = static_cast<char>(encoded[50] ^ 0x20);
  const ToolRun decoded = Wire({"dg-decode"}, encoded);
  EXPECT_EQ(decoded.exit_code, 1);
  EXPECT_EQ(decoded.out, "");
  EXPECT_EQ(Wire({"dump"}, "9" + encoded).exit_code, 1);
}

TEST(WireToolTest, BuildGivesTheRecordBytes) {
  // Arguments are the code, then tag=value pairs; a ":raw4" suffix becomes AddRaw4, "@hex:" gives
  // raw bytes, and UTF-8 text is stored as GBK.
  const ToolRun built = Wire({"build", "1", "51=10001", "52=密码", "121:raw4=7", "197=@hex:00ff"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  const Bytes expected = RecordBuilder(1)
                             .Add(51, "10001")
                             .Add(52, "\xC3\xDC\xC2\xEB")  // GBK
                             .AddRaw4(121, 7)
                             .Add(197, "\x00\xFF"s)
                             .Take();
  EXPECT_EQ(built.out, expected);
}

TEST(WireToolTest, DumpShowsEveryFieldOfARecord) {
  // "53=" yields a field of length 0.
  const ToolRun built = Wire({"build", "20", "51=10001", "52=密码", "53="});
  const ToolRun dumped = Wire({"dump"}, built.out);
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  EXPECT_NE(dumped.out.find("code 20"), std::string::npos) << dumped.out;
  // Each field line gives its index, tag, byte length, the text shown as UTF-8, then the raw bytes
  // in hex.
  EXPECT_NE(dumped.out.find("#1 tag 51  len 5  \"10001\"  3130303031"), std::string::npos)
      << dumped.out;
  EXPECT_NE(dumped.out.find("#2 tag 52  len 4  \"密码\"  c3dcc2eb"), std::string::npos)
      << dumped.out;
  EXPECT_NE(dumped.out.find("#3 tag 53  len 0  \"\""), std::string::npos) << dumped.out;
}

TEST(WireToolTest, DumpReadsDatagramHeadersPlainAndEnciphered) {
  // Two 4-byte integers, which dump reports as the serial prefix 10001 and counter 17.
  const Bytes alsh = IntToBytes4(10001) + IntToBytes4(17);
  const Bytes plain = FrameDialogMessage(alsh, "", RecordBuilder(3).Add(55, "10").Take());
  // The same dialog is dumped plain and enciphered; a leading '9' marks the enciphered form.
  for (const Bytes& datagram : {plain, Bytes("9").append(DatagramEncode(plain, DatagramKey()))}) {
    const ToolRun dumped = Wire({"dump"}, datagram);
    ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find(datagram[0] == '9' ? "enciphered" : "plain dialog"),
              std::string::npos)
        << dumped.out;
    EXPECT_NE(dumped.out.find("serial: prefix 10001, counter 17"), std::string::npos)
        << dumped.out;
    EXPECT_NE(dumped.out.find("code 3"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("tag 55  len 2  \"10\""), std::string::npos) << dumped.out;
  }
}

TEST(WireToolTest, HexCipherRoundTripThroughTheTool) {
  const ToolRun enciphered = Wire({"hex-encipher", "Rudwomp", "密码abc"});
  ASSERT_EQ(enciphered.exit_code, 0) << enciphered.err;
  ASSERT_FALSE(enciphered.out.empty());
  // Drops the newline the tool prints after the hex.
  const std::string hex = enciphered.out.substr(0, enciphered.out.size() - 1);
  // The library returns GBK bytes, while the tool prints UTF-8.
  EXPECT_EQ(HexDecipher(hex, "Rudwomp"), "\xC3\xDC\xC2\xEB" "abc");
  const ToolRun deciphered = Wire({"hex-decipher", "Rudwomp", hex});
  EXPECT_EQ(deciphered.exit_code, 0) << deciphered.err;
  EXPECT_EQ(deciphered.out, "密码abc\n");
}

TEST(WireToolTest, BadInputAndUsageExitWithTwoAndSayWhy) {
  // Usage and parse errors must exit with 2 and explain on stderr, unlike refused data, which
  // exits with 1.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"no-such-command"},
      {"hex-decipher", "K", "1G"},
      {"hex-decipher", "K", "103"},
      {"hex-encipher", "K"},
      {"build"},
      {"build", "x"},
      {"build", "1", "51"},
      {"build", "1", "tag=1"},
      {"build", "1", "51=@hex:0"},
      {"build", "1", "51:raw4=99999999999"},
      {"dump", "/nonexistent/file"},
      {"dump", "--datagram"},
  };
  for (const auto& args : cases) {
    // Only {"dump", "--datagram"} gets stdin bytes; every other case gets empty input.
    const ToolRun run = Wire(args, args.size() == 2 && args[1] == "--datagram" ? "\x01\0\0\0"s : "");
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(run.exit_code, 2) << shown;
    EXPECT_FALSE(run.err.empty()) << shown;
  }
}

}  // namespace
}  // namespace corvane::net
