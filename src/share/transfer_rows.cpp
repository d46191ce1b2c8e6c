/*
 * Splits the component's status texts into row structs by their 0x06, 0x07 and 0x05 separators,
 * and prices a download by its size in points.
 */
#include "share/transfer_rows.h"

#include "app/text_list.h"

namespace corvane::share {

std::vector<DownloadRow> ParseDownloadRows(const std::string& text) {
  std::vector<DownloadRow> rows;
  for (const std::string& download : app::SplitText(text, '\x06')) {
    const std::vector<std::string> lines = app::SplitText(download, '\x07', true);
    const std::vector<std::string> items = app::SplitText(lines[0], '\x05', true, 8);
    // Only the exact text "0" clears stalled; any other text, empty included, leaves it set.
    DownloadRow row{items[0], items[1], items[2], items[3] != "0", items[4], items[5], items[6], items[7], {}};
    // Every line after the download's own line becomes one SourceRow.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> source = app::SplitText(lines[i], '\x05', true, 3);
      row.source_rows.push_back({source[0], source[1], source[2]});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<UploadRow> ParseUploadRows(const std::string& text) {
  std::vector<UploadRow> rows;
  for (const std::string& entry : app::SplitText(text, '\x06')) {
    const std::vector<std::string> items = app::SplitText(entry, '\x05', true, 5);
    rows.push_back({items[0], items[1], items[2], items[3], items[4]});
  }
  return rows;
}

int DownloadCost(std::int64_t size) {
  constexpr std::int64_t kMiB = 1048576;
  if (size < kMiB / 2) return 0;
  if (size <= kMiB) return 1;
  // For example 5.5 MiB (5767168 bytes) gives 5, and 20 MiB - 1 byte gives 19; exactly 20 MiB
  // falls through to 20.
  if (size <= 20 * kMiB - 1) return static_cast<int>(size / kMiB);
  return 20;
}

}  // namespace corvane::share
