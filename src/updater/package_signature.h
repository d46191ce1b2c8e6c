#pragma once
// Signed update packages. A package is a ZIP archive followed by a trailer:
// the 64-byte Ed25519 signature (libsodium's streaming form, Ed25519ph) of the
// archive bytes, then the 8-byte mark "CVSIGN01". The release archive on the
// site and the package passed between peers are both such files, so each
// travels as one file and the archive part stays an ordinary ZIP.
//
// Nothing from a package is unpacked or run before VerifyPackage said kValid
// for the key the program trusts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/folder_zip.h"

namespace corvane::updater {

inline constexpr std::string_view kSignatureMark = "CVSIGN01";
inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr std::size_t kTrailerBytes = kSignatureBytes + kSignatureMark.size();

// A key pair as lower-case hex: public 32 bytes, secret 64 bytes (seed and
// public key, libsodium's layout).
struct SigningKeys {
  std::string public_hex;
  std::string secret_hex;
};

SigningKeys NewSigningKeys();
// The public key of a secret key, or empty when secret_hex is not one.
std::string PublicKeyOf(std::string_view secret_hex);

// Writes the secret key as one line of hex, readable by its owner only; never
// replaces an existing file. False when the file exists or cannot be written.
bool WriteSecretKeyFile(const std::filesystem::path& file, const SigningKeys& keys);
// The secret key's hex from such a file, or nullopt when it holds none.
std::optional<std::string> ReadSecretKeyFile(const std::filesystem::path& file);

// Writes archive + trailer to signed_file. False when the key is not a secret
// key or a file cannot be read or written.
bool SignPackage(const std::filesystem::path& archive, const std::filesystem::path& signed_file,
                 std::string_view secret_hex);

enum class PackageCheck {
  kValid,
  kUnreadable,    // no such file or a read error
  kUnsigned,      // no trailer
  kBadSignature,  // a trailer that this key did not make over these bytes
  kBadKey,        // the trusted key is not a public key
};

struct PackageVerdict {
  PackageCheck check = PackageCheck::kUnreadable;
  std::uint64_t archive_bytes = 0;  // the archive part, when valid
};

PackageVerdict VerifyPackage(const std::filesystem::path& package, std::string_view public_hex);

struct SignedUnpack {
  PackageCheck check = PackageCheck::kUnreadable;
  UnzipReport unzip;  // empty unless check is kValid
};

// Verifies the package and, only when it is valid, unpacks its archive part
// into folder.
SignedUnpack UnpackSignedPackage(const std::filesystem::path& folder, const std::filesystem::path& package,
                                 std::string_view public_hex);

}  // namespace corvane::updater
