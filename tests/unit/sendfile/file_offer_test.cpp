// Offering a file to a friend: who can be offered a file, what the offer
// carries, how the receiver reads it and where an accepted file is saved.
#include "sendfile/file_offer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "net/command_record.h"
#include "net/wire_text.h"
#include "share/file_id.h"
#include "support_temp_dir.h"

namespace corvane::sendfile {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

TEST(FileOfferTest, OnlyOnlineFriendsOnTheLanOrReachableStraightCanBeOffered) {
  struct Case {
    int status;
    bool same_lan;
    int direct;
    OfferTarget expected;
  };
  // Status 0 gives kOffline even with SameLan and Direct set. Any other status gives kReachable
  // when the friend is on the same LAN or Direct is nonzero, and kNotDirect when neither holds.
  const Case cases[] = {
      {0, true, 1, OfferTarget::kOffline},    {1, false, 0, OfferTarget::kNotDirect},
      {3, false, 0, OfferTarget::kNotDirect}, {1, true, 0, OfferTarget::kReachable},
      {2, false, 1, OfferTarget::kReachable}, {4, true, 1, OfferTarget::kReachable},
  };
  for (const Case& c : cases) {
    contacts::TAUser user("10001", "beta");
    user.Status = c.status;
    user.SameLan = c.same_lan;
    user.Direct = c.direct;
    // The three streamed fields identify which case failed.
    EXPECT_EQ(CheckOfferTarget(user), c.expected) << c.status << c.same_lan << c.direct;
  }
}

TEST(FileOfferTest, TheOfferCarriesSenderPathFileIdAndSizeInThatOrder) {
  TempDir dir;
  WriteFileBytes(dir / "Song.MP3", std::string(4173, 'x'));
  const OfferFileRead read = ReadOfferedFile(dir / "Song.MP3");
  ASSERT_EQ(read.problem, OfferFileProblem::kNone);
  // The FileID is the lowercased file name, byte 0x03, then the decimal size. "Song.MP3" with 4173
  // bytes gives "song.mp3", 0x03, "4173", while name keeps the original case.
  EXPECT_EQ(read.file.file_id, std::string("song.mp3\x03") + "4173");
  EXPECT_EQ(read.file.name, "Song.MP3");

  const net::Bytes record = BuildFileOffer("10000", read.file);
  // The first four bytes carry the command code, and the fields follow from offset 4.
  EXPECT_EQ(net::BytesToInt4(record), kFileOfferCode);
  net::FieldList fields;
  net::SplitFields(std::string_view(record).substr(4), fields);
  std::vector<std::int32_t> tags;
  for (const auto& field : fields) tags.push_back(net::BytesToInt4(field));  // each body: tag, value
  // The sender account (51), the sender's path (168), the FileID (142) and the size (169) must
  // appear in exactly this order.
  EXPECT_EQ(tags, (std::vector<std::int32_t>{51, 168, 142, 169}));
  EXPECT_EQ(net::FindFieldText(fields, 51), "10000");
  EXPECT_EQ(net::FindFieldText(fields, 168), (dir / "Song.MP3").string());
  EXPECT_EQ(net::FindFieldText(fields, 169), "4173");
  EXPECT_FALSE(net::TSocketTransmitParams({}, record).Has(79)) << "79 would make it a ban notice";
}

TEST(FileOfferTest, FilesOfTwoGibibytesOrMoreAreNotOffered) {
  TempDir dir;
  struct Case {
    std::uint64_t size;
    OfferFileProblem expected;
  };
  // The limit is inclusive: exactly kLargestOfferedSize is accepted, and one byte more is refused.
  const Case cases[] = {{kLargestOfferedSize, OfferFileProblem::kNone},
                        {kLargestOfferedSize + 1, OfferFileProblem::kTooLarge},
                        {5'000'000'000ULL, OfferFileProblem::kTooLarge}};
  for (const Case& c : cases) {
    const auto path = dir / ("big" + std::to_string(c.size));
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);  // sparse: no disk used
    ASSERT_GE(fd, 0);
    // ftruncate gives the file its length without writing data, so the multi-gigabyte cases stay
    // cheap.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
    ::close(fd);
    EXPECT_EQ(ReadOfferedFile(path).problem, c.expected) << c.size;
  }
  EXPECT_EQ(ReadOfferedFile(dir / "missing").problem, OfferFileProblem::kUnreadable);
  // Both a missing path and a directory are reported as kUnreadable rather than failing in another
  // way.
  EXPECT_EQ(ReadOfferedFile(dir.path()).problem, OfferFileProblem::kUnreadable);
}

TEST(FileOfferTest, TheOfferTableEntryNamesTheFriendAndItsAddresses) {
  contacts::TAUser user("10001", "beta");
  user.Ip = "203.0.113.5";
  user.LocalIp = "192.168.1.20";
  const OfferedFile file{"/music/a.mp3", "a.mp3", 5000, share::MakeFileID("a.mp3", 5000)};
  const share::OfferedPaths::Offer offer = OfferFor(user, file);
  EXPECT_EQ(offer.account, 10001);
  // The public Ip comes first in hosts, then LocalIp.
  EXPECT_EQ(offer.hosts, (std::vector<std::string>{"203.0.113.5", "192.168.1.20"}));
  EXPECT_EQ(offer.path, "/music/a.mp3");
  EXPECT_EQ(offer.file_id, file.file_id);
  EXPECT_EQ(offer.lifetime_ms, share::OfferedPaths::kLifetimeMs);
}

TEST(FileOfferTest, TheReceiverTakesOnlyOffersThatHangTogether) {
  const std::string id = std::string("a.mp3\x03") + "5000";
  struct Case {
    const char* name;
    net::FileOffer offer;
    bool taken;
  };
  // An offer is taken only when all of these hold: the account is nonempty decimal digits, the
  // FileID ends in 0x03 and a size equal to the size field, the size is not negative and is below
  // 2 GiB (2147483648 is refused even when consistent), and the path is nonempty and does not end
  // in a slash.
  const Case cases[] = {
      {"good", {"10000", "/music/a.mp3", id, 5000, {}}, true},
      {"account not a number", {"10000x", "/music/a.mp3", id, 5000, {}}, false},
      {"no account", {"", "/music/a.mp3", id, 5000, {}}, false},
      {"size differs from the FileID", {"10000", "/music/a.mp3", id, 4999, {}}, false},
      {"FileID without size", {"10000", "/music/a.mp3", "a.mp3", 5000, {}}, false},
      {"negative size", {"10000", "/music/a.mp3", std::string("a.mp3\x03") + "-1", -1, {}}, false},
      {"2 GiB", {"10000", "/music/a.mp3", std::string("a.mp3\x03") + "2147483648", 2147483648LL, {}}, false},
      {"no path", {"10000", "", id, 5000, {}}, false},
      {"a folder for a path", {"10000", "/music/", id, 5000, {}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadReceivedOffer(c.offer).has_value(), c.taken) << c.name;

  // Texts arrive in the wire encoding and are read back to UTF-8.
  const net::FileOffer chinese{"10000", net::ToWireText("/音乐/歌.mp3"), net::ToWireText(share::MakeFileID("歌.mp3", 9)),
                               9, {}};
  const auto read = ReadReceivedOffer(chinese);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sender_path, "/音乐/歌.mp3");
  EXPECT_EQ(read->file_id, share::MakeFileID("歌.mp3", 9));
  // The size is read back as an unsigned value.
  EXPECT_EQ(read->size, 9u);
}

TEST(FileOfferTest, AnOfferCountsOnlyFromAFriendAtItsAddressOrThroughTheServer) {
  contacts::TAllGroups groups;
  groups.SetLoginCompleted(true);
  // beta's recorded Ip and Port are the only direct source that OfferFromFriend accepts for
  // account 10001.
  contacts::TAUser& beta = groups.MyFriends().AddUser("10001", "beta");
  beta.Ip = "10.0.0.7";
  beta.Port = 9000;
  beta.NatType = 0;
  net::ServerEndpoints servers("127.0.0.1:6600");
  struct Case {
    const char* name;
    std::string account;
    net::TMySocketHandle from;
    bool believed;
  };
  // An empty source means the offer came inside a heartbeat reply, and it is believed for a
  // friend. A server source is believed even on port 6601, so it is matched beyond the single
  // endpoint given above. A stranger is refused whichever way the offer arrives.
  const Case cases[] = {
      {"the friend at its address", "10001", {"10.0.0.7", 9000}, true},
      {"the friend's number from elsewhere", "10001", {"10.0.0.66", 9000}, false},
      {"inside a heartbeat reply", "10001", {"", 0}, true},
      {"pushed by the server", "10001", {"127.0.0.1", 6601}, true},
      {"a stranger", "10009", {"10.0.0.9", 9000}, false},
      {"a stranger through the server", "10009", {"127.0.0.1", 6600}, false},
  };
  for (const Case& c : cases) {
    const net::FileOffer offer{c.account, "/music/a.mp3", "a.mp3\x03" "5000", 5000, c.from};
    EXPECT_EQ(OfferFromFriend(offer, groups, servers), c.believed) << c.name;
  }
}

TEST(FileOfferTest, AFileSavedUnderAnotherExtensionKeepsTheOfferedOne) {
  struct Case {
    const char* chosen;
    const char* offered;
    const char* saved;
  };
  // The offered extension is appended, in its original case, only when the chosen path lacks it.
  // The comparison ignores case, so "b.mp3" satisfies "a.MP3". A dot in a folder name is not an
  // extension, and an offered name with no extension leaves the chosen path unchanged.
  const Case cases[] = {
      {"/home/u/b", "a.MP3", "/home/u/b.MP3"},
      {"/home/u/b.mp3", "a.MP3", "/home/u/b.mp3"},
      {"/home/u/b.txt", "a.MP3", "/home/u/b.txt.MP3"},
      {"/home/u.d/b", "a.mp3", "/home/u.d/b.mp3"},
      {"/home/u/b", "readme", "/home/u/b"},
      {"/home/u/b.txt", "readme", "/home/u/b.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(SavePathFor(c.chosen, c.offered), c.saved) << c.chosen;
  // The file name is taken after the last backslash or slash, so both Windows and POSIX sender
  // paths work.
  EXPECT_EQ(OfferedFileName("C:\\music\\a.MP3"), "a.MP3");
  EXPECT_EQ(OfferedFileName("/music/a.MP3"), "a.MP3");
}

TEST(FileOfferTest, TheQuestionNamesTheFriendTheFileAndItsSizeInKilobytes) {
  // The size is shown in units of 1024 bytes with two decimals: 4173 / 1024 = 4.075…, shown as
  // 4.08. The file name is the last component of the path.
  EXPECT_EQ(OfferQuestion("beta", "10001", "/music/Song.MP3", 4173),
            "您的好友\"beta(10001)\"发送文件 \"Song.MP3\"(大小:4.08KB) 给您，是否接受？");
  // 5,000,000 / 1024 = 4882.8125, shown as "4,882.81" with a thousands separator.
  EXPECT_NE(OfferQuestion("b", "1", "/x", 5'000'000).find("(大小:4,882.81KB)"), std::string::npos);
}

}  // namespace
}  // namespace corvane::sendfile
