// corvane-cli serve --dir and get as processes on loopback: a download killed
// with SIGKILL half-way resumes from its list on the next run and ends
// byte-identical.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <thread>

#include "cli_child.h"
#include "support_temp_dir.h"


namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(CliTransfer, AKilledDownloadResumesAndEndsByteIdentical) {
  TempDir dir;
  std::mt19937 random(11);
  // 3 MiB plus 999 bytes of seeded random data, so the last piece is short and the check is byte
  // for byte.
  std::string content(3 * 1024 * 1024 + 999, '\0');
  for (char& byte : content) byte = static_cast<char>(random());
  WriteFileBytes(dir / "shared" / "Long Song.bin", content);

  // The bandwidth limit slows serve down enough that the first get can be killed part-way through.
  CliChild server({"--home", (dir / "h1").string(), "--account", "77", "serve", "--dir",
                   (dir / "shared").string(), "--bandwidth", "100000"},
                  dir / "serve.log");
  std::vector<std::string> port;
  ASSERT_TRUE(server.WaitFor(std::regex("serving on UDP port ([0-9]+)"), 10s, &port))
      << server.Output();
  // The source form is account@host:port; port[1] is the regex's captured port number.
  const std::string source = "77@127.0.0.1:" + port[1];
  const std::string destination = (dir / "got" / "Long Song.bin").string();
  // Both runs use the same arguments and the same home h2, so the second run finds the list the
  // first one left.
  const std::vector<std::string> get = {
      "--home", (dir / "h2").string(), "get",      "Long Song.bin", std::to_string(content.size()),
      "--dest", destination,           "--source", source};
  {
    CliChild first(get, dir / "get1.log");
    // The regex matches a progress figure from 20.00% to 99.99%, so the kill comes after real
    // progress.
    ASSERT_TRUE(first.WaitFor(std::regex("([2-9][0-9])\\.[0-9][0-9]%"), 60s)) << first.Output();
    first.Kill(SIGKILL);
    EXPECT_EQ(first.Wait(5s), -1);
  }
  // The destination appears only once a download is complete.
  EXPECT_FALSE(std::filesystem::exists(destination));
  const std::string list = ReadFileBytes(dir / "h2" / "work" / "Downhis.ini");
  EXPECT_NE(list.find("File_0FRecvSizeCount="), std::string::npos) << list.substr(0, 300);
  // The trailing \r rules out a received count of exactly zero, so the list recorded real
  // progress.
  EXPECT_EQ(list.find("File_0FRecvSizeCount=0\r"), std::string::npos);

  CliChild second(get, dir / "get2.log");
  EXPECT_EQ(second.Wait(90s), 0) << second.Output();
  EXPECT_NE(second.Output().find("complete and verified"), std::string::npos);
  // The second run started where the first stopped, not from nothing.
  EXPECT_FALSE(std::regex_search(second.Output(), std::regex("^\\r?00\\.[0-9][0-9]%")));
  const std::string arrived = ReadFileBytes(destination);
  ASSERT_EQ(arrived.size(), content.size());
  EXPECT_TRUE(arrived == content);

  // Usage errors and a file nobody has.
  CliChild bad_size({"--home", (dir / "h3").string(), "get", "x.bin", "12x", "--source", source},
                    dir / "bad.log");
  // A size that is not a number is a usage error, exit code 2.
  EXPECT_EQ(bad_size.Wait(10s), 2);
  CliChild bad_source(
      {"--home", (dir / "h3").string(), "get", "x.bin", "12", "--source", "77@nowhere"},
      dir / "bad2.log");
  // A source without a port part is also a usage error.
  EXPECT_EQ(bad_source.Wait(10s), 2);
  // A SIGTERM is expected to end serve with exit code 0.
  server.Kill(SIGTERM);
  EXPECT_EQ(server.Wait(10s), 0);
}

}  // namespace
}  // namespace corvane::testing
