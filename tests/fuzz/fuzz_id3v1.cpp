// ID3 tags at the end of music files from anywhere: any file's tag reads
// without harm, and what was read writes back and reads the same, so editing
// a tag in the music information window never changes the fields left alone.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/id3v1.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::filesystem::path ScratchFile() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("fuzz_id3v1." + std::to_string(getpid()) + ".mp3");
  return path;
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::media;
  const std::filesystem::path file = ScratchFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const Id3v1Tag read = ReadId3v1(file);
  if (WriteId3v1(file, read)) {
    Check(ReadId3v1(file) == read);
    const std::string once = Contents(file);
    Check(WriteId3v1(file, read));
    Check(Contents(file) == once);  // a second write replaces the tag, never appends
  } else {
    Check(size <= 128);
  }
  std::filesystem::remove(file);
  return 0;
}
