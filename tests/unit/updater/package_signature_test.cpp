// Signed packages: keys, signing, and every way a package is refused before
// anything of it is unpacked.

#include "updater/package_signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/cipher_keys.h"
#include "support_temp_dir.h"

namespace corvane::updater {
namespace {
namespace fs = std::filesystem;
using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;
using ::testing::ElementsAre;

// Each test starts from a fresh key pair, the release folder zipped into plain.zip, and that
// archive signed with the secret key into signed.rar.
class PackageSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "release" / "corvane", "new program");
    WriteFileBytes(dir_ / "release" / "Radio" / "list.ini", "[ver]\nver=2\n");
    ASSERT_TRUE(ZipFolder(dir_ / "plain.zip", dir_ / "release"));
    ASSERT_TRUE(SignPackage(dir_ / "plain.zip", dir_ / "signed.rar", keys_.secret_hex));
  }

  TempDir dir_;
  // The member initializer runs in the constructor, so keys_ already exists when SetUp signs with
  // it.
  SigningKeys keys_ = NewSigningKeys();
};

TEST_F(PackageSignatureTest, KeysAreHexAndTheSecretFileIsTheOwnersOnly) {
  // 64 hex characters encode 32 bytes and 128 encode 64 bytes. PublicKeyOf must derive the same
  // public key from the secret, and two generated key pairs must differ.
  EXPECT_EQ(keys_.public_hex.size(), 64u);
  EXPECT_EQ(keys_.secret_hex.size(), 128u);
  EXPECT_EQ(PublicKeyOf(keys_.secret_hex), keys_.public_hex);
  EXPECT_NE(NewSigningKeys().public_hex, keys_.public_hex);
  // Text that is not hex, or a secret whose last character no longer agrees with the key derived
  // from the rest, gives an empty string rather than a key.
  EXPECT_EQ(PublicKeyOf("zz"), "");
  std::string mixed = keys_.secret_hex;
  mixed[127] = mixed[127] == '0' ? '1' : '0';  // public half no longer matches the seed
  EXPECT_EQ(PublicKeyOf(mixed), "");

  const fs::path file = dir_ / "release.key";
  ASSERT_TRUE(WriteSecretKeyFile(file, keys_));
  // The key file is readable and writable by its owner only. A second write to the same path fails
  // and leaves the first key in place.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadSecretKeyFile(file), keys_.secret_hex);
  EXPECT_FALSE(WriteSecretKeyFile(file, NewSigningKeys()));  // never replaced
  EXPECT_EQ(ReadSecretKeyFile(file), keys_.secret_hex);
  WriteFileBytes(dir_ / "junk.key", "not a key\n");
  // Text that is not a key and a missing file both read as no key.
  EXPECT_FALSE(ReadSecretKeyFile(dir_ / "junk.key"));
  EXPECT_FALSE(ReadSecretKeyFile(dir_ / "missing.key"));
}

TEST_F(PackageSignatureTest, ValidPackageUnpacksItsArchivePart) {
  const std::string plain = ReadFileBytes(dir_ / "plain.zip");
  const std::string signed_bytes = ReadFileBytes(dir_ / "signed.rar");
  // A signed package is the plain archive byte for byte, followed by a kTrailerBytes trailer
  // ending in the mark "CVSIGN01". VerifyPackage reports the archive's length in archive_bytes.
  EXPECT_EQ(signed_bytes.size(), plain.size() + kTrailerBytes);
  EXPECT_EQ(signed_bytes.substr(0, plain.size()), plain);
  EXPECT_EQ(signed_bytes.substr(signed_bytes.size() - 8), "CVSIGN01");

  const PackageVerdict verdict = VerifyPackage(dir_ / "signed.rar", keys_.public_hex);
  EXPECT_EQ(verdict.check, PackageCheck::kValid);
  EXPECT_EQ(verdict.archive_bytes, plain.size());
  const SignedUnpack unpack = UnpackSignedPackage(dir_ / "out", dir_ / "signed.rar", keys_.public_hex);
  EXPECT_EQ(unpack.check, PackageCheck::kValid);
  EXPECT_THAT(unpack.unzip.unpacked, ElementsAre("corvane", "Radio/list.ini"));
  EXPECT_EQ(ReadFileBytes(dir_ / "out" / "corvane"), "new program");
}

