#include "media/id3v1.h"

#include <array>
#include <fstream>
#include <optional>
#include <string_view>

#include "app/text_list.h"
#include "platform/gbk_codec.h"

namespace corvane::media {
namespace {

constexpr std::size_t kBlockSize = 128;
struct Field {
  std::size_t offset, size;
};
constexpr Field kTitle{3, 30}, kArtist{33, 30}, kAlbum{63, 30}, kYear{93, 4}, kComment{97, 29};
constexpr std::size_t kTrack = 126, kGenre = 127;

using Block = std::array<char, kBlockSize>;

// GBK to UTF-8; bytes that are no GBK keep only their ASCII part, so a
// foreign tag still shows what it can.
std::string FromGbk(std::string_view bytes) {
  if (auto text = platform::TryGbkToUtf8(bytes)) return *text;
  std::string ascii;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  }
  return ascii;
}

std::string ReadText(const Block& block, Field field) {
  std::string_view bytes(block.data() + field.offset, field.size);
  bytes = bytes.substr(0, bytes.find('\0'));
  return app::Trimmed(FromGbk(bytes));
}

// The euro sign as tags made on Windows hold it: one byte, as it is read.
constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";
constexpr std::string_view kCp936Euro = "\x80";

std::optional<std::string> CharacterToGbk(std::string_view character) {
  if (character == kEuroUtf8) return std::string(kCp936Euro);
  return platform::TryUtf8ToGbk(character);
}

// GBK bytes of a UTF-8 text, at most `limit`, never half a character;
// characters without a GBK code are left out. No character takes more bytes
// than it was read from, so a text read from a full field fits it again.
std::string ToGbk(std::string_view utf8, std::size_t limit) {
  std::string out;
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t length = 1;
    while (at + length < utf8.size() && (static_cast<unsigned char>(utf8[at + length]) & 0xC0) == 0x80) ++length;
    const auto encoded = CharacterToGbk(utf8.substr(at, length));
    at += length;
    if (!encoded) continue;
    if (out.size() + encoded->size() > limit) break;
    out += *encoded;
  }
  return out;
}

void WriteText(Block& block, Field field, const std::string& text) {
  const std::string bytes = ToGbk(app::Trimmed(text), field.size);
  std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

bool StartsWithTag(const Block& block) { return block[0] == 'T' && block[1] == 'A' && block[2] == 'G'; }

// The last 128 bytes of a file longer than that.
bool ReadLastBlock(std::fstream& file, std::uintmax_t size, Block& block) {
  file.seekg(static_cast<std::streamoff>(size - kBlockSize));
  return static_cast<bool>(file.read(block.data(), kBlockSize));
}

}  // namespace

Id3v1Tag ReadId3v1(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size <= kBlockSize) return {};
  std::fstream in(file, std::ios::in | std::ios::binary);
  Block block{};
  if (!in || !ReadLastBlock(in, size, block) || !StartsWithTag(block)) return {};
  Id3v1Tag tag;
  tag.title = ReadText(block, kTitle);
  tag.artist = ReadText(block, kArtist);
  tag.album = ReadText(block, kAlbum);
  tag.year = ReadText(block, kYear);
  tag.comment = ReadText(block, kComment);
  tag.track = static_cast<unsigned char>(block[kTrack]);
  tag.genre = static_cast<unsigned char>(block[kGenre]);
  return tag;
}

bool WriteId3v1(const std::filesystem::path& file, const Id3v1Tag& tag) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size <= kBlockSize) return false;
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  Block last{};
  if (!io || !ReadLastBlock(io, size, last)) return false;

  Block block{};
  block[0] = 'T';
  block[1] = 'A';
  block[2] = 'G';
  WriteText(block, kTitle, tag.title);
  WriteText(block, kArtist, tag.artist);
  WriteText(block, kAlbum, tag.album);
  WriteText(block, kYear, tag.year);
  WriteText(block, kComment, tag.comment);
  block[kTrack] = static_cast<char>(tag.track & 0xFF);
  block[kGenre] = static_cast<char>(tag.genre & 0xFF);

  io.clear();
  io.seekp(static_cast<std::streamoff>(StartsWithTag(last) ? size - kBlockSize : size));
  io.write(block.data(), kBlockSize);
  io.flush();
  return static_cast<bool>(io);
}

}  // namespace corvane::media
