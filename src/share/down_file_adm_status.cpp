// TDownFileAdm: the status text of normal downloads, rebuilt by the status
// thread every 200 ms, and the once-a-second close of the speed counters.
#include <random>

#include "app/text_format.h"
#include "share/down_file_adm.h"

namespace corvane::share {
namespace {

// received / size x 10000 rounded with halves to even, shown as "dd.dd%".
std::string Percentage(std::int64_t received, std::int64_t size) {
  if (size <= 0) return "00.00%";
  const std::int64_t scaled = received * 10000;
  std::int64_t hundredths = scaled / size;
  const std::int64_t twice_rest = 2 * (scaled % size);
  if (twice_rest > size || (twice_rest == size && hundredths % 2 != 0)) ++hundredths;
  return app::FormatPercent(10000, hundredths);
}

std::string TwoDigits(std::int64_t value) { return app::PadLeftZeros(std::to_string(value), 2); }

// (size - received) div the bytes of this second, as hh:mm:ss.
std::string RemainingTime(std::int64_t size, std::int64_t received, std::int64_t this_second) {
  if (this_second <= 0) return "00:00:00";
  const std::int64_t seconds = std::max<std::int64_t>(0, size - received) / this_second;
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60);
}

// Last second's bytes x a random 90..109 div 100, so a steady rate still moves.
std::int64_t ShownSpeed(std::int64_t last_second) {
  thread_local std::mt19937 generator{std::random_device{}()};
  if (last_second <= 0) return 0;
  return last_second * std::uniform_int_distribution<std::int64_t>(90, 109)(generator) / 100;
}

}  // namespace

std::string TDownFileAdm::StatusText(bool close_second) {
  std::lock_guard guard(lock_);
  std::string text;
  for (const auto& owned : downloads_) {
    TADownFile& download = *owned;
    if (download.type != DownType::kNormal) {
      // Not on the transfer page, but a listening download's speed shows on the player strip.
      if (close_second) {
        download.bytes_last_second = download.bytes_this_second;
        download.bytes_this_second = 0;
      }
      continue;
    }
    std::string source_part;
    std::int64_t speed_sum = 0;
    for (const TAFileSource& source : download.sources) {
      const std::int64_t speed = ShownSpeed(source.bytes_last_second);
      speed_sum += speed;
      source_part += '\x07' + std::to_string(source.account) + '\x05' +
                     app::FormatSize(source.bytes_received) + '\x05' + app::FormatSize(speed);
    }
    const auto size = static_cast<std::int64_t>(download.size);
    text += '\x06';
    text += download.file_id + '\x05' +
            std::filesystem::path(download.destination).filename().string() + '\x05' +
            std::to_string(download.sources.size()) + '\x05' + (download.stalled ? "1" : "0") +
            '\x05' +
            (download.bytes_received == size ? std::string("100.00%")
                                             : Percentage(download.bytes_received, size)) +
            '\x05' + RemainingTime(size, download.bytes_received, download.bytes_this_second) +
            '\x05' + app::FormatSize(download.bytes_received) + "/" + app::FormatSize(size) +
            '\x05' + app::FormatSize(speed_sum) + source_part;
    if (close_second) {
      download.bytes_last_second = download.bytes_this_second;
      download.bytes_this_second = 0;
      ++download.idle_seconds;
      if (download.idle_seconds > 1) download.stalled = true;
      for (TAFileSource& source : download.sources) {
        source.bytes_last_second = source.bytes_this_second;
        source.bytes_this_second = 0;
      }
    }
  }
  return text;
}

std::size_t TDownFileAdm::NormalDownloadCount() const {
  std::lock_guard guard(lock_);
  return static_cast<std::size_t>(
      std::count_if(downloads_.begin(), downloads_.end(),
                    [](const auto& d) { return d->type == DownType::kNormal; }));
}

}  // namespace corvane::share
