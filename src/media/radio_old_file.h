#pragma once
// "RadioOld.dll", the world station list: one text enciphered as a whole with
// the hex string cipher under the radio key (GBK inside). Deciphered it is a
// run of six-line records, one per node in tree order:
//   "[" n "]" / "type=" 1 station, 0 folder / "leve=" depth (1 = top) /
//   "titl=" title / "rtsp=" address / "menu=" programme page.
// A value is whatever follows the first five characters of its line; the
// labels are not compared. A trailing partial record is ignored.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::media {

inline constexpr const char* kRadioOldFile = "RadioOld.dll";
// A hostile or broken download cannot make the tree unbounded.
inline constexpr std::size_t kMaxRadioOldFileBytes = 16u << 20;
inline constexpr std::size_t kMaxRadioOldRecords = 100000;

struct RadioOldRecord {
  bool folder = false;
  int level = 1;
  std::string title;
  std::string url;
  std::string menu;
};

std::vector<RadioOldRecord> ParseRadioOld(std::string_view text);  // deciphered UTF-8 text
std::string FormatRadioOld(const std::vector<RadioOldRecord>& records);

// A missing, oversized or unreadable file gives no records.
std::vector<RadioOldRecord> ReadRadioOldFile(const std::filesystem::path& file);
bool WriteRadioOldFile(const std::filesystem::path& file, const std::vector<RadioOldRecord>& records);

}  // namespace corvane::media
