// The player strip must keep the UI thread turning while a stream opens and
// buffers and while a listening download's file waits for data. The real
// strip (TPlayerForm, its Player and the libmpv engine, audio output "null")
// plays:
//   - a radio address on a loopback server of our own that answers an MP3
//     stream slowly: its headers and a few KB, then a chunk every second
//     (less than playback needs, so the engine buffers again and again),
//     then the next station as slow, then stop;
//   - an address whose server accepts and never answers, then stop; one
//     that refuses the connection; and, while the silent one opens, a local
//     file played instead and a switch to the refusing one;
//   - a growing file whose readable mark stays put for two seconds with the
//     engine's reader waiting at it, then moves on to the end, where the
//     strip starts the next row.
// Measured is the longest gap between turns of the UI event loop (ticks of
// a 1 ms timer), the calls into the strip included. Milliseconds, wall
// clock; the "_cpu_" counters are the UI thread's CPU time in the longest
// turn, which tells a turn that waited (small) from one that worked or was
// not scheduled on a loaded machine. Needs a display (Xvfb) or
// QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/a_music.h"
#include "media/growing_file.h"
#include "media/play_options.h"
#include "media/ui/player_form.h"
#include "support_free_port.h"
#include "support_media_clips.h"
#include "support_temp_dir.h"

namespace {

using namespace corvane;

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times the UI thread's turns by the gaps between ticks of a 1 ms timer;
// keeps the longest since Begin.
class TurnClock {
 public:
  TurnClock() {
    ticks_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks_, &QTimer::timeout, [this] { EndTurn(); });
    ticks_.start(1);
  }

  void Begin() {
    longest_ms_ = 0;
    longest_cpu_ms_ = 0;
    turn_.restart();
    turn_cpu_ = ThreadCpuMs();
  }
  void EndTurn() {
    longest_ms_ = std::max(longest_ms_, turn_.nsecsElapsed() / 1e6);
    longest_cpu_ms_ = std::max(longest_cpu_ms_, ThreadCpuMs() - turn_cpu_);
    turn_.restart();
    turn_cpu_ = ThreadCpuMs();
  }
  double LongestMs() const { return longest_ms_; }
  double LongestCpuMs() const { return longest_cpu_ms_; }

 private:
  QTimer ticks_;
  QElapsedTimer turn_;
  double turn_cpu_ = 0;
  double longest_ms_ = 0;
  double longest_cpu_ms_ = 0;
};

// The longest turn of one step of a case over all its runs, wall and CPU.
struct Longest {
  double ms = 0;
  double cpu_ms = 0;
  void Take(const TurnClock& clock) {
    ms = std::max(ms, clock.LongestMs());
    cpu_ms = std::max(cpu_ms, clock.LongestCpuMs());
  }
  void Report(benchmark::State& state, const std::string& step) const {
    state.counters["longest_turn_" + step + "_ms"] = ms;
    state.counters["longest_turn_" + step + "_cpu_ms"] = cpu_ms;
  }
};

// Runs the event loop for `ms`, or until `done` holds (checked every 10 ms).
void RunFor(int ms, const std::function<bool()>& done = {}) {
  QEventLoop loop;
  QTimer end;
  end.setSingleShot(true);
  QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
  end.start(ms);
  QTimer check;
  if (done) {
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    check.start(10);
  }
  loop.exec();
}

