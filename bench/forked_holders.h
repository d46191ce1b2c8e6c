#pragma once
// Holders for the transfer benchmarks: whole peers made in a forked child, so
// the holders' CPU time is counted apart from the benchmark's own. The child
// ends with the benchmark, however that ends.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support_transfer_peer.h"

namespace corvane::bench {

class ForkedHolders {
 public:
  // Makes holder `index` (0..count-1) in the child.
  using MakeHolder = std::function<std::unique_ptr<testing::TransferPeer>(int index)>;

  ForkedHolders(int count, const MakeHolder& make) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(pipe_ends[0]);
      std::vector<std::unique_ptr<testing::TransferPeer>> holders;
      for (int i = 0; i < count; ++i) {
        holders.push_back(make(i));
        const int port = holders.back()->Port();
        [[maybe_unused]] auto written = ::write(pipe_ends[1], &port, sizeof port);
      }
      for (;;) ::pause();
    }
    ::close(pipe_ends[1]);
    for (int i = 0; i < count; ++i) {
      int port = 0;
      if (::read(pipe_ends[0], &port, sizeof port) == sizeof port) ports_.push_back(port);
    }
    ::close(pipe_ends[0]);
  }
  ~ForkedHolders() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ForkedHolders(const ForkedHolders&) = delete;
  ForkedHolders& operator=(const ForkedHolders&) = delete;

  // The holders' UDP ports, in holder order; fewer than asked when the child failed.
  const std::vector<int>& Ports() const { return ports_; }

  // User and system CPU seconds the holders have spent so far.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = -1;
  std::vector<int> ports_;
};

}  // namespace corvane::bench
