#pragma once
// The transfers' part of the program's shutdown: the download list is saved,
// every temporary file in TempDown that no download lists is deleted, then
// every transferring normal download is stopped and removed (it resumes from
// the saved list at the next start).

#include <filesystem>

#include "share/tcp_trans_file.h"

namespace corvane::share {

void StopTransfersForShutdown(TTCPTransFile& transfer, const std::filesystem::path& work_folder);

}  // namespace corvane::share