// A loopback HTTP server on a thread of its own that answers every request
// with an MP3 stream: the headers and `first` bytes, then `chunk` bytes
// every second, from the start of `body` round and round. With `silent` it
// accepts and never sends a byte.
class SlowStreamServer {
 public:
  SlowStreamServer(std::string body, std::size_t first, std::size_t chunk, bool silent)
      : body_(std::move(body)), first_(first), chunk_(chunk), silent_(silent) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0 && listen(listener_, 8) == 0)
      port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowStreamServer() {
    stop_ = true;
    thread_.join();
    for (const Client& client : clients_) close(client.fd);
    close(listener_);
  }
  SlowStreamServer(const SlowStreamServer&) = delete;
  SlowStreamServer& operator=(const SlowStreamServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/live.mp3"; }
  int Accepted() const { return accepted_; }

 private:
  struct Client {
    int fd = -1;
    bool answered = false;
    std::size_t sent = 0;  // bytes of the stream so far
    std::chrono::steady_clock::time_point next_chunk{};
  };

  void Serve() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 20) > 0) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          clients_.push_back({fd});
          ++accepted_;
        }
      }
      if (silent_) continue;
      const auto now = std::chrono::steady_clock::now();
      for (Client& client : clients_) {
        if (client.fd < 0) continue;
        if (!client.answered) {
          // The request is read once it is there (headers of one packet).
          pollfd request{client.fd, POLLIN, 0};
          if (poll(&request, 1, 0) <= 0) continue;
          char buffer[4096];
          if (recv(client.fd, buffer, sizeof buffer, 0) <= 0) {
            Drop(client);
            continue;
          }
          const std::string headers = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: bench\r\n\r\n";
          client.answered = Send(client, headers) && SendStream(client, first_);
          client.next_chunk = now + std::chrono::seconds(1);
        } else if (now >= client.next_chunk) {
          SendStream(client, chunk_);
          client.next_chunk = now + std::chrono::seconds(1);
        }
      }
    }
  }

  bool Send(Client& client, const std::string& bytes) {
    if (send(client.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) return true;
    Drop(client);
    return false;
  }
  bool SendStream(Client& client, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
      const std::size_t at = client.sent % body_.size();
      const std::size_t take = std::min(bytes - out.size(), body_.size() - at);
      out.append(body_, at, take);
      client.sent += take;
    }
    return client.fd >= 0 && Send(client, out);
  }
  static void Drop(Client& client) {
    close(client.fd);
    client.fd = -1;
  }

  const std::string body_;
  const std::size_t first_;
  const std::size_t chunk_;
  const bool silent_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<Client> clients_;  // the server's thread only
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A slow station: playing it from PlayRadioUrl through five seconds of a
// stream that arrives at half the rate it plays (32 kbit/s MP3: 8 KB at
// once, 2 KB a second after), then the next station (as slow) for two
// seconds, then the strip's stop.
void BM_RadioSlowStream(benchmark::State& state) {
  corvane::testing::TempDir dir;
  if (!corvane::testing::MakeMp3Clip(dir / "clip.mp3", 30.0)) {
    state.SkipWithError("sox/lame missing? run scripts/install-deps");
    return;
  }
  const std::string clip = ReadWhole(dir / "clip.mp3");
  media::ui::TPlayerForm strip(QStringLiteral("null"), {});
  media::Player& player = strip.Logic();
  TurnClock clock;
  Longest open_turn, next_turn, stop_turn;
  int played = 0;
  for (auto _ : state) {
    SlowStreamServer server(clip, 8 * 1024, 2 * 1024, false);
    clock.Begin();
    player.PlayRadioUrl(server.Url(), "慢电台");
    RunFor(5000);
    open_turn.Take(clock);
    if (strip.Logic().Engine().Position() > 0) ++played;

    // The next station, as slow, while this one buffers.
    SlowStreamServer next(clip, 8 * 1024, 2 * 1024, false);
    clock.Begin();
    player.PlayRadioUrl(next.Url(), "下一台");
    RunFor(2000);
    next_turn.Take(clock);

    clock.Begin();
    player.Stop();
    RunFor(300);
    stop_turn.Take(clock);
  }
  open_turn.Report(state, "open_and_buffer");
  next_turn.Report(state, "next_station");
  stop_turn.Report(state, "stop");
  // How many runs played some of the stream (the measurement's sanity).
  state.counters["runs_that_played"] = played;
}
BENCHMARK(BM_RadioSlowStream)->Unit(benchmark::kMillisecond)->Iterations(3);

// A station that never answers (accepted, then silence) for three seconds,
// then the strip's stop; then one that refuses the connection, until the
// failure reached the strip; then, each while the silent one is opening, a
// local file played instead, and a switch to the refusing station.
void BM_RadioSilentAndRefused(benchmark::State& state) {
  corvane::testing::TempDir dir;
  const std::filesystem::path local = dir / "local.wav";
  if (!corvane::testing::MakeWavClip(local, 3.0)) {
    state.SkipWithError("sox missing? run scripts/install-deps");
    return;
  }
  int failures = 0;
  media::ui::PlayerFormHooks hooks;
  hooks.show_play_error = [&](const QString&) { ++failures; };
  media::ui::TPlayerForm strip(QStringLiteral("null"), std::move(hooks));
  media::Player& player = strip.Logic();
  TurnClock clock;
  Longest silent_turn, refused_turn, local_turn, switch_turn;
  int refused_seen = 0;
  for (auto _ : state) {
    SlowStreamServer silent("", 0, 0, true);
    const std::string refusing = "http://127.0.0.1:" +
                                 std::to_string(corvane::testing::FreeLoopbackPort(SOCK_STREAM)) + "/live.mp3";

    clock.Begin();
    player.PlayRadioUrl(silent.Url(), "不说话");
    RunFor(3000);
    player.Stop();
    RunFor(300);
    silent_turn.Take(clock);

    const int before = failures;
    clock.Begin();
    player.PlayRadioUrl(refusing, "拒绝");
    RunFor(3000, [&] { return failures > before; });
    RunFor(200);
    refused_turn.Take(clock);
    if (failures > before) ++refused_seen;

    player.PlayRadioUrl(silent.Url(), "不说话");
    RunFor(1000);
    clock.Begin();
    player.PlayFile(local.string(), false);
    RunFor(500);
    local_turn.Take(clock);

    player.PlayRadioUrl(silent.Url(), "不说话");
    RunFor(1000);
    clock.Begin();
    player.PlayRadioUrl(refusing, "拒绝");
    RunFor(3000, [&] { return failures > before + 1; });
    RunFor(200);
    switch_turn.Take(clock);
    player.Stop();
    RunFor(100);
  }
  silent_turn.Report(state, "silent_then_stop");
  refused_turn.Report(state, "refused");
  local_turn.Report(state, "local_file_after_silent");
  switch_turn.Report(state, "switch_from_silent");
  // How many runs reported the refusal on the strip.
  state.counters["refusals_reported"] = refused_seen;
}
BENCHMARK(BM_RadioSilentAndRefused)->Unit(benchmark::kMillisecond)->Iterations(3);

