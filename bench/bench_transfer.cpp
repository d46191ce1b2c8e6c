// Peer transfer on loopback. The holders run in a forked child process, so the
// sender's CPU time (read from /proc) and the receiver's (this process) are
// counted apart.
//   BM_RawUdp1KiB        raw 1 KiB datagrams, one socket to another: the
//                        reference rate and the kernel's CPU per GiB received
//                        and sent
//   BM_Download/1, /5    one 64 MiB download from 1 or 5 same-LAN sources at
//                        bandwidth 100000; counters: bytes/s from the first
//                        block to the last (and over the whole download)
//                        against the ceiling (one source: 500 blocks per 50 ms tick; five:
//                        five times this run's one-source rate), CPU s/GiB of
//                        receiver and sender beside the raw references
//   BM_PacedDownload     a far source at the default 40 K for 10 s, against the
//                        holder's formula (10 blocks every 250 ms = 40960 B/s)
//   BM_Download4GiB      a 4 GiB (sparse) file for 20 s: the receiver's peak
//   memory
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "forked_holders.h"
#include "support_temp_dir.h"
#include "support_transfer_peer.h"

namespace {

using corvane::share::DownType;
using corvane::testing::TempDir;
using corvane::testing::TransferPeer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Raw 1 KiB datagrams from a sender sending flat out to a reader: the kernel's
// share of moving a block, the reference the engine's rate and CPU are held to.
struct RawUdp {
  double bytes_per_second = 0;
  double receive_cpu_s_per_GiB = 0;  // the reader thread's CPU per GiB received
  double send_cpu_s_per_GiB = 0;     // the sending thread's CPU per GiB sent
};

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

RawUdp MeasureRawUdp(std::chrono::milliseconds length) {
  const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &size);
  timeval timeout{0, 200000};
  ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> received{0};
  double receive_cpu = 0;
  std::thread reader([&] {
    const double before = ThreadCpuSeconds();
    char buffer[2048];
    while (!stop) {
      if (::recv(receiver, buffer, sizeof buffer, 0) > 0) received += 1024;
    }
    receive_cpu = ThreadCpuSeconds() - before;
  });
  const std::string datagram(1024, 'r');
  std::uint64_t sent = 0;
  const double send_before = ThreadCpuSeconds();
  const auto start = Clock::now();
  while (Clock::now() - start < length) {
    for (int i = 0; i < 64; ++i)
      if (::sendto(sender, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<sockaddr*>(&address), sizeof address) > 0)
        sent += datagram.size();
  }
  const double send_cpu = ThreadCpuSeconds() - send_before;
  const double elapsed = Seconds(Clock::now() - start);
  stop = true;
  reader.join();
  ::close(sender);
  ::close(receiver);
  constexpr double kGiB = 1ull << 30;
  RawUdp raw;
  raw.bytes_per_second = static_cast<double>(received.load()) / elapsed;
  // The reader's CPU includes its last 200 ms wait, which costs nothing.
  raw.receive_cpu_s_per_GiB = receive_cpu / (static_cast<double>(received.load()) / kGiB);
  raw.send_cpu_s_per_GiB = send_cpu / (static_cast<double>(sent) / kGiB);
  return raw;
}

const RawUdp& Raw() {
  static const RawUdp raw = MeasureRawUdp(2000ms);
  return raw;
}

double SelfCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// `count` holders serving `file`, each a whole peer, in a child process.
std::unique_ptr<corvane::bench::ForkedHolders> MakeHolders(int count, const std::filesystem::path& file,
                                                          const std::filesystem::path& folder, int bandwidth) {
  return std::make_unique<corvane::bench::ForkedHolders>(count, [&](int i) {
    const std::filesystem::path own = folder / ("holder" + std::to_string(i));
    auto peer = std::make_unique<TransferPeer>(100 + i, own, corvane::share::TTCPTransFile::Timing{}, 8);
    peer->Transfer().SetBandwidth(bandwidth);
    // A holder keeps its file locked while it serves it: each holder gets a
    // copy of its own, as holders on different machines have.
    if (count == 1) {
      peer->Share(file);
    } else {
      const auto copy = own / file.filename();
      std::filesystem::copy_file(file, copy);
      peer->Share(copy);
    }
    return peer;
  });
}

