/*
 * Saves the download list, deletes the unlisted temporary files, then stops every download. The
 * list is saved before anything is stopped, so the stopped downloads can resume from it. The
 * listed names are read before the folder is scanned.
 */
#include "share/transfer_shutdown.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "share/down_list_file.h"

namespace corvane::share {

void StopTransfersForShutdown(TTCPTransFile& transfer, const std::filesystem::path& work_folder) {
  namespace fs = std::filesystem;
  transfer.SaveDownloadList();
  const std::vector<fs::path> listed = transfer.TempFileNames();
  // One error_code serves every filesystem call, so a missing folder or a failed comparison is
  // reported there and never thrown. equivalent gives false on an error, so such a file does not
  // count as listed.
  std::error_code error;
  const fs::path temp_folder = work_folder / kTempDownFolder;
  std::vector<fs::path> unlisted;
  for (const auto& entry : fs::directory_iterator(temp_folder, error)) {
    const fs::path& file = entry.path();
    if (file.extension() != kTempDownExtension || !entry.is_regular_file(error)) continue;
    const bool kept = std::any_of(listed.begin(), listed.end(), [&](const fs::path& path) {
      return fs::equivalent(path, file, error);
    });
    if (!kept) unlisted.push_back(file);
  }
  // Files are removed only after the directory iteration has ended.
  for (const fs::path& file : unlisted) fs::remove(file, error);
  transfer.StopAllDownloads();
}

}  // namespace corvane::share
