#pragma once
// The transfer page's row models, read from the component's two status texts:
// downloads separated by 0x06, each one's own line and its source lines by
// 0x07, the items of a line by 0x05; upload entries likewise.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::share {

struct SourceRow {
  std::string account;
  std::string received;
  std::string speed;
};

struct DownloadRow {
  std::string file_id;
  std::string name;
  std::string sources;
  bool stalled = true;
  std::string percent;
  std::string remaining;
  std::string received_of_size;
  std::string speed;
  std::vector<SourceRow> source_rows;
};

struct UploadRow {
  std::string file_id;
  std::string name;
  std::string account;
  std::string sent_of_size;
  std::string speed;
};

std::vector<DownloadRow> ParseDownloadRows(const std::string& text);
std::vector<UploadRow> ParseUploadRows(const std::string& text);

// The download cost in points: below 512 KiB none, up to 1 MiB one, up to
// 20 MiB - 1 byte the whole MiBs, above that 20.
int DownloadCost(std::int64_t size);

}  // namespace corvane::share