TEST_F(PackageSignatureTest, RefusedPackagesUnpackNothing) {
  const std::string good = ReadFileBytes(dir_ / "signed.rar");
  const std::string plain = ReadFileBytes(dir_ / "plain.zip");
  fs::path other_key_package = dir_ / "other.rar";
  ASSERT_TRUE(SignPackage(dir_ / "plain.zip", other_key_package, NewSigningKeys().secret_hex));
  // Returns a copy of the good package with the lowest bit of the byte at the given offset
  // toggled.
  auto flipped = [&good](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  struct Case {
    std::string label;
    std::optional<std::string> bytes;  // nullopt: no file at all
    PackageCheck expected;
  };
  // Outcomes by case: a broken mark or a file too short to carry one (the plain archive or an
  // empty file) reads as kUnsigned. A change anywhere in the archive or signature, another signer,
  // or a trailer with 10 or 0 archive bytes before it reads as kBadSignature. A missing file reads
  // as kUnreadable.
  const std::vector<Case> cases = {
      {"unsigned archive", plain, PackageCheck::kUnsigned},
      {"signed with another key", ReadFileBytes(other_key_package), PackageCheck::kBadSignature},
      {"byte flipped in the archive", flipped(plain.size() / 2), PackageCheck::kBadSignature},
      {"byte flipped in the first byte", flipped(0), PackageCheck::kBadSignature},
      {"byte flipped in the signature", flipped(plain.size() + 10), PackageCheck::kBadSignature},
      {"byte flipped in the mark", flipped(good.size() - 1), PackageCheck::kUnsigned},
      {"archive cut short", good.substr(0, 10) + good.substr(plain.size()), PackageCheck::kBadSignature},
      {"trailer alone", good.substr(plain.size()), PackageCheck::kBadSignature},
      {"empty file", std::string(), PackageCheck::kUnsigned},
      {"no file", std::nullopt, PackageCheck::kUnreadable},
  };
  for (const Case& c : cases) {
    const fs::path package = dir_ / "case.rar";
    // All cases reuse one path, so the previous case's file is removed first, and for the nullopt
    // case nothing is written.
    fs::remove(package);
    if (c.bytes) WriteFileBytes(package, *c.bytes);
    const fs::path out = dir_ / "refused";
    const SignedUnpack unpack = UnpackSignedPackage(out, package, keys_.public_hex);
    EXPECT_EQ(unpack.check, c.expected) << c.label;
    EXPECT_FALSE(unpack.unzip.opened) << c.label;
    // Every refusal must come before unzipping, so the output folder is never even created.
    EXPECT_FALSE(fs::exists(out)) << c.label;
  }
}

TEST_F(PackageSignatureTest, AKeyThatIsNoKeyTrustsNothing) {
  // Each of these is refused as kBadKey: an empty key, a short one, the right length but not hex,
  // and a secret key given where a public key is expected. SignPackage likewise refuses a public
  // key given as the secret.
  for (const std::string& key : std::vector<std::string>{"", "abc", std::string(64, 'g'), keys_.secret_hex}) {
    EXPECT_EQ(VerifyPackage(dir_ / "signed.rar", key).check, PackageCheck::kBadKey) << key;
  }
  EXPECT_FALSE(SignPackage(dir_ / "plain.zip", dir_ / "x.rar", keys_.public_hex));
}

TEST(ReleaseKey, BuiltInDefaultIsAPublicKeyAndTheSettingReplacesIt) {
  // The variable is cleared first so the built-in key is seen, and cleared again at the end so
  // other tests also get the built-in key.
  unsetenv("CORVANE_KEY_RELEASE");
  const std::string built_in = net::ReleaseKey();
  EXPECT_EQ(built_in.size(), 64u);
  // Verifying a missing file only shows that the built-in key parses, since any answer other than
  // kBadKey means the key was accepted.
  EXPECT_NE(VerifyPackage("/nonexistent", built_in).check, PackageCheck::kBadKey);
  const SigningKeys keys = NewSigningKeys();
  setenv("CORVANE_KEY_RELEASE", keys.public_hex.c_str(), 1);
  EXPECT_EQ(net::ReleaseKey(), keys.public_hex);
  unsetenv("CORVANE_KEY_RELEASE");
}

}  // namespace
}  // namespace corvane::updater
