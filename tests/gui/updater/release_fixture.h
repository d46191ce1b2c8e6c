#pragma once
// A real community server with a release on its site, and the folders of one
// installation: the release holds a stand-in `corvane` (a shell script that
// writes the version it carries into "started.txt" beside itself), so a test
// sees which client program lofthaul started.

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "integration/server_process.h"
#include "support_temp_dir.h"
#include "updater/folder_zip.h"
#include "updater/package_signature.h"

namespace corvane::testing {

class ReleaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    keys = updater::NewSigningKeys();
    key_file = dir / "release.key";
    ASSERT_TRUE(updater::WriteSecretKeyFile(key_file, keys));
    setenv("CORVANE_SITE_URL", SiteUrl().c_str(), 1);
    setenv("CORVANE_KEY_RELEASE", keys.public_hex.c_str(), 1);
    install = dir / "install";
    std::filesystem::create_directories(install);
  }
  void TearDown() override { unsetenv("CORVANE_KEY_RELEASE"); }

  std::string SiteUrl() const { return "http://127.0.0.1:" + std::to_string(server.HttpPort()); }

  // A ZIP of a release folder whose client program reports `version`.
  std::filesystem::path MakeReleaseArchive(const std::string& version) {
    const std::filesystem::path folder = dir / ("release-" + version);
    WriteFileBytes(folder / "corvane",
                   "#!/bin/sh\necho " + version + " > \"$(dirname \"$0\")/started.txt\"\n");
    std::filesystem::permissions(folder / "corvane", std::filesystem::perms::owner_all);
    WriteFileBytes(folder / "Radio" / "Radiohot.ini", "[ver]\nver=" + version + "\n");
    const std::filesystem::path archive = dir / ("release-" + version + ".zip");
    EXPECT_TRUE(updater::ZipFolder(archive, folder));
    return archive;
  }

  // Publishes the archive signed with the trusted key through the admin command line.
  void PublishSigned(const std::filesystem::path& archive) {
    const ProcessRun run = server.Admin({"publish", "release", archive.string(), "--key", key_file.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  // Puts bytes on the site as the release, bypassing the signing publisher.
  void PlaceOnSite(const std::string& bytes) {
    WriteFileBytes(server.DataDir() / "site" / "NewVer" / "Corvane.rar", bytes);
  }

  // The version the started client program wrote, waiting up to `limit`.
  std::string StartedVersion(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::filesystem::path marker = install / "started.txt";
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = ReadFileBytes(marker);
      if (!text.empty()) return text.substr(0, text.find('\n'));
      QTest::qWait(50);
    }
    return {};
  }

  TempDir dir;
  ServerProcess server;
  updater::SigningKeys keys;
  std::filesystem::path key_file;
  std::filesystem::path install;  // lofthaul's folder
};

}  // namespace corvane::testing
