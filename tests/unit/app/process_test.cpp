/*
 * Runs KillOwnProcess in a death-test child and checks that it exits with code 0 without running
 * atexit handlers. The registered handler would create the marker file, so the file must not exist
 * afterwards.
 */
#include "app/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support_temp_dir.h"

namespace corvane::app {
namespace {

std::filesystem::path marker_file;

void WriteMarker() {
  if (std::FILE* file = std::fopen(marker_file.c_str(), "w")) std::fclose(file);
}

TEST(KillOwnProcessDeathTest, ExitsAtOnceWithCodeZeroSkippingExitHandlers) {
  corvane::testing::TempDir dir;
  marker_file = dir / "atexit-ran";
  EXPECT_EXIT(
      {
        std::atexit(WriteMarker);
        KillOwnProcess();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(marker_file));
}

}  // namespace
}  // namespace corvane::app
