// The update package passed between clients: who offers and who fetches, and
// what a downloaded package may leave in the update folder.

#include "updater/peer_update.h"

#include <gtest/gtest.h>

#include "support_temp_dir.h"
#include "updater/folder_zip.h"

namespace corvane::updater {
namespace {
namespace fs = std::filesystem;
using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

TEST(PeerUpdate, RoleFollowsTheNewestVersionTheUpdateTypeAndThePackage) {
  struct Case {
    const char* update_type;
    const char* latest;
    std::int64_t size;
    PeerUpdateRole role;
  };
  // The latest version is compared in thousandths against this build, which the cases place at
  // 1002. For example, 1.0024 rounds to 1002 (offer) and 1.0025 rounds to 1003 (fetch). Update
  // types "1" and "2" both enable peer distribution, and "0" turns it off. A package size of zero
  // or less, or text that is not a version, gives kNone.
  const Case cases[] = {
      {"1", "1.002", 100, PeerUpdateRole::kOffer},  // this build is the newest
      {"2", "1.0024", 100, PeerUpdateRole::kOffer},  // rounds to 1002
      {"1", "1.0025", 100, PeerUpdateRole::kFetch},  // rounds to 1003
      {"1", "1.003", 100, PeerUpdateRole::kFetch},
      {"2", "2.5", 100, PeerUpdateRole::kFetch},
      {"0", "1.003", 100, PeerUpdateRole::kNone},   // peer distribution off
      {"0", "1.002", 100, PeerUpdateRole::kNone},
      {"1", "1.003", 0, PeerUpdateRole::kNone},     // no package named
      {"1", "1.003", -5, PeerUpdateRole::kNone},
      {"1", "new", 100, PeerUpdateRole::kNone},     // no version at all
      {"1", "", 100, PeerUpdateRole::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PeerUpdateRoleFor(c.update_type, c.latest, c.size), c.role)
        << "type " << c.update_type << " latest " << c.latest << " size " << c.size;
}

class PeerPackageTest : public ::testing::Test {
 protected:
  // Each test gets a fresh key pair, the release folder zipped into release.zip, and an empty
  // home/Up folder where packages are dropped.
  void SetUp() override {
    keys = NewSigningKeys();
    WriteFileBytes(dir / "release" / "corvane", "new program");
    WriteFileBytes(dir / "release" / "Radio" / "Radiohot.ini", "[ver]\nver=1003\n");
    ASSERT_TRUE(ZipFolder(dir / "release.zip", dir / "release"));
    up = dir / "home" / "Up";
    fs::create_directories(up);
  }

  // Signs release.zip into Up/Corvane.rar. A failed signing is reported through EXPECT_TRUE, but
  // the path is still returned so the test goes on.
  fs::path SignedPackage(const std::string& secret_hex) {
    const fs::path package = up / "Corvane.rar";
    EXPECT_TRUE(SignPackage(dir / "release.zip", package, secret_hex));
    return package;
  }

  TempDir dir;
  SigningKeys keys;
  fs::path up;
};

TEST_F(PeerPackageTest, ValidPackageIsUnpackedAndItsProgramWaitsUnderTheUpgradeName) {
  const fs::path package = SignedPackage(keys.secret_hex);
  const PeerPackageInstall install = InstallPeerPackage(package, keys.public_hex);
  EXPECT_EQ(install.check, PackageCheck::kValid);
  EXPECT_TRUE(install.ready);
  // The release's program, named corvane, is unpacked as Up/NewUpCorvane and made executable,
  // while other files keep their names and folders.
  EXPECT_EQ(ReadFileBytes(up / "NewUpCorvane"), "new program");
  EXPECT_TRUE((fs::status(up / "NewUpCorvane").permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(ReadFileBytes(up / "Radio" / "Radiohot.ini"), "[ver]\nver=1003\n");
  // The package file itself is deleted once it has been unpacked.
  EXPECT_FALSE(fs::exists(package)) << "the archive itself is not installed";
}

TEST_F(PeerPackageTest, PackageFailingTheCheckIsDeletedAndNothingIsUnpacked) {
  struct Case {
    const char* what;
    std::function<fs::path()> make;
  };
  // The three refusals are signed by another key, an unsigned zip under the package name, and a
  // signed package with one byte changed a third of the way in.
  const Case cases[] = {
      {"another key", [&] { return SignedPackage(NewSigningKeys().secret_hex); }},
      {"unsigned",
       [&] {
         fs::copy_file(dir / "release.zip", up / "Corvane.rar", fs::copy_options::overwrite_existing);
         return up / "Corvane.rar";
       }},
      {"a flipped byte",
       [&] {
         const fs::path package = SignedPackage(keys.secret_hex);
         std::string bytes = ReadFileBytes(package);
         // XOR with 0x20 toggles a single bit of that byte.
         bytes[bytes.size() / 3] ^= 0x20;
         WriteFileBytes(package, bytes);
         return package;
       }},
  };
  for (const Case& c : cases) {
    const fs::path package = c.make();
    const PeerPackageInstall install = InstallPeerPackage(package, keys.public_hex);
    EXPECT_NE(install.check, PackageCheck::kValid) << c.what;
    EXPECT_FALSE(install.ready) << c.what;
    // Up must be empty after every refusal, which also gives the next case a clean folder.
    EXPECT_TRUE(fs::is_empty(up)) << c.what << ": the package is deleted and nothing unpacked";
    // With nothing unpacked, there is no waiting upgrade to start.
    EXPECT_FALSE(StartWaitingUpgrade(up)) << c.what;
  }
}

TEST_F(PeerPackageTest, EmptyingTheUpdateFolderRemovesFilesAndFolders) {
  WriteFileBytes(up / "old.rar", "x");
  WriteFileBytes(up / "Radio" / "a.ini", "y");
  // Both files and subfolders go, but Up itself stays. A folder that does not exist yet is created
  // (checked at 549 and 550).
  EmptyUpdateFolder(up);
  EXPECT_TRUE(fs::is_directory(up));
  EXPECT_TRUE(fs::is_empty(up));
  EmptyUpdateFolder(dir / "fresh" / "Up");
  EXPECT_TRUE(fs::is_directory(dir / "fresh" / "Up"));
}

}  // namespace
}  // namespace corvane::updater
