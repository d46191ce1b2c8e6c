/*
 * Hands out one of two listening file names, alternating by a shared atomic counter.
 */
#include "share/listening_file_name.h"

namespace corvane::share {

std::filesystem::path ListeningFileName::Next(const std::filesystem::path& program_folder,
                                              const std::filesystem::path& destination) {
  // fetch_add returns the count before the increment: 0 gives "Online1", 1 gives "Online", and so
  // on.
  std::filesystem::path name = taken_.fetch_add(1) % 2 == 0 ? "Online1" : "Online";
  name += destination.extension();
  return program_folder / "OnlineListen" / name;
}

}  // namespace corvane::share
