#pragma once
// Names of the listening file: program folder, "OnlineListen", "Online" or
// "Online1" and the destination's extension. Consecutive listening downloads
// alternate between the two, the first after start using "Online1", so the file
// the player still holds open is never the one a new listening download
// prepares. One object per program; Next may be called from any thread.

#include <atomic>
#include <filesystem>

namespace corvane::share {

class ListeningFileName {
 public:
  std::filesystem::path Next(const std::filesystem::path& program_folder,
                             const std::filesystem::path& destination);

 private:
  std::atomic<unsigned> taken_{0};
};

}  // namespace corvane::share
