#pragma once
// Downhis.ini, the resumable download list in the work folder:
//
//   [Count]
//   Count=<downloads in the list, every type>
//
//   [File_<i>]
//   File_<i>FileID=...          (then FileDir, SendDir, LastUserName,
//   ...                          FRecvSizeCount, FileSize, FileSUMID,
//   File_<i>PCID=...             FFinishModList, PCID)
//
// one section per normal download, i its position in the list. FFinishModList
// holds one entry per block joined by ",": the block's number while missing,
// "-1" once received. Text values are GBK on disk, UTF-8 here.
//
// Reading looks each key up at the start of a line (without regard to case),
// takes the text after the first "=", and continues a value on following lines
// that begin with a TAB (a line break inside a value is written that way).
// Damaged text never throws: what cannot be read is left out.
//
// The file is replaced whole through a temporary file and a rename, so a crash
// or a power cut leaves either the old list or the new one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::share {

inline constexpr std::string_view kDownListFileName = "Downhis.ini";
inline constexpr std::string_view kTempDownFolder = "TempDown";
inline constexpr std::string_view kTempDownExtension = ".pnd";
// A finished file copied to a destination on another file system is written
// under its name followed by this, then renamed into place.
inline constexpr std::string_view kMoveCopySuffix = ".corvane-move";

// One download as the file keeps it. The block map is one byte per block, as
// the download keeps it in memory; the file's text form exists only on disk.
struct DownListEntry {
  std::size_t index = 0;          // the download's position in the list: "File_" + index
  std::string file_id;            // FileID
  std::string file_dir;           // destination path
  std::string send_dir;           // holder-side path, empty unless a friend offered the file
  std::string last_user_name;     // account number of the last source, decimal text
  std::int64_t received_bytes = 0;  // FRecvSizeCount
  std::int64_t file_size = 0;
  std::string file_sum_id;        // FileSUMID, empty until a source answered
  // One flag per block (BlockCount(file_size) of them): 1 once received.
  std::vector<std::uint8_t> received;
  std::string pcid;
};

// Writes the list: `count` is the number of downloads of every type, `entries`
// the normal downloads with their positions. Each block list names exactly
// the blocks of file_size (flags beyond them are left out, missing flags read
// as missing blocks). False (the old file untouched) when the file cannot be
// written.
bool SaveDownList(const std::filesystem::path& file, std::size_t count,
                  std::span<const DownListEntry> entries);

// The entries of the file's text, in ascending index below Count. Left out:
// entries without FileDir, without a positive FileSize, or whose FFinishModList
// has fewer entries than the file has blocks (a damaged entry: a whole list is
// always written); list entries beyond the last block are ignored.
std::vector<DownListEntry> ParseDownList(std::string_view text);

// Reads `file` (a missing file is an empty list) and also leaves out entries
// that have received bytes but whose temporary file in `work_folder` is gone.
std::vector<DownListEntry> LoadDownList(const std::filesystem::path& file,
                                        const std::filesystem::path& work_folder);

// The temporary file of a download: work folder, "TempDown", the destination's
// file name followed by ".pnd".
std::filesystem::path TempDownPath(const std::filesystem::path& work_folder,
                                   const std::filesystem::path& destination);

}  // namespace corvane::share
