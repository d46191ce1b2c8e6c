#pragma once
// A real stream server for radio tests: Debian's icecast2 on a free loopback
// port, with ffmpeg feeding it a clip made at test time, looped, as the mount
// "/live.mp3". Both are installed by scripts/install-deps; Missing() names
// a tool that is not there, so a test can skip with that message.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support_free_port.h"
#include "support_media_clips.h"

namespace corvane::testing {

class IcecastStation {
 public:
  static constexpr const char* kIcecast = "/usr/bin/icecast2";
  static constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

  // Nothing runs yet; `folder` holds the configuration, the logs and the clip.
  explicit IcecastStation(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~IcecastStation() {
    for (pid_t pid : {source_, server_}) {
      if (pid <= 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  IcecastStation(const IcecastStation&) = delete;
  IcecastStation& operator=(const IcecastStation&) = delete;

  // The tool that cannot be found, empty when both are there.
  static std::string Missing() {
    for (const char* tool : {kIcecast, kFfmpeg})
      if (access(tool, X_OK) != 0) return std::string(tool) + " is not installed (run scripts/install-deps)";
    return {};
  }

  // Starts the server and its source; true once the mount serves audio.
  bool Start(const std::string& station_name) {
    std::filesystem::create_directories(folder_);
    // icecast drops root for "nobody", who must still write its logs here.
    chmod(folder_.c_str(), 0777);
    if (!MakeMp3Clip(folder_ / "clip.mp3", 2.0)) return false;
    port_ = FreeLoopbackPort(SOCK_STREAM);
    WriteConfig();
    server_ = SpawnTiedChild({kIcecast, "-c", (folder_ / "icecast.xml").string()},
                             ChildStreams::ToLog((folder_ / "icecast.out").string()));
    if (!WaitForPort()) return false;
    source_ = SpawnTiedChild({kFfmpeg, "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i",
                              (folder_ / "clip.mp3").string(), "-c:a", "copy", "-content_type", "audio/mpeg",
                              "-ice_name", station_name, "-f", "mp3",
                              "icecast://source:" + std::string(kSourcePassword) + "@127.0.0.1:" +
                                  std::to_string(port_) + "/live.mp3"},
                             ChildStreams::ToLog((folder_ / "ffmpeg.out").string()));
    return WaitForMount();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/live.mp3"; }
  int Port() const { return port_; }

 private:
  static constexpr const char* kSourcePassword = "test-source";

  void WriteConfig() const {
    const std::string dir = folder_.string();
    std::ofstream(folder_ / "icecast.xml")
        << "<icecast><limits><clients>20</clients><sources>2</sources><source-timeout>10</source-timeout></limits>"
        << "<authentication><source-password>" << kSourcePassword << "</source-password>"
        << "<admin-user>admin</admin-user><admin-password>test-admin</admin-password></authentication>"
        << "<hostname>127.0.0.1</hostname><listen-socket><port>" << port_
        << "</port><bind-address>127.0.0.1</bind-address></listen-socket><fileserve>0</fileserve>"
        << "<paths><basedir>" << dir << "</basedir><logdir>" << dir << "</logdir><webroot>" << dir
        << "</webroot><adminroot>" << dir << "</adminroot></paths>"
        << "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>"
        << "<security><chroot>0</chroot>"
        << (geteuid() == 0 ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>" : "")
        << "</security></icecast>";
  }

  int Connect() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
  }

  bool WaitForPort() const {
    for (int i = 0; i < 100; ++i) {
      if (const int fd = Connect(); fd >= 0) {
        close(fd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The mount answers "200 OK" once the source is connected.
  bool WaitForMount() const {
    for (int i = 0; i < 100; ++i) {
      if (const int fd = Connect(); fd >= 0) {
        const std::string request = "GET /live.mp3 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        timeval wait{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char reply[64] = {};
        const ssize_t got = recv(fd, reply, sizeof reply - 1, 0);
        close(fd);
        if (got > 0 && std::string(reply, static_cast<std::size_t>(got)).find(" 200 ") != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::filesystem::path folder_;
  int port_ = 0;
  pid_t server_ = -1;
  pid_t source_ = -1;
};

}  // namespace corvane::testing
