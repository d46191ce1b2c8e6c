/*
 * Creates Ed25519 key pairs with libsodium, checks and stores secret keys, and signs or verifies
 * packages whose archive bytes are followed by a signature trailer. Signing and verifying both
 * feed the archive through the streaming crypto_sign_state in 64 KiB chunks, so a package is never
 * loaded whole. VerifyPackage takes the archive length as the file size minus the trailer, checks
 * the mark, then hashes exactly that prefix. UnpackSignedPackage hands that length to
 * UnzipToFolder, so the trailer is not read as archive data. Each public function calls InitSodium
 * first, which throws if libsodium cannot start.
 */
#include "updater/package_signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace corvane::updater {
namespace fs = std::filesystem;
namespace {

void InitSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

std::string ToHex(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex needs room for a terminating zero, so one extra byte is allocated and popped
  // afterwards; 32 bytes give 64 hex characters.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

// Exactly `size` bytes from hex, or nullopt.
std::optional<std::vector<unsigned char>> FromHex(std::string_view hex, std::size_t size) {
  if (hex.size() != size * 2) return std::nullopt;
  std::vector<unsigned char> bytes(size);
  std::size_t length = 0;
  // With no end pointer and no ignored characters, any non-hex character makes the call fail, and
  // the length check refuses a short result.
  if (sodium_hex2bin(bytes.data(), size, hex.data(), hex.size(), nullptr, &length, nullptr) != 0 || length != size)
    return std::nullopt;
  return bytes;
}

// Feeds the first `length` bytes of the stream into the signature state.
bool HashPrefix(std::ifstream& in, std::uint64_t length, crypto_sign_state& state) {
  std::array<char, 65536> buffer{};
  while (length > 0) {
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(length, buffer.size()));
    // A file shorter than length makes read fail, and VerifyPackage then reports kUnreadable.
    if (!in.read(buffer.data(), want)) return false;
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                       static_cast<unsigned long long>(want));
    length -= static_cast<std::uint64_t>(want);
  }
  return true;
}

}  // namespace

SigningKeys NewSigningKeys() {
  InitSodium();
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  SigningKeys keys{ToHex(pk.data(), pk.size()), ToHex(sk.data(), sk.size())};
  // The raw secret bytes are wiped from the stack once encoded; the hex copy in keys still holds
  // them.
  sodium_memzero(sk.data(), sk.size());
  return keys;
}

