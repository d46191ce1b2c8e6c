// The HTTP site's path rule, publishing, and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "server_settings.h"
#include "site_publisher.h"
#include "site_server.h"
#include "sqlite_server_store.h"
#include "support_temp_dir.h"
#include "updater/package_signature.h"

namespace corvane::server {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// Resolve returns the canonical path of a regular file under the root, or an empty path for
// anything it refuses.
TEST(SiteServer, ResolvesOnlyFilesInsideTheRoot) {
  TempDir dir;
  const auto root = dir / "site";
  WriteFileBytes(root / "NewVer/NewVer.ini", "x");
  WriteFileBytes(dir / "secret.txt", "s");
  std::filesystem::create_directories(root / "links");
  // This link sits under the root but points outside it, so following it must be refused.
  std::filesystem::create_symlink(dir / "secret.txt", root / "links/out");
  // This link points back inside the root and must resolve.
  std::filesystem::create_symlink(root / "NewVer/NewVer.ini", root / "links/in");

  EXPECT_EQ(SiteServer::Resolve(root, "/NewVer/NewVer.ini"),
            std::filesystem::canonical(root / "NewVer/NewVer.ini"));
  EXPECT_FALSE(SiteServer::Resolve(root, "/links/in").empty()) << "a link that stays inside";
  // Each path here must be refused: parent steps that climb out, the outward link, a folder with
  // no index page, the root itself, a missing file, a path without a leading slash, and a
  // backslash used as a separator.
  for (const char* path : {"/NewVer/../../secret.txt", "/../secret.txt", "/links/out", "/NewVer",
                           "/", "/missing", "NewVer/NewVer.ini", "/NewVer\\NewVer.ini"})
    EXPECT_TRUE(SiteServer::Resolve(root, path).empty()) << path;

  // A folder with an index page names that page.
  WriteFileBytes(root / "ppp/alice/index.html", "<html></html>");
  // With or without a trailing slash, a folder that holds index.html resolves to that page.
  EXPECT_EQ(SiteServer::Resolve(root, "/ppp/alice"), std::filesystem::canonical(root / "ppp/alice/index.html"));
  EXPECT_EQ(SiteServer::Resolve(root, "/ppp/alice/"), std::filesystem::canonical(root / "ppp/alice/index.html"));
  // The extension match ignores case, since HTML in capitals still gives text/html; the archive
  // gets the generic octet-stream type.
  EXPECT_EQ(SiteServer::ContentType("a/index.HTML"), "text/html");
  EXPECT_EQ(SiteServer::ContentType("NewVer/Corvane.rar"), "application/octet-stream");
}

// Publish copies each input to a fixed name under the site and records a version for some kinds in
// the store's settings; a release also takes a secret key file.
TEST(SitePublisher, CopiesUnderTheSiteNamesAndRecordsVersions) {
  TempDir dir;
  SqliteServerStore store(dir / "s.db");
  const auto site = dir / "site";
  WriteFileBytes(dir / "in/ver.ini", "[Ver]\nUpType=2\nVer=1.003\n");
  // The first line is the keyword version, 7, enciphered with the keyword key, followed by
  // CRLF-separated entries; keyword_version is later expected to read back as 7.
  WriteFileBytes(dir / "in/keys", net::HexEncipher("7", net::KeywordKey()) + "\r\nAA\r\nBB\r\n");
  WriteFileBytes(dir / "in/hot.ini", "[ver]\nver=12\n");
  WriteFileBytes(dir / "in/old", "old");
  WriteFileBytes(dir / "in/rel", "zip");
  const updater::SigningKeys keys = updater::NewSigningKeys();
  ASSERT_TRUE(updater::WriteSecretKeyFile(dir / "release.key", keys));
  EXPECT_THROW(Publish(store, site, "release", dir / "in/rel"), std::runtime_error) << "a release needs its key";
  EXPECT_THROW(Publish(store, site, "release", dir / "in/rel", dir / "in/old"), std::runtime_error)
      << "a file that holds no key";
  // Neither failed release may have left a package behind.
  EXPECT_FALSE(std::filesystem::exists(site / "NewVer/Corvane.rar"));
  Publish(store, site, "version", dir / "in/ver.ini");
  Publish(store, site, "keywords", dir / "in/keys");
  Publish(store, site, "radio", dir / "in/hot.ini");
  Publish(store, site, "radio-old", dir / "in/old");
  // With the key, the release is written as a signed package whose first bytes are still the
  // archive.
  Publish(store, site, "release", dir / "in/rel", dir / "release.key");
  for (const char* path : {"NewVer/NewVer.ini", "NewVer/ClientNoKey.dll", "NewVer/Radio/Radiohot.ini",
                           "NewVer/Radio/RadioOld.dll", "NewVer/Corvane.rar"})
    EXPECT_TRUE(std::filesystem::is_regular_file(site / path)) << path;
  EXPECT_EQ(corvane::testing::ReadFileBytes(site / "NewVer/Corvane.rar").substr(0, 3), "zip");
  // The package verifies against the public half of the same key pair and reports the archive's
  // length, 3 bytes for "zip".
  const updater::PackageVerdict verdict = updater::VerifyPackage(site / "NewVer/Corvane.rar", keys.public_hex);
  EXPECT_EQ(verdict.check, updater::PackageCheck::kValid);
  EXPECT_EQ(verdict.archive_bytes, 3u);
  // Each version is taken from its input: Ver=1.003 from the [Ver] section, 7 from the deciphered
  // first keyword line, and ver=12 from the radio file's lowercase section.
  EXPECT_EQ(store.Setting("latest_version"), "1.003");
  EXPECT_EQ(store.Setting("keyword_version"), "7");
  EXPECT_EQ(store.Setting("radio_version"), "12");
  // A missing input file and an unknown kind both throw.
  EXPECT_THROW(Publish(store, site, "release", dir / "in/missing", dir / "release.key"), std::runtime_error);
  EXPECT_THROW(Publish(store, site, "nonsense", dir / "in/rel"), std::runtime_error);
}

// Puts the program name first as argv[0] and passes pointers into the strings of words, which
// outlive the call.
CommandLine Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "corvane-server");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(ServerSettings, CommandLine) {
  const CommandLine line = Parse({"--data", "/d", "--main-port", "7000", "--message-port", "7001",
                                  "--http-port", "0", "--heartbeat-ms", "500", "--pwhash-ops", "1",
                                  "--pwhash-mem", "8192", "--message-host", "h"});
  EXPECT_EQ(line.settings.data_dir, "/d");
  EXPECT_EQ(line.settings.main_port, 7000);
  EXPECT_EQ(line.settings.message_port, 7001);
  EXPECT_EQ(line.settings.http_port, 0);
  // SilenceMs(3) is 1500, three heartbeats of 500 ms; an argument of 0 still yields 3000 rather
  // than 0.
  EXPECT_EQ(line.settings.SilenceMs(3), 1500);
  EXPECT_EQ(line.settings.SilenceMs(0), 3000);
  EXPECT_EQ(line.settings.pwhash.ops, 1u);
  EXPECT_EQ(line.settings.message_host, "h");
  EXPECT_FALSE(line.admin);
  // One transport worker per core, at least two, unless told.
  EXPECT_EQ(line.settings.workers,
            static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
  EXPECT_EQ(Parse({"--workers", "5"}).settings.workers, 5);

  // The admin word comes first; options after it still fill the settings, and the words left over
  // become admin_words.
  const CommandLine admin = Parse({"admin", "--data", "/x", "ban", "10000"});
  EXPECT_TRUE(admin.admin);
  EXPECT_EQ(admin.settings.data_dir, "/x");
  EXPECT_EQ(admin.admin_words, (std::vector<std::string>{"ban", "10000"}));

  // Each must throw UsageError: a port above 65535, an option with no value, an unknown option,
  // admin with no command, an unknown option after admin, and a pwhash memory of 10.
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--main-port", "70000"}, {"--main-port"}, {"--bogus"}, {"admin"},
           {"admin", "--nope", "x"}, {"--pwhash-mem", "10"}})
    EXPECT_THROW(Parse(bad), UsageError);
}

}  // namespace
}  // namespace corvane::server
