#include "share/file_id.h"

#include <cryptopp/hex.h>
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

#include "app/text_list.h"

namespace corvane::share {

namespace {

constexpr int kSamples = 30;
constexpr std::uint64_t kMaxSample = 16384;

std::string UpperHexMd5(const unsigned char* data, std::size_t length) {
  CryptoPP::Weak::MD5 md5;
  unsigned char digest[CryptoPP::Weak::MD5::DIGESTSIZE];
  md5.CalculateDigest(digest, data, length);
  std::string hex;
  CryptoPP::HexEncoder encoder(new CryptoPP::StringSink(hex), /*uppercase=*/true);
  encoder.Put(digest, sizeof digest);
  encoder.MessageEnd();
  return hex;
}

}  // namespace

bool IsBareFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string MakeFileID(std::string_view bare_name, std::uint64_t size) {
  std::string id = app::AsciiLower(bare_name);
  id += kFileIdSeparator;
  id += std::to_string(size);
  return id;
}

bool ParseFileID(std::string_view file_id, std::string& name, std::uint64_t& size) {
  const auto separator = file_id.rfind(kFileIdSeparator);
  if (separator == std::string_view::npos) return false;
  const std::string_view digits = file_id.substr(separator + 1);
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  name.assign(file_id.substr(0, separator));
  size = value;
  return true;
}

std::uint64_t BlockCount(std::uint64_t size) {
  return size / kBlockSize + (size % kBlockSize != 0 ? 1 : 0);
}

std::uint32_t BlockLength(std::uint64_t size, std::uint64_t block) {
  const std::uint64_t count = BlockCount(size);
  if (block >= count) return 0;
  if (block + 1 < count) return kBlockSize;
  const auto rest = static_cast<std::uint32_t>(size % kBlockSize);
  return rest == 0 ? kBlockSize : rest;
}

// Sample i starts at i * (size div 30) and runs up to one byte before the end,
// at most 16384 bytes; so the last byte of a file never enters a sample. A
// length of 0 reads the whole file from its start: a 1-byte file, and the last sample of a
// 30-byte one. Both peers must compute exactly this, so it stays as it is.
std::string FileDigest(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  if (end <= 0) return {};
  const auto size = static_cast<std::uint64_t>(end);
  const std::uint64_t step = size / kSamples;

  std::string joined;
  joined.reserve(kSamples * 32);
  std::vector<unsigned char> buffer(kMaxSample);
  for (int i = 0; i < kSamples; ++i) {
    std::uint64_t position = static_cast<std::uint64_t>(i) * step;
    std::uint64_t length = std::min(size - position - 1, kMaxSample);
    if (length == 0) {
      position = 0;
      length = size;
    }
    buffer.resize(static_cast<std::size_t>(length));
    in.seekg(static_cast<std::streamoff>(position));
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(length));
    if (in.gcount() != static_cast<std::streamsize>(length)) return {};
    joined += UpperHexMd5(buffer.data(), buffer.size());
  }
  return UpperHexMd5(reinterpret_cast<const unsigned char*>(joined.data()), joined.size());
}

}  // namespace corvane::share