// Listening while a file downloads: a quarter of an 8-second clip arrived in
// order; the engine reads to the mark and waits there, the strip pauses and
// asks for more; two seconds later the rest arrives and playback goes on to
// the clip's end, where the strip starts the next row (the same one, the
// list holding one); then the strip's stop. Measured: the open until the
// reader waits at the mark, the two seconds at the mark, from the move on
// until the next row started, and the stop.
void BM_GrowingFileHeldAtMark(benchmark::State& state) {
  corvane::testing::TempDir dir;
  const std::filesystem::path clip = dir / "source.mp3";
  if (!corvane::testing::MakeDenseMp3Clip(clip, 8.0)) {
    state.SkipWithError("sox/lame missing? run scripts/install-deps");
    return;
  }
  const std::string data = ReadWhole(clip);
  const auto size = static_cast<std::int64_t>(data.size());
  const std::int64_t mark = size / 4;
  const std::filesystem::path part = dir / "part.mp3";
  // The listening download's file has its full length from the start, the
  // part not yet downloaded zeros; the rest is written in place as it
  // arrives.
  const auto write_part = [&](bool whole) {
    std::string bytes = data;
    if (!whole) std::fill(bytes.begin() + mark, bytes.end(), '\0');
    std::fstream out(part, std::ios::in | std::ios::out | std::ios::binary);
    if (!out) out.open(part, std::ios::out | std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };

  media::ListenProgress progress{mark, size, mark, 0};
  int continues = 0;
  int starts = 0;
  media::ui::PlayerFormHooks hooks;
  hooks.listen_start = [&](const media::TAMusic&, const std::string&) { return ++starts > 0; };
  hooks.listen_target = [&](const media::TAMusic&) { return part.string(); };
  hooks.listen_progress = [&](const std::string&) { return std::optional<media::ListenProgress>(progress); };
  hooks.listen_continue = [&](const std::string&) { ++continues; };
  media::ui::TPlayerForm strip(QStringLiteral("null"), std::move(hooks));
  media::Player& player = strip.Logic();
  strip.List().Add(media::NetworkMusic("听着下载.mp3", size));
  TurnClock clock;
  Longest open_turn, held_turn, on_turn, stop_turn;
  int held_runs = 0, ended_runs = 0;
  for (auto _ : state) {
    write_part(false);
    progress = {mark, size, mark, 0};
    const int asked = continues;
    player.StepPlayList(media::kStepSame);
    clock.Begin();
    player.NotifyPlayOnline(player.ListeningKey(), part.string(), false);
    const auto held = [&] { return player.Engine().WaitingForData() && continues > asked; };
    RunFor(5000, held);
    if (held()) ++held_runs;
    open_turn.Take(clock);

    clock.Begin();
    RunFor(2000);
    held_turn.Take(clock);

    clock.Begin();
    write_part(true);
    progress = {size, size, size, 0};
    const int started = starts;
    player.NotifyPlayOnline(player.ListeningKey(), part.string(), true);
    RunFor(15000, [&] { return starts > started; });
    if (starts > started) ++ended_runs;
    RunFor(300);
    on_turn.Take(clock);

    clock.Begin();
    player.Stop();
    RunFor(300);
    stop_turn.Take(clock);
  }
  open_turn.Report(state, "open_until_at_mark");
  held_turn.Report(state, "held_at_mark");
  on_turn.Report(state, "move_on_to_next_row");
  stop_turn.Report(state, "stop");
  // How many runs saw the reader wait at the mark and the strip ask for more,
  // and how many played on to the clip's end.
  state.counters["runs_held_at_mark"] = held_runs;
  state.counters["runs_played_to_end"] = ended_runs;
}
BENCHMARK(BM_GrowingFileHeldAtMark)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
