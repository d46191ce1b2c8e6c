#pragma once
// How a file is named and cut on the wire: the FileID key under which it is
// shared, searched, requested and resumed; the sampled digest that both peers
// compute to check a finished download; the 1024-byte blocks.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::share {

inline constexpr std::uint32_t kBlockSize = 1024;
// Separates the lower-cased bare name from the decimal size in a FileID.
inline constexpr char kFileIdSeparator = '\x03';

// Lower-cased bare name (ASCII letters only, so multi-byte text is never
// altered), the byte 0x03, the size in decimal: "song.mp3\x034000000".
std::string MakeFileID(std::string_view bare_name, std::uint64_t size);

// A name from another user that may become a file name here: not empty, not
// "." or "..", no slash, backslash or NUL.
bool IsBareFileName(std::string_view name);

// Splits a FileID back into its name and size; false when it has no
// separator or the size is not a decimal number.
bool ParseFileID(std::string_view file_id, std::string& name, std::uint64_t& size);

// size div 1024, plus one for a partial last block.
std::uint64_t BlockCount(std::uint64_t size);
// Bytes in block `block` of a file of `size` bytes: 1024, the remainder for
// the last block, 0 for a block outside the file.
std::uint32_t BlockLength(std::uint64_t size, std::uint64_t block);

// The 32-digit upper-case hexadecimal digest of 30 MD5-hashed samples (see
// file_id.cpp). Empty for an empty file or one that cannot be read whole.
std::string FileDigest(const std::filesystem::path& file);

}  // namespace corvane::share