std::string PublicKeyOf(std::string_view secret_hex) {
  InitSodium();
  auto sk = FromHex(secret_hex, crypto_sign_SECRETKEYBYTES);
  if (!sk) return {};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  crypto_sign_ed25519_sk_to_pk(pk.data(), sk->data());
  // The secret key carries its public half; a key whose halves disagree is none.
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  crypto_sign_ed25519_sk_to_seed(seed.data(), sk->data());
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> derived{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> rebuilt{};
  // Rebuilding the pair from the seed gives the true public key; comparing it with the stored half
  // refuses a key whose last 32 bytes were altered.
  crypto_sign_seed_keypair(derived.data(), rebuilt.data(), seed.data());
  const bool consistent = sodium_memcmp(derived.data(), pk.data(), pk.size()) == 0;
  sodium_memzero(seed.data(), seed.size());
  sodium_memzero(rebuilt.data(), rebuilt.size());
  sodium_memzero(sk->data(), sk->size());
  return consistent ? ToHex(pk.data(), pk.size()) : std::string();
}

bool WriteSecretKeyFile(const fs::path& file, const SigningKeys& keys) {
  // O_EXCL makes the open fail when anything, a link included, already has this name; the 0600
  // mode applies only to a newly created file.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string line = keys.secret_hex + "\n";
  const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return close(fd) == 0 && ok;
}

std::optional<std::string> ReadSecretKeyFile(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (PublicKeyOf(line).empty()) return std::nullopt;
  return line;
}

bool SignPackage(const fs::path& archive, const fs::path& signed_file, std::string_view secret_hex) {
  InitSodium();
  auto sk = FromHex(secret_hex, crypto_sign_SECRETKEYBYTES);
  if (!sk || PublicKeyOf(secret_hex).empty()) return false;
  std::error_code ec;
  // The size is taken once before reading; exactly that many bytes are signed and copied.
  const std::uintmax_t size = fs::file_size(archive, ec);
  std::ifstream in(archive, std::ios::binary);
  if (ec || !in) return false;
  std::ofstream out(signed_file, std::ios::binary | std::ios::trunc);
  if (!out) return false;

  crypto_sign_state state;
  crypto_sign_init(&state);
  std::array<char, 65536> buffer{};
  for (std::uintmax_t left = size; left > 0;) {
    const auto want = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, buffer.size()));
    if (!in.read(buffer.data(), want)) return false;
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                       static_cast<unsigned long long>(want));
    out.write(buffer.data(), want);
    left -= static_cast<std::uintmax_t>(want);
  }
  std::array<unsigned char, kSignatureBytes> signature{};
  crypto_sign_final_create(&state, signature.data(), nullptr, sk->data());
  sodium_memzero(sk->data(), sk->size());
  out.write(reinterpret_cast<const char*>(signature.data()), signature.size());
  out.write(kSignatureMark.data(), static_cast<std::streamsize>(kSignatureMark.size()));
  out.close();
  // Only the final stream state is checked, after close flushes; a failed earlier write also
  // leaves it false.
  return static_cast<bool>(out);
}

PackageVerdict VerifyPackage(const fs::path& package, std::string_view public_hex) {
  InitSodium();
  PackageVerdict verdict;
  const auto pk = FromHex(public_hex, crypto_sign_PUBLICKEYBYTES);
  if (!pk) {
    verdict.check = PackageCheck::kBadKey;
    return verdict;
  }
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(package, ec);
  std::ifstream in(package, std::ios::binary);
  if (ec || !in) return verdict;
  // A file shorter than 72 bytes (64 signature plus 8 mark) cannot hold a trailer and is reported
  // unsigned.
  if (size < kTrailerBytes) {
    verdict.check = PackageCheck::kUnsigned;
    return verdict;
  }
  // Example: a 1000-byte package has archive_bytes 928, the signature at 928 to 991 and the mark
  // at 992 to 999.
  const std::uint64_t archive_bytes = size - kTrailerBytes;
  std::array<char, kTrailerBytes> trailer{};
  in.seekg(static_cast<std::streamoff>(archive_bytes));
  if (!in.read(trailer.data(), trailer.size())) return verdict;
  if (std::string_view(trailer.data() + kSignatureBytes, kSignatureMark.size()) != kSignatureMark) {
    verdict.check = PackageCheck::kUnsigned;
    return verdict;
  }
  in.seekg(0);
  crypto_sign_state state;
  crypto_sign_init(&state);
  if (!HashPrefix(in, archive_bytes, state)) return verdict;
  auto* signature = reinterpret_cast<unsigned char*>(trailer.data());
  if (crypto_sign_final_verify(&state, signature, pk->data()) != 0) {
    verdict.check = PackageCheck::kBadSignature;
    return verdict;
  }
  verdict.check = PackageCheck::kValid;
  verdict.archive_bytes = archive_bytes;
  return verdict;
}

SignedUnpack UnpackSignedPackage(const fs::path& folder, const fs::path& package, std::string_view public_hex) {
  SignedUnpack result;
  const PackageVerdict verdict = VerifyPackage(package, public_hex);
  result.check = verdict.check;
  // Any other verdict leaves unzip default, with opened false and both lists empty.
  if (verdict.check == PackageCheck::kValid) result.unzip = UnzipToFolder(folder, package, verdict.archive_bytes);
  return result;
}

}  // namespace corvane::updater
