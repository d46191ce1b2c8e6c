// Load driver for corvane-server: creates N accounts directly in a fresh store,
// starts the real server on loopback, logs every account in from its own UDP
// socket, then sends a steady open-loop mix of heartbeats and relays at a
// target rate for a fixed time (relayed records are pushed to their addressees,
// which confirm them). Reports requests per second answered, p50/p99 latency
// of request to reply, losses, and the server's peak memory (VmHWM).
//
// The driver shares the machine with the server, so it costs as little as it
// can: every client is an address of its own (127.1.x.y) on one shared port of
// one socket, the source picked per datagram, so datagrams go out and come in
// hundreds per system call (sendmmsg/recvmmsg) rather than one call each.
//
// With --interval I it also prints, every I seconds of the steady phase, the
// server's resident memory and that interval's p99, so a long run shows drift.
//
//   load_server [--clients N] [--rate R] [--seconds S] [--relay-percent P]
//               [--login-rate L] [--workers W] [--server PATH] [--interval I]
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "integration/server_process.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/datagram_header.h"
#include "net/dialog_datagram.h"
#include "net/string_ciphers.h"
#include "password_hasher.h"
#include "sqlite_server_store.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

struct Options {
  int clients = 10000;
  double rate = 20000;
  double seconds = 20;
  double login_rate = 2000;
  int relay_percent = 20;
  int workers = 0;  // 0: the server's own default
  double interval = 0;
  std::string server = CORVANE_SERVER_BINARY;
};

// Client i's own address: 127.1.(i / 250).(i % 250 + 1), in host order.
std::uint32_t ClientAddress(std::size_t i) {
  return 0x7f010000u | static_cast<std::uint32_t>((i / 250) << 8 | (i % 250 + 1));
}

// The client an address of ClientAddress belongs to, or SIZE_MAX.
std::size_t ClientAt(std::uint32_t address, std::size_t clients) {
  if ((address & 0xffff0000u) != 0x7f010000u || (address & 0xff) == 0) return SIZE_MAX;
  const std::size_t i = ((address >> 8) & 0xff) * 250 + (address & 0xff) - 1;
  return (address & 0xff) <= 250 && i < clients ? i : SIZE_MAX;
}

// The one socket of every client: bound to all local addresses on one port,
// each datagram sent from its client's address (IP_PKTINFO) and each one
// received tagged with the address it was sent to. Sends wait in an outbox
// until Flush (or a full outbox) sends them in one system call.
class Wire {
 public:
  static constexpr std::size_t kBatch = 256;
  static constexpr std::size_t kSlot = 2048;  // the largest reply piece fits

