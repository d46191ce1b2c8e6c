// corvane-wire: encode, decode and dump records, datagrams and ciphers, for
// people debugging the protocol. Exit codes: 0 done, 1 refused (a failed
// integrity check), 2 usage error or bad input.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "platform/gbk_codec.h"
#include "share/file_id.h"
#include "wire_build.h"
#include "wire_dump.h"

namespace {

using namespace corvane;

// main returns these exit codes. DumpResult::exit_code uses the same numbers, so Dump passes it
// straight through.
constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kBadInput = 2;

constexpr const char* kUsage =
    "usage: corvane-wire COMMAND ...\n"
    "  hex-encipher KEY TEXT    hex string cipher of TEXT (UTF-8, enciphered as GBK)\n"
    "  hex-decipher KEY HEX     the text of a hex cipher text\n"
    "  dg-encode                datagram cipher, stdin to stdout (configured key)\n"
    "  dg-decode                the reverse; a failed check prints nothing, exit 1\n"
    "  dump [--record|--datagram] [FILE]\n"
    "                           a datagram or a bare command record, field by field\n"
    "                           (stdin without FILE)\n"
    "  build CODE [TAG=TEXT | TAG=@hex:DIGITS | TAG:raw4=N]...\n"
    "                           a command record to stdout\n"
    "  digest FILE              the file's sampled digest (32 upper-case hex digits)\n"
    "  fileid FILE              the file's FileID: lower-cased name, byte 0x03, size\n";

// Writes an optional error and the full usage text to stderr, and always returns kBadInput. With
// an empty error, as when no command is given, only the usage is printed.
int Usage(const std::string& error) {
  if (!error.empty()) std::cerr << "corvane-wire: " << error << "\n";
  std::cerr << kUsage;
  return kBadInput;
}

// Reports an error without the usage text and returns the given code, so each caller chooses
// between kRefused and kBadInput.
int Fail(int code, const std::string& error) {
  std::cerr << "corvane-wire: " << error << "\n";
  return code;
}

// Reads the stream to its end into one string, NUL bytes included.
std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses an explicit length so embedded NUL bytes reach stdout, then flushes before main returns.
void WriteAll(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// An empty key or text is a usage error. The text becomes GBK before enciphering, and invalid
// UTF-8 gives exit 2.
int HexEncipher(std::string_view key, std::string_view text) {
  if (key.empty()) return Usage("the key is empty");
  if (text.empty()) return Usage("the text is empty");
  const auto gbk = platform::TryUtf8ToGbk(text);
  if (!gbk) return Fail(kBadInput, "the text is not valid UTF-8");
  WriteAll(net::HexEncipher(*gbk, key) + "\n");
  return kOk;
}

int HexDecipher(std::string_view key, std::string_view hex) {
  if (key.empty()) return Usage("the key is empty");
  // Accepts only an even count of hex digits, at least two: "a1f" (odd) and "zz" (not hex) are
  // both rejected.
  const bool well_formed = hex.size() >= 2 && hex.size() % 2 == 0 &&
                           std::all_of(hex.begin(), hex.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                           });
  if (!well_formed)
    return Fail(kBadInput, "not a hex cipher text (an even number of hex digits, at least 2)");
  const std::string text = net::HexDecipher(hex, key);
  // Shows the deciphered bytes as UTF-8 when they are valid GBK; otherwise the raw bytes are
  // written unchanged.
  const auto utf8 = platform::TryGbkToUtf8(text);
  WriteAll(utf8 ? *utf8 : text);
  WriteAll("\n");
  return kOk;
}

// Treats all of stdin as one cipher text. A failed check writes nothing to stdout or stderr and
// returns kRefused.
int DatagramDecode() {
  const auto text = net::TryDatagramDecode(ReadAll(std::cin), net::DatagramKey());
  if (!text) return kRefused;
  WriteAll(*text);
  return kOk;
}

int Dump(const std::vector<std::string_view>& args) {
  wire::DumpAs as = wire::DumpAs::kGuess;
  std::optional<std::string> file;
  // Flags may repeat, with the last one winning. Any other word starting with "--", or a second
  // file name, is a usage error: "dump --record a b" rejects "b".
  for (const std::string_view arg : args) {
    if (arg == "--record") {
      as = wire::DumpAs::kRecord;
    } else if (arg == "--datagram") {
      as = wire::DumpAs::kDatagram;
    } else if (arg.substr(0, 2) == "--" || file) {
      return Usage("dump: unexpected \"" + std::string(arg) + "\"");
    } else {
      file = std::string(arg);
    }
  }
  std::string input;
  if (file) {
    std::ifstream in(*file, std::ios::binary);
    if (!in) return Fail(kBadInput, "cannot read " + *file);
    input = ReadAll(in);
  } else {
    input = ReadAll(std::cin);
  }
  const wire::DumpResult result = wire::Dump(input, as);
  // On a non-zero code (1 for a failed cipher check, 2 for wrong input), the message goes to
  // stderr and nothing goes to stdout.
  if (result.exit_code != kOk) return Fail(result.exit_code, result.error);
  WriteAll(result.text);
  return kOk;
}

int Build(const std::vector<std::string_view>& args) {
  // The first argument is the record code, and every later one is a TAG=VALUE word.
  if (args.empty()) return Usage("build: the code is missing");
  std::string error;
  const auto record =
      wire::BuildRecord(args.front(), std::vector<std::string_view>(args.begin() + 1, args.end()),
                        error);
  if (!record) return Fail(kBadInput, "build: " + error);
  WriteAll(*record);
  return kOk;
}

// The digest peers compare after a download; an empty file has none (exit 1).
int Digest(const std::string& file) {
  std::error_code error;
  // A missing path or a directory is exit 2. An empty digest is refused with exit 1.
  if (!std::filesystem::is_regular_file(file, error)) return Fail(kBadInput, "cannot read " + file);
  const std::string digest = corvane::share::FileDigest(file);
  if (digest.empty()) return Fail(kRefused, "an empty file has no digest");
  WriteAll(digest + "\n");
  return kOk;
}

int FileIdOf(const std::string& file) {
  std::error_code error;
  // Size errors and non-regular files both end in exit 2. Only the last path component goes to
  // MakeFileID, so "dir/A.TXT" is identified by "A.TXT" and its size.
  const auto size = std::filesystem::file_size(file, error);
  if (error || !std::filesystem::is_regular_file(file, error)) return Fail(kBadInput, "cannot read " + file);
  WriteAll(corvane::share::MakeFileID(std::filesystem::path(file).filename().string(), size) + "\n");
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("");
  const std::string_view command = argv[1];
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  // Fixed-arity commands match only at exactly that count; a known command with the wrong count
  // falls through to the final usage error. dump and build check their own arguments.
  const auto want = [&](std::size_t count) { return args.size() == count; };

  if (command == "hex-encipher" && want(2)) return HexEncipher(args[0], args[1]);
  if (command == "hex-decipher" && want(2)) return HexDecipher(args[0], args[1]);
  if (command == "dg-encode" && want(0)) {
    WriteAll(net::DatagramEncode(ReadAll(std::cin), net::DatagramKey()));
    return kOk;
  }
  if (command == "dg-decode" && want(0)) return DatagramDecode();
  if (command == "dump") return Dump(args);
  if (command == "build") return Build(args);
  if (command == "digest" && want(1)) return Digest(std::string(args[0]));
  if (command == "fileid" && want(1)) return FileIdOf(std::string(args[0]));
  // Help goes to stdout with exit 0, unlike Usage, which writes to stderr and returns 2.
  if (command == "-h" || command == "--help" || command == "help") {
    WriteAll(kUsage);
    return kOk;
  }
  return Usage("unknown command or wrong number of arguments: " + std::string(command));
}
