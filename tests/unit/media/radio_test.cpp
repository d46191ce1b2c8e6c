// Radio addresses: the "ppp://" segment map and the address it gives, and
// radio mode on the real engine against a stream served over HTTP on
// loopback (Python's http.server): the station in the title, no advance at the
// end, stations stepped by the radio page, "mms://" handed to the desktop, a
// failing stream reported with the strip's status, and play lists (.pls,
// .m3u) that point at streams, skipping an entry that cannot be reached.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "media/radio_address.h"
#include "net/cipher_keys.h"
#include "player_rig.h"

namespace corvane::media {
namespace {

TEST(RadioAddressTest, SegmentsDecodeGroupByGroup) {
  const int m = net::RadioAddressMultiplier();
  const int o = net::RadioAddressOffset();
  const std::string encoded = EncodeRadioSegment("live.rm", m, o);
  ASSERT_EQ(encoded.size(), 28u);
  EXPECT_EQ(DecodeRadioSegment(encoded, m, o), "live.rm");
  struct Case {
    std::string segment, decoded;
  };
  const Case cases[] = {
      {"123", ""},                                            // three characters or fewer
      {EncodeRadioSegment("a", m, o), "a"},                   // exactly one group
      {EncodeRadioSegment("ab", m, o) + "12", "ab"},          // trailing incomplete group
      {EncodeRadioSegment("a", m, o) + "x9y9", "a"},          // no digits
      {EncodeRadioSegment("a", m, o) + "0001", "a"},          // below the offset
      {"9999" + EncodeRadioSegment("z", m, o), "z"},          // maps to no character
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeRadioSegment(c.segment, m, o), c.decoded) << c.segment;
}

TEST(RadioAddressTest, PppAddressesBecomeRtspAndOthersStay) {
  const std::string segment =
      EncodeRadioSegment("fm97.rm", net::RadioAddressMultiplier(), net::RadioAddressOffset());
  EXPECT_EQ(RadioAddressFromPpp("PPP://radio.example:554/live/" + segment), "rtsp://radio.example:554/live/fm97.rm");
  EXPECT_EQ(RadioAddressFromPpp("ppp://host/12"), "rtsp://host/");
  EXPECT_EQ(RadioAddressFromPpp("http://host/a.mp3"), "http://host/a.mp3");
  EXPECT_EQ(RadioAddressFromPpp("ppp://nohost"), "ppp://nohost");
  EXPECT_EQ(StationNameOf("http://host/live/News.Radio.mp3"), "News.Radio");
}

// Python's web server on a free loopback port, serving `folder`.
class HttpFolder {
 public:
  explicit HttpFolder(const std::filesystem::path& folder) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    close(probe);
    pid_ = testing::SpawnTiedChild({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1",
                                    "--directory", folder.string(), std::to_string(port_)},
                                   testing::ChildStreams::ToLog((folder / "http.log").string()));
  }
  ~HttpFolder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }
  // Until the server answers.
  bool Ready() const {
    for (int i = 0; i < 200; ++i) {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(s);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

class RadioModeTest : public ::testing::Test, public testing::PlayerRig {
 protected:
  bool Until(const std::function<bool()>& done) { return posted.RunUntil(done); }
};

TEST_F(RadioModeTest, AStreamPlaysWithTheStationInTheTitleAndDoesNotAdvanceAtItsEnd) {
  ASSERT_TRUE(testing::MakeMp3Clip(dir / "Night Jazz.mp3", 1.0));
  list.Add(LocalItem(dir / "Night Jazz.mp3"));
  HttpFolder http(dir.path());
  ASSERT_TRUE(http.Ready());

  player.PlayRadioUrl(http.Url("Night%20Jazz.mp3"), "");
  EXPECT_TRUE(player.RadioMode());
  EXPECT_EQ(player.Station(), "Night%20Jazz");
  EXPECT_EQ(player.Shown().title, "*未知标题* 【Night%20Jazz】");
  EXPECT_EQ(player.Shown().status, "在线电台");
  EXPECT_EQ(player.Backend(), BackendRole::kStreaming);
  EXPECT_EQ(player.State(), PlayState::kPlaying);
  // Playing reported: the stream sent no title of its own.
  ASSERT_TRUE(Until([&] { return player.Shown().title == "未知标题 【Night%20Jazz】"; }));
  // Previous and next are the radio page's stations now.
  player.Next();
  player.Previous();
  EXPECT_EQ(stations_stepped, (std::vector<int>{1, -1}));

  // The stream ends: radio mode does not step the play list.
  ASSERT_TRUE(Until([&] { return player.State() == PlayState::kStopped; }));
  posted.RunUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(engine->opened.size(), 1u);
  EXPECT_EQ(list.Marked(), -1);

  // A local file ends radio mode.
  ASSERT_TRUE(player.PlayFile((dir / "Night Jazz.mp3").string(), false));
  EXPECT_FALSE(player.RadioMode());
  player.Stop();
}

TEST_F(RadioModeTest, MmsGoesToTheDesktopAndAFailingStreamIsReported) {
  player.PlayRadioUrl("MMS://live.example/station", "新闻台");
  EXPECT_EQ(shell_opened, std::vector<std::string>{"MMS://live.example/station"});
  EXPECT_TRUE(engine->opened.empty());
  EXPECT_EQ(player.Shown().title, "*未知标题* 【新闻台】");

  player.PlayRadioUrl("http://127.0.0.1:1/none.mp3", "closed");
  ASSERT_TRUE(Until([&] { return !stream_failures.empty(); }));
  EXPECT_EQ(player.State(), PlayState::kStopped);
  EXPECT_EQ(player.Shown().status, "播放出错");
}

TEST_F(RadioModeTest, PlayListsOpenTheStreamsTheyName) {
  ASSERT_TRUE(testing::MakeMp3Clip(dir / "tone.mp3", 2.0));
  HttpFolder http(dir.path());
  ASSERT_TRUE(http.Ready());
  const std::string closed = "http://127.0.0.1:1/gone.mp3";
  testing::WriteFileBytes(dir / "station.pls", "[playlist]\r\nNumberOfEntries=2\r\nFile1=" + closed +
                                                   "\r\nTitle1=Gone\r\nFile2=" + http.Url("tone.mp3") +
                                                   "\r\nTitle2=Tone\r\nVersion=2\r\n");
  testing::WriteFileBytes(dir / "station.m3u", "#EXTM3U\n#EXTINF:-1,Tone\n" + http.Url("tone.mp3") + "\n");
  for (const char* list : {"station.pls", "station.m3u"}) {
    stream_failures.clear();
    player.PlayRadioUrl(http.Url(list), "List Radio");
    EXPECT_TRUE(Until([&] { return player.Shown().title == "未知标题 【List Radio】"; })) << list;
    EXPECT_TRUE(Until([&] { return player.Engine().Position() > 0; })) << list;
    EXPECT_TRUE(stream_failures.empty()) << list;
    player.Stop();
  }
}

}  // namespace
}  // namespace corvane::media