  bool Open() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int buffer = 16 << 20;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (fd_ < 0 || setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      std::perror("socket");
      return false;
    }
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (setsockopt(fd_, SOL_SOCKET, SO_SNDBUFFORCE, &buffer, sizeof buffer) != 0)
      setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // Don't fragment (loopback never needs to): the kernel then leaves the IP
    // identity of each datagram at 0 instead of drawing it from a hashed
    // counter table that every unconnected sender on the machine, the server
    // too, keeps writing to.
    const int no_fragments = IP_PMTUDISC_DO;
    setsockopt(fd_, IPPROTO_IP, IP_MTU_DISCOVER, &no_fragments, sizeof no_fragments);
    return true;
  }

  void Queue(std::uint32_t from, int port, std::string_view datagram) {
    if (out_count_ == kBatch) Flush();
    Outgoing& o = out_[out_count_++];
    o.bytes.assign(datagram);
    o.from = from;
    o.to = {};
    o.to.sin_family = AF_INET;
    o.to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    o.to.sin_port = htons(static_cast<std::uint16_t>(port));
  }

  void Flush() {
    std::array<mmsghdr, kBatch> headers{};
    std::array<iovec, kBatch> parts{};
    std::array<Control, kBatch> controls{};
    for (std::size_t i = 0; i < out_count_; ++i) {
      Outgoing& o = out_[i];
      parts[i] = {o.bytes.data(), o.bytes.size()};
      msghdr& h = headers[i].msg_hdr;
      h.msg_name = &o.to;
      h.msg_namelen = sizeof o.to;
      h.msg_iov = &parts[i];
      h.msg_iovlen = 1;
      h.msg_control = controls[i].bytes;
      h.msg_controllen = sizeof controls[i].bytes;
      cmsghdr* c = CMSG_FIRSTHDR(&h);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      info.ipi_spec_dst.s_addr = htonl(o.from);
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    std::size_t done = 0;
    while (done < out_count_) {
      const int sent = sendmmsg(fd_, headers.data() + done, static_cast<unsigned>(out_count_ - done), 0);
      if (sent > 0) {
        done += static_cast<std::size_t>(sent);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd room{fd_, POLLOUT, 0};
        poll(&room, 1, 10);
      } else if (errno != EINTR) {
        ++done;  // this one failed for itself; the rest still go
      }
    }
    out_count_ = 0;
  }

  // Takes every datagram waiting, a batch per call, waiting up to timeout_ms
  // for the first; for each calls on(to, from_port, bytes): the local address
  // it was sent to and the port it came from. Returns how many arrived.
  template <typename On>
  std::size_t Receive(int timeout_ms, On&& on) {
    pollfd ready{fd_, POLLIN, 0};
    if (timeout_ms > 0 && poll(&ready, 1, timeout_ms) <= 0) return 0;
    std::size_t total = 0;
    for (;;) {
      std::array<mmsghdr, kBatch> headers{};
      for (std::size_t i = 0; i < kBatch; ++i) {
        in_[i].part = {in_[i].bytes, kSlot};
        msghdr& h = headers[i].msg_hdr;
        h.msg_name = &in_[i].from;
        h.msg_namelen = sizeof in_[i].from;
        h.msg_iov = &in_[i].part;
        h.msg_iovlen = 1;
        h.msg_control = in_[i].control.bytes;
        h.msg_controllen = sizeof in_[i].control.bytes;
      }
      const int got = recvmmsg(fd_, headers.data(), kBatch, MSG_DONTWAIT, nullptr);
      if (got <= 0) return total;
      for (int i = 0; i < got; ++i) {
        const msghdr& h = headers[static_cast<std::size_t>(i)].msg_hdr;
        std::uint32_t to = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c))
          if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            to = ntohl(info.ipi_addr.s_addr);
          }
        if (h.msg_flags & MSG_TRUNC) continue;
        const Incoming& in = in_[static_cast<std::size_t>(i)];
        on(to, ntohs(in.from.sin_port),
           std::string_view(in.bytes, headers[static_cast<std::size_t>(i)].msg_len));
      }
      total += static_cast<std::size_t>(got);
      if (static_cast<std::size_t>(got) < kBatch) return total;
    }
  }

 private:
  struct Control {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
  };
  struct Outgoing {
    std::string bytes;
    std::uint32_t from = 0;
    sockaddr_in to{};
  };
  struct Incoming {
    char bytes[kSlot];
    sockaddr_in from;
    iovec part;
    Control control;
  };

  int fd_ = -1;
  std::vector<Outgoing> out_ = std::vector<Outgoing>(kBatch);
  std::size_t out_count_ = 0;
  std::vector<Incoming> in_ = std::vector<Incoming>(kBatch);
};

struct Client {
  std::int64_t account = 0;
  bool online = false;
  bool refused = false;  // the login got 145
};

// Send times of requests still waiting, by the serial's counter.
constexpr std::uint32_t kSlots = 1 << 20;

class Driver {
 public:
  Driver(const Options& options, int main_port, int message_port)
      : options_(options), main_port_(main_port), message_port_(message_port),
        sent_at_(kSlots, Clock::time_point{}), key_(net::DatagramKey()) {}

  bool OpenSockets() {
    clients_.resize(static_cast<std::size_t>(options_.clients));
    for (std::size_t i = 0; i < clients_.size(); ++i)
      clients_[i].account = 10000 + static_cast<std::int64_t>(i);
    return wire_.Open();
  }

