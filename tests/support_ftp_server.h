#pragma once
// A real FTP server for the cover-song tests: Debian's pure-ftpd started on a
// free loopback port with everything in a temporary folder (its virtual-user
// database, the served space, a self-signed certificate for TLS). The one
// virtual user is "upmusic"; its files belong to "nobody". pure-ftpd switches
// to that user per session, which needs root: Available() says whether this
// machine can run it, and why not.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support_free_port.h"
#include "support_child_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {

class FtpServer {
 public:
  static constexpr const char* kUser = "upmusic";
  static constexpr unsigned kNobody = 65534;

  enum class Tls { kNone = 0, kOffered = 1, kRequired = 3 };
  struct Options {
    Tls tls = Tls::kOffered;
    int upload_kb_per_s = 0;  // 0: no limit
  };

  // Empty when the server can run here, else the reason it cannot.
  static std::string Unavailable() {
    if (geteuid() != 0) return "pure-ftpd serves its virtual users only when started as root";
    for (const char* tool : {"/usr/sbin/pure-ftpd", "/usr/bin/pure-pw", "/usr/bin/openssl"})
      if (!std::filesystem::exists(tool)) return std::string(tool) + " is not installed (scripts/install-deps)";
    return {};
  }

  FtpServer(std::string password, Options options) : password_(std::move(password)), options_(options) {}
  ~FtpServer() { Stop(); }
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  bool Start() {
    std::filesystem::create_directories(Space());
    if (chown(Space().c_str(), kNobody, kNobody) != 0) return false;
    if (!AddUser()) return false;
    if (options_.tls != Tls::kNone && !MakeCertificate()) return false;
    port_ = FreeLoopbackPort(SOCK_STREAM);
    std::vector<std::string> words = {"/usr/sbin/pure-ftpd", "-S", "127.0.0.1," + std::to_string(port_),
                                      "-l",  "puredb:" + Database().string(), "-E", "-A", "-H",
                                      "-Y",  std::to_string(static_cast<int>(options_.tls))};
    if (options_.tls != Tls::kNone) words.insert(words.end(), {"-2", (dir_ / "both.pem").string()});
    if (options_.upload_kb_per_s > 0)
      words.insert(words.end(), {"-T", std::to_string(options_.upload_kb_per_s) + ":"});
    pid_ = SpawnTiedChild(words, ChildStreams::ToLog((dir_ / "pure-ftpd.log").string()));
    if (pid_ <= 0) return false;
    for (int i = 0; i < 100; ++i) {
      if (Accepts()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int Port() const { return port_; }
  const std::string& Password() const { return password_; }
  // The served space (the user's login folder) on this machine's disk.
  std::filesystem::path Space() const { return dir_ / "space"; }
  // The certificate that signs the server's TLS (for $CORVANE_FTP_CA).
  std::filesystem::path Certificate() const { return dir_ / "cert.pem"; }

  // Puts a file straight into the space, owned as the server would own it.
  void PlaceFile(const std::string& folder, const std::string& name, std::string_view bytes) const {
    const std::filesystem::path at = Space() / folder;
    std::filesystem::create_directories(at);
    WriteFileBytes(at / name, bytes);
    for (const auto& path : {at, at / name})
      if (chown(path.c_str(), kNobody, kNobody) != 0) std::perror("chown");
  }

 private:
  std::filesystem::path Database() const { return dir_ / "pdb"; }

  // The user's line holds a SHA-512 crypt hash written here rather than the
  // memory-hard hash `pure-pw useradd` makes: that one costs about a CPU second
  // per login, and every panel command logs in, so on a loaded machine a login
  // could outlast the client's connect time-out.
  bool AddUser() const {
    const std::filesystem::path secret = dir_ / "secret";
    WriteFileBytes(secret, password_ + "\n");
    FILE* hasher = popen(("openssl passwd -6 -in " + secret.string()).c_str(), "r");
    if (!hasher) return false;
    char hash[256] = {};
    const bool read = std::fgets(hash, sizeof hash, hasher) != nullptr;
    if (pclose(hasher) != 0 || !read) return false;
    std::string line = std::string(kUser) + ":" + std::string(hash);
    line.erase(line.find_last_not_of("\r\n") + 1);
    line += ":65534:65534::" + Space().string() + "/./::::::::::::\n";
    WriteFileBytes(dir_ / "passwd", line);
    const std::string make = "pure-pw mkdb " + Database().string() + " -f " + (dir_ / "passwd").string() +
                             " >/dev/null 2>&1";
    return std::system(make.c_str()) == 0;
  }

  bool MakeCertificate() const {
    const std::string key = (dir_ / "key.pem").string();
    const std::string cert = Certificate().string();
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 -days 2 -keyout " + key + " -out " + cert +
                             " >/dev/null 2>&1 && cat " + cert + " " + key + " > " + (dir_ / "both.pem").string();
    return std::system(make.c_str()) == 0;
  }

  bool Accepts() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

  TempDir dir_;
  std::string password_;
  Options options_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace corvane::testing