std::filesystem::path MakeFile(const std::filesystem::path& path, std::uint64_t size, bool sparse) {
  std::filesystem::create_directories(path.parent_path());
  if (sparse) {
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
    return path;
  }
  std::mt19937_64 random(5);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t value = random();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  return path;
}

// The kernel's count of UDP datagrams dropped for a full receive buffer.
double KernelReceiveDrops() {
  std::ifstream in("/proc/net/snmp");
  std::string header, values;
  while (std::getline(in, header) && std::getline(in, values)) {
    if (header.rfind("Udp:", 0) != 0) continue;
    std::istringstream names(header), numbers(values);
    std::string name, number;
    while (names >> name && numbers >> number)
      if (name == "RcvbufErrors") return std::stod(number);
  }
  return 0;
}

struct Run {
  double seconds = 0;           // from the first source added to the download's end (digest checked, moved)
  double block_seconds = 0;     // from the first block received to the last

  double kernel_drops = 0;     // datagrams the kernel dropped meanwhile (whole machine)
  double transport_drops = 0;  // datagrams the receiver's queue dropped
  std::int64_t bytes = 0;
  double sender_cpu = 0;
  double receiver_cpu = 0;
  bool finished = false;
};

// Downloads `size` bytes from the holders, at most `limit` long.
Run Download(const std::filesystem::path& file, std::uint64_t size, int sources, int bandwidth,
             bool same_lan, std::chrono::milliseconds limit) {
  TempDir dir;
  const auto holders = MakeHolders(sources, file, dir.path(), bandwidth);
  TransferPeer downloader(1, dir / "downloader", corvane::share::TTCPTransFile::Timing{}, 8);
  downloader.Transfer().SetSourceLimit(sources);
  const std::string id = corvane::share::MakeFileID(file.filename().string(), size);
  downloader.Transfer().AddDownload(id, (dir / "downloader" / "got.bin").string(), "",
                                    DownType::kNormal, true, 100, "", size);
  const double sender_before = holders->CpuSeconds();
  const double receiver_before = SelfCpuSeconds();
  const double kernel_before = KernelReceiveDrops();
  const auto start = Clock::now();
  for (int i = 0; i < sources; ++i)
    downloader.Transfer().AddSource(id, 100 + i, same_lan, 0,
                                    holders->Ports()[static_cast<std::size_t>(i)], "127.0.0.1");
  Run run;
  // The blocks' own time: the start (file information) and the end (the
  // digest check of the whole file, the move) cost the same whatever the
  // number of sources, so they would weigh five times as much in a download
  // five times as fast.
  std::optional<Clock::time_point> first_block, last_block;
  while (Clock::now() - start < limit) {
    if (!last_block) {
      const auto now = Clock::now();
      const auto progress = downloader.Transfer().GetDownloadProgress(id);
      if (progress && progress->bytes_received > 0 && !first_block) first_block = now;
      if (progress && progress->complete) last_block = now;
    }
    if (!downloader.FinishedDownloads().empty()) {
      run.finished = true;
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  run.seconds = Seconds(Clock::now() - start);
  if (first_block && last_block) run.block_seconds = Seconds(*last_block - *first_block);
  const auto progress = downloader.Transfer().GetDownloadProgress(id);
  run.bytes =
      run.finished ? static_cast<std::int64_t>(size) : (progress ? progress->bytes_received : 0);
  run.sender_cpu = holders->CpuSeconds() - sender_before;
  run.receiver_cpu = SelfCpuSeconds() - receiver_before;
  run.kernel_drops = KernelReceiveDrops() - kernel_before;
  run.transport_drops = static_cast<double>(downloader.Dm().Transport().DroppedDatagrams());
  return run;
}

void BM_RawUdp1KiB(benchmark::State& state) {
  RawUdp raw;
  for (auto _ : state) raw = Raw();
  state.counters["bytes_per_second"] = raw.bytes_per_second;
  state.counters["receive_cpu_s_per_GiB"] = raw.receive_cpu_s_per_GiB;
  state.counters["send_cpu_s_per_GiB"] = raw.send_cpu_s_per_GiB;
}
BENCHMARK(BM_RawUdp1KiB)->Iterations(1)->Unit(benchmark::kMillisecond);

// A same-LAN source is asked for at most 500 blocks of 1 KiB per 50 ms tick.
constexpr double kOneSourceCeiling = 500.0 * 1024 / 0.050;
constexpr std::uint64_t kDownloadSize = 64ull << 20;

const std::filesystem::path& SharedFile() {
  static TempDir dir;
  static const auto file = MakeFile(dir / "shared" / "big.bin", kDownloadSize, false);
  return file;
}

// Bytes per second while the blocks flowed; the whole download's rate when the
// end was not seen.
double BlockRate(const Run& run) {
  const double seconds = run.block_seconds > 0 ? run.block_seconds : run.seconds;
  return static_cast<double>(run.bytes) / seconds;
}

// The one-source rate of this run: five sources are held to five times it.
double OneSourceRate() {
  static const double rate = [] {
    const Run run = Download(SharedFile(), kDownloadSize, 1, 100000, true, 120s);
    return BlockRate(run);
  }();
  return rate;
}

void BM_Download(benchmark::State& state) {
  const int sources = static_cast<int>(state.range(0));
  const RawUdp& raw = Raw();
  Run run;
  for (auto _ : state) run = Download(SharedFile(), kDownloadSize, sources, 100000, true, 120s);
  const double rate = BlockRate(run);
  const double gib = static_cast<double>(run.bytes) / (1ull << 30);
  state.counters["finished"] = run.finished;
  state.counters["bytes_per_second"] = rate;
  state.counters["whole_download_bytes_per_second"] = static_cast<double>(run.bytes) / run.seconds;
  state.counters["raw_udp_bytes_per_second"] = raw.bytes_per_second;
  state.counters["ratio_to_raw_udp"] = rate / raw.bytes_per_second;
  state.counters["ceiling_bytes_per_second"] =
      sources == 1 ? kOneSourceCeiling : sources * OneSourceRate();
  state.counters["sender_cpu_s_per_GiB"] = run.sender_cpu / gib;
  state.counters["receiver_cpu_s_per_GiB"] = run.receiver_cpu / gib;
  state.counters["raw_send_cpu_s_per_GiB"] = raw.send_cpu_s_per_GiB;
  state.counters["raw_receive_cpu_s_per_GiB"] = raw.receive_cpu_s_per_GiB;
  state.counters["kernel_receive_drops"] = run.kernel_drops;
  state.counters["transport_queue_drops"] = run.transport_drops;
}
BENCHMARK(BM_Download)->Arg(1)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PacedDownload(benchmark::State& state) {
  TempDir dir;
  constexpr std::uint64_t kSize = 8ull << 20;
  const auto file = MakeFile(dir / "shared" / "paced.bin", kSize, false);
  Run run;
  for (auto _ : state) run = Download(file, kSize, 1, 40, false, 10s);
  // The first file information round costs one 1000 ms source interval at most.
  const double formula = 10.0 * 1024 / 0.250;
  const double rate = static_cast<double>(run.bytes) / run.seconds;
  state.counters["bytes_per_second"] = rate;
  state.counters["formula_bytes_per_second"] = formula;
  state.counters["ratio_to_formula"] = rate / formula;
}
BENCHMARK(BM_PacedDownload)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Download4GiB(benchmark::State& state) {
  TempDir dir;
  constexpr std::uint64_t kSize = 4ull << 30;
  const auto file = MakeFile(dir / "shared" / "huge.bin", kSize, true);
  const long before = PeakKiB();
  Run run;
  for (auto _ : state) run = Download(file, kSize, 1, 100000, true, 20s);
  state.counters["bytes_moved"] = static_cast<double>(run.bytes);
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakKiB());
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakKiB() - before);
}
BENCHMARK(BM_Download4GiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
