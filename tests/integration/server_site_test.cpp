// The HTTP site of corvane-server: published files under their site paths,
// nothing outside the site folder.
#include <gtest/gtest.h>

#include <httplib.h>

#include "server_process.h"
#include "updater/package_signature.h"
#include "support_temp_dir.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

TEST(ServerSite, ServesPublishedFilesAndNothingElse) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  TempDir input;
  WriteFileBytes(input / "NewVer.ini", "[Ver]\nUpType=2\nVer=1.003\n");
  const std::string archive(300'000, 'z');
  WriteFileBytes(input / "release.zip", archive);
  // secret.txt sits in the data folder, outside the site folder. The climbing paths below must not
  // reach it.
  WriteFileBytes(server.DataDir() / "secret.txt", "secret");
  EXPECT_EQ(server.Admin({"publish", "version", (input / "NewVer.ini").string()}).exit_code, 0);
  const std::string key_file = (input / "release.key").string();
  const ProcessRun keygen = server.Admin({"keygen", key_file});
  ASSERT_EQ(keygen.exit_code, 0) << keygen.err;
  // The first line of keygen's output is the public key later used to verify the served release.
  const std::string public_key = keygen.out.substr(0, keygen.out.find('\n'));
  EXPECT_EQ(server.Admin({"keygen", key_file}).exit_code, 1) << "an existing key file is never replaced";
  EXPECT_EQ(server.Admin({"publish", "release", (input / "release.zip").string()}).exit_code, 2)
      << "a release is never published unsigned";
  // Passing --key with a version file is refused with exit 2 as well.
  EXPECT_EQ(server.Admin({"publish", "version", (input / "NewVer.ini").string(), "--key", key_file}).exit_code, 2);
  EXPECT_EQ(server.Admin({"publish", "release", (input / "release.zip").string(), "--key", key_file}).exit_code, 0);
  // A missing input file and an unknown kind both exit 2.
  EXPECT_EQ(server.Admin({"publish", "radio", (input / "missing.ini").string()}).exit_code, 2);
  EXPECT_EQ(server.Admin({"publish", "bogus", (input / "NewVer.ini").string()}).exit_code, 2);

  httplib::Client http("127.0.0.1", server.HttpPort());
  const auto ini = http.Get("/NewVer/NewVer.ini");
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->status, 200);
  EXPECT_EQ(ini->body, "[Ver]\nUpType=2\nVer=1.003\n");
  const auto release = http.Get("/NewVer/Corvane.rar");
  ASSERT_TRUE(release);
  // Only the archive's length is compared here. The whole served file is then verified against the
  // public key.
  EXPECT_EQ(release->body.substr(0, archive.size()), archive);
  WriteFileBytes(input / "served.rar", release->body);
  EXPECT_EQ(updater::VerifyPackage(input / "served.rar", public_key).check, updater::PackageCheck::kValid);
  // None of these may be served: radio was never published, two paths try to climb out of the site
  // folder, one is a folder, and one is the database.
  for (const char* path : {"/NewVer/Radio/Radiohot.ini", "/../secret.txt", "/%2e%2e/secret.txt",
                           "/NewVer/", "/corvane-server.db"}) {
    const auto missing = http.Get(path);
    ASSERT_TRUE(missing) << path;
    EXPECT_EQ(missing->status, 404) << path;
  }

  TestClient client(server);
  ASSERT_EQ(server.Admin({"create-account", "--password", "pw"}).exit_code, 0);
  // Without publishing, the protocol tests see 1.002 here.
  EXPECT_EQ(ReplyField(client.Login(10000, "pw"), 186), "1.003")
      << "the login reply announces the published version";
}

}  // namespace
}  // namespace corvane::testing