  int LoginAll(double login_rate) {
    // A loaded machine answers some logins late; the steady phase wants every
    // client online, so each keeps trying a while.
    constexpr int kTries = 30;
    const std::string key = net::CommandKey();
    std::vector<int> tries(clients_.size(), 0);
    std::vector<Clock::time_point> last(clients_.size());
    const auto start = Clock::now();
    std::size_t sent = 0;
    while (Clock::now() - start < std::chrono::seconds(120)) {
      const double due = std::chrono::duration<double>(Clock::now() - start).count() * login_rate;
      bool waiting = false;
      for (std::size_t i = 0; i < clients_.size(); ++i) {
        Client& c = clients_[i];
        if (c.online || c.refused || tries[i] >= kTries) continue;
        waiting = waiting || tries[i] > 0;
        if (tries[i] > 0 && Clock::now() - last[i] < std::chrono::seconds(1)) continue;
        if (tries[i] == 0 && static_cast<double>(sent) >= due) continue;
        if (tries[i] == 0) ++sent;
        waiting = true;
        ++tries[i];
        last[i] = Clock::now();
        const net::Bytes login = net::RecordBuilder(1)
                                     .Add(51, net::HexEncipher(std::to_string(c.account), key))
                                     .Add(52, net::HexEncipher("pw", key))
                                     .Add(53, "127.0.0.1").Add(125, "0").Add(54, "9000")
                                     .Add(55, "1").Add(194, "0").Add(90, "1002").Take();
        Send(i, main_port_, login, true, false);
      }
      Poll(1);
      if (!waiting && sent == clients_.size()) break;
    }
    return static_cast<int>(logged_in_);
  }

  void Steady(pid_t server_pid) {
    std::mt19937 random(1);
    std::uniform_int_distribution<std::size_t> pick(0, clients_.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    replies_ = 0;
    latencies_.clear();
    const double server_cpu_before = ProcessCpuSeconds(server_pid);
    const double driver_cpu_before = OwnCpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(options_.seconds);
    std::uint64_t issued = 0;
    auto next_report = start + std::chrono::duration<double>(options_.interval);
    std::size_t interval_first = 0;
    while (Clock::now() < end) {
      if (options_.interval > 0 && Clock::now() >= next_report) {
        PrintInterval(server_pid, std::chrono::duration<double>(Clock::now() - start).count(),
                      interval_first);
        interval_first = latencies_.size();
        next_report += std::chrono::duration<double>(options_.interval);
      }
      const double due = std::chrono::duration<double>(Clock::now() - start).count() * options_.rate;
      for (int burst = 0; static_cast<double>(issued) < due && burst < 256; ++burst, ++issued) {
        const std::size_t from = pick(random);
        const Client& c = clients_[from];
        if (!c.online) continue;
        if (percent(random) < options_.relay_percent) {
          const Client& to = clients_[pick(random)];
          const net::Bytes chat =
              net::RecordBuilder(22).AddNumber(60, c.account).Add(89, "load").Take();
          Send(from, message_port_,
               net::RecordBuilder(20).AddNumber(82, c.account).AddNumber(83, to.account)
                   .Add(84, chat).Take(),
               false, true);
        } else {
          Send(from, main_port_,
               net::RecordBuilder(11).AddNumber(51, c.account).Add(52, "pw").Add(55, "1")
                   .Add(66, "1").Add(67, "0").Add(90, "1002").Take(),
               false, true);
        }
      }
      // Sleep in poll while nothing is due, so the driver leaves the CPU to the server.
      const double now_due =
          std::chrono::duration<double>(Clock::now() - start).count() * options_.rate;
      Poll(static_cast<double>(issued) + 1 < now_due ? 0 : 1);
    }
    const auto drain = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < drain) Poll(5);
    elapsed_ = std::chrono::duration<double>(end - start).count();
    server_cpu_ = ProcessCpuSeconds(server_pid) - server_cpu_before;
    driver_cpu_ = OwnCpuSeconds() - driver_cpu_before;
  }

