/*
 * Converts the world station list between its enciphered file and RadioOldRecord lists. Reading
 * checks the file's size, trims the hex text, deciphers it with the radio key, converts the wire
 * text and parses the six-line records. Writing formats the records, trims and converts the text,
 * enciphers it and replaces the file atomically.
 */
#include "media/radio_old_file.h"

#include <fstream>
#include <iterator>

#include "app/text_list.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/hex_text_cipher.h"
#include "net/wire_text.h"
#include "platform/atomic_file.h"

namespace corvane::media {
namespace {

constexpr std::size_t kLabel = 5;  // "type=", "leve=", ...
constexpr std::size_t kLinesPerRecord = 6;

// A line of five characters or fewer, such as a bare "rtsp=", yields an empty value.
std::string ValueOf(const std::string& line) { return line.size() > kLabel ? line.substr(kLabel) : std::string(); }

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::vector<RadioOldRecord> ParseRadioOld(std::string_view text) {
  std::vector<std::string> lines = app::SplitText(text, '\n', true);
  // Lines ending in "\r\n" lose the carriage return, so no value carries it.
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<RadioOldRecord> records;
  // The first line of each record, "[n]", is skipped; 13 lines give two records and the last line
  // is dropped, and parsing stops at kMaxRadioOldRecords.
  for (std::size_t at = 0; at + kLinesPerRecord <= lines.size() && records.size() < kMaxRadioOldRecords;
       at += kLinesPerRecord) {
    RadioOldRecord record;
    // Only "0" makes a folder; any other type value is a station.
    record.folder = ValueOf(lines[at + 1]) == "0";
    record.level = static_cast<int>(net::ParseNumber(ValueOf(lines[at + 2]), 1));
    record.title = ValueOf(lines[at + 3]);
    record.url = ValueOf(lines[at + 4]);
    record.menu = ValueOf(lines[at + 5]);
    records.push_back(std::move(record));
  }
  return records;
}

std::string FormatRadioOld(const std::vector<RadioOldRecord>& records) {
  std::string text;
  int number = 0;
  for (const RadioOldRecord& record : records) {
    text += "[" + std::to_string(number++) + "]\r\n";
    text += std::string("type=") + (record.folder ? "0" : "1") + "\r\n";
    text += "leve=" + std::to_string(record.level) + "\r\n";
    text += "titl=" + record.title + "\r\n";
    // Folders are written with an empty address and programme page.
    text += "rtsp=" + (record.folder ? std::string() : record.url) + "\r\n";
    text += "menu=" + (record.folder ? std::string() : record.menu) + "\r\n";
  }
  return text;
}

std::vector<RadioOldRecord> ReadRadioOldFile(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  // The size is checked before reading, so an oversized file is never loaded.
  if (error || size > kMaxRadioOldFileBytes) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string hex((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const net::HexTextCipher cipher(net::RadioKey());
  return ParseRadioOld(net::FromWireText(cipher.Decipher(Trimmed(hex))));
}

bool WriteRadioOldFile(const std::filesystem::path& file, const std::vector<RadioOldRecord>& records) {
  const net::HexTextCipher cipher(net::RadioKey());
  // Trimming drops the final "\r\n", so the last record's menu line becomes the text's last line.
  return platform::WriteFileAtomically(file, cipher.Encipher(net::ToWireText(Trimmed(FormatRadioOld(records)))),
                                       platform::FileAccess::kShared);
}

}  // namespace corvane::media