  // One line: time into the steady phase, the server's resident memory, and
  // the p99 of the replies since `first`.
  void PrintInterval(pid_t server_pid, double at, std::size_t first) {
    std::vector<double> recent(latencies_.begin() + static_cast<std::ptrdiff_t>(first), latencies_.end());
    double p99 = 0;
    if (!recent.empty()) {
      const auto nth = recent.begin() + static_cast<std::ptrdiff_t>(0.99 * static_cast<double>(recent.size() - 1));
      std::nth_element(recent.begin(), nth, recent.end());
      p99 = *nth;
    }
    std::printf("at %6.0f s  server RSS %s  replies %zu  p99 %.2f ms\n", at,
                ProcStatus(server_pid, "VmRSS:").c_str(), recent.size(), p99);
    std::fflush(stdout);
  }

  // User and system CPU seconds the process has used so far.
  static double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold spaces) start at ") ".
    std::istringstream fields(text.substr(std::min(text.size(), text.rfind(')') + 2)));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  static double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }

  static std::string ProcStatus(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(field)) {
        const auto value = line.find_first_not_of(" \t", field.size());
        return value == std::string::npos ? "?" : line.substr(value);
      }
    return "?";
  }

  void Report(pid_t server_pid) {
    std::sort(latencies_.begin(), latencies_.end());
    auto quantile = [&](double q) {
      if (latencies_.empty()) return 0.0;
      return latencies_[static_cast<std::size_t>(q * static_cast<double>(latencies_.size() - 1))];
    };
    const std::string hwm = ProcStatus(server_pid, "VmHWM:");
    std::printf("clients online     %zu of %zu\n", logged_in_, clients_.size());
    std::printf("requests sent      %llu in %.1f s (target %.0f/s)\n",
                static_cast<unsigned long long>(requests_steady_), elapsed_, options_.rate);
    std::printf("replies            %llu = %.0f/s\n", static_cast<unsigned long long>(replies_),
                static_cast<double>(replies_) / elapsed_);
    std::printf("unanswered         %llu (%.2f%%)\n",
                static_cast<unsigned long long>(requests_steady_ - std::min(requests_steady_, replies_)),
                requests_steady_ ? 100.0 * static_cast<double>(requests_steady_ - std::min(requests_steady_, replies_)) /
                                       static_cast<double>(requests_steady_)
                                 : 0.0);
    std::printf("relays pushed      %llu confirmed by addressees\n",
                static_cast<unsigned long long>(pushes_));
    std::printf("latency p50        %.2f ms\n", quantile(0.50));
    std::printf("latency p99        %.2f ms\n", quantile(0.99));
    std::printf("server peak RSS   %s\n", hwm.c_str());
    // CPU time per answer holds still when other work shares the machine,
    // where rates and latencies do not.
    const double answered = static_cast<double>(std::max<std::uint64_t>(replies_, 1));
    std::printf("server CPU         %.2f us per reply\n", 1e6 * server_cpu_ / answered);
    std::printf("driver CPU         %.2f us per reply\n", 1e6 * driver_cpu_ / answered);
  }

 private:
  void Send(std::size_t client, int port, const net::Bytes& record, bool encipher, bool measured) {
    const std::uint32_t counter = next_counter_++;
    const net::Bytes alsh = net::IntToBytes4(static_cast<std::int32_t>(clients_[client].account)) +
                            net::IntToBytes4(static_cast<std::int32_t>(counter));
    sent_at_[counter % kSlots] = Clock::now();
    if (measured) ++requests_steady_;
    if (!encipher && record.size() <= net::kPieceSize) {
      wire_.Queue(ClientAddress(client), port, net::FrameDialogMessage(alsh, {}, record));
      return;
    }
    for (const net::Bytes& datagram : net::DialogDatagrams(record, alsh, encipher, key_))
      wire_.Queue(ClientAddress(client), port, datagram);
  }

  // Sends what waits, then takes what arrived, waiting up to timeout_ms for it.
  void Poll(int timeout_ms) {
    wire_.Flush();
    wire_.Receive(timeout_ms, [this](std::uint32_t to, int from_port, std::string_view datagram) {
      Arrived(to, from_port, datagram);
    });
    wire_.Flush();  // the confirmations of pushes
  }

  void Arrived(std::uint32_t to, int from_port, std::string_view datagram) {
    const std::size_t client = ClientAt(to, clients_.size());
    if (client == SIZE_MAX) return;
    Client& c = clients_[client];
    const auto message = net::ReadDialogDatagram(datagram, key_);
    if (!message || message->payload.size() < 4) return;
    const std::int32_t code = net::BytesToInt4(message->payload);
    if (code == net::kReplyOk || code == net::kReplyFail) {
      if (net::BytesToInt4(message->alsh) != c.account) return;
      const auto counter = static_cast<std::uint32_t>(net::BytesToInt4(message->alsh.substr(4)));
      const auto latency = std::chrono::duration<double, std::milli>(
                               Clock::now() - sent_at_[counter % kSlots]).count();
      if (!c.online && code == net::kReplyOk && message->payload.size() > 8) {
        c.online = true;
        ++logged_in_;
      } else if (!c.online) {
        c.refused = true;
      } else {
        ++replies_;
        latencies_.push_back(latency);
      }
    } else {
      // A push (a relayed record): confirm it under its serial.
      ++pushes_;
      wire_.Queue(ClientAddress(client), from_port,
                  net::FrameDialogMessage(message->alsh, {},
                                          net::RecordBuilder(net::kReplyOk).Take()));
    }
  }

  const Options options_;
  const int main_port_;
  const int message_port_;
  std::vector<Clock::time_point> sent_at_;
  const std::string key_;
  Wire wire_;
  std::vector<Client> clients_;
  std::uint32_t next_counter_ = 0;
  std::size_t logged_in_ = 0;
  std::uint64_t replies_ = 0;
  std::uint64_t pushes_ = 0;
  std::uint64_t requests_steady_ = 0;
  double elapsed_ = 1;
  double server_cpu_ = 0;
  double driver_cpu_ = 0;
  std::vector<double> latencies_;
};

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string word = argv[i];
    const char* value = argv[i + 1];
    if (word == "--clients") options.clients = std::atoi(value);
    else if (word == "--rate") options.rate = std::atof(value);
    else if (word == "--seconds") options.seconds = std::atof(value);
    else if (word == "--login-rate") options.login_rate = std::atof(value);
    else if (word == "--relay-percent") options.relay_percent = std::atoi(value);
    else if (word == "--workers") options.workers = std::atoi(value);
    else if (word == "--server") options.server = value;
    else if (word == "--interval") options.interval = std::atof(value);
    else {
      std::fprintf(stderr, "load_server: unknown option %s\n", word.c_str());
      std::exit(2);
    }
  }
  options.clients = std::clamp(options.clients, 1, 60000);
  options.seconds = std::clamp(options.seconds, 1.0, 86400.0);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  std::vector<std::string> server_args = {"--rate", "100000", "--burst", "100000"};
  if (options.workers > 0) {
    server_args.push_back("--workers");
    server_args.push_back(std::to_string(options.workers));
  }
  corvane::testing::ServerProcess server(server_args, options.server);
  {
    const auto start = Clock::now();
    server::SqliteServerStore store(server.DataDir() / "corvane-server.db");
    const server::PasswordHasher hasher(server::PwhashCost{1, 8192});
    for (int i = 0; i < options.clients; ++i) {
      server::NewAccount account;
      account.password_hash = hasher.Hash("pw");
      account.profile.nick = "load";
      store.Register(account);
    }
    std::printf("accounts created   %d in %.1f s\n", options.clients,
                std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (!server.Start()) {
    std::fprintf(stderr, "load_server: the server did not start\n");
    return 3;
  }
  Driver driver(options, server.MainPort(), server.MessagePort());
  if (!driver.OpenSockets()) return 3;
  const auto login_start = Clock::now();
  const int online = driver.LoginAll(options.login_rate);
  std::printf("logins             %d in %.1f s\n", online,
              std::chrono::duration<double>(Clock::now() - login_start).count());
  driver.Steady(server.Pid());
  driver.Report(server.Pid());
  // A leak-checking build reports its leaks at this exit, and fails its code.
  const int code = server.Stop(SIGTERM);
  std::printf("server exit code   %d\n", code);
  return code == 0 ? 0 : 1;
}
