#include "share/down_list_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "app/text_list.h"
#include "platform/atomic_file.h"
#include "platform/gbk_codec.h"
#include "share/file_id.h"

namespace corvane::share {

namespace {

constexpr std::string_view kFilePrefix = "File_";
constexpr std::string_view kReceived = "-1";
// Pieces handed to the file while a long block list is written.
constexpr std::size_t kWriteChunk = 64 * 1024;

// The stored form of a text value: GBK, with every line break followed by a
// TAB so the reader continues the value. Text that is not valid UTF-8 (a file
// name from an odd disk) keeps its bytes rather than being lost.
std::string StoredValue(std::string_view utf8) {
  const auto gbk = platform::TryUtf8ToGbk(utf8);
  const std::string_view bytes = gbk ? std::string_view(*gbk) : utf8;
  std::string stored;
  stored.reserve(bytes.size());
  for (const char c : bytes) {
    stored.push_back(c);
    if (c == '\n') stored.push_back('\t');
  }
  return stored;
}

std::string ReadValue(std::string_view gbk) {
  auto utf8 = platform::TryGbkToUtf8(gbk);
  return utf8 ? std::move(*utf8) : std::string(gbk);
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Buffers small pieces so the file gets writes of kWriteChunk bytes.
class ChunkedOut {
 public:
  explicit ChunkedOut(const platform::ByteSink& sink) : sink_(sink) { buffer_.reserve(kWriteChunk); }
  bool Put(std::string_view piece) {
    buffer_.append(piece);
    return buffer_.size() < kWriteChunk || Drain();
  }
  bool Drain() {
    const bool ok = buffer_.empty() || sink_(buffer_);
    buffer_.clear();
    return ok;
  }

 private:
  const platform::ByteSink& sink_;
  std::string buffer_;
};

bool PutEntry(ChunkedOut& out, const DownListEntry& entry) {
  const std::string key = std::string(kFilePrefix) + std::to_string(entry.index);
  auto line = [&out, &key](std::string_view name, std::string_view value) {
    return out.Put(key) && out.Put(name) && out.Put("=") && out.Put(value) && out.Put("\n");
  };
  if (!out.Put("\n[" + key + "]\n")) return false;
  if (!line("FileID", StoredValue(entry.file_id)) || !line("FileDir", StoredValue(entry.file_dir)) ||
      !line("SendDir", StoredValue(entry.send_dir)) ||
      !line("LastUserName", StoredValue(entry.last_user_name)) ||
      !line("FRecvSizeCount", std::to_string(entry.received_bytes)) ||
      !line("FileSize", std::to_string(entry.file_size)) ||
      !line("FileSUMID", StoredValue(entry.file_sum_id))) {
    return false;
  }
  // The block list can run to megabytes: it goes out piece by piece. It always
  // names every block of the size (a flag missing from the map is a missing
  // block), so the reader never finds it short and drops the entry.
  if (!out.Put(key) || !out.Put("FFinishModList=")) return false;
  const std::uint64_t blocks = entry.file_size > 0 ? BlockCount(static_cast<std::uint64_t>(entry.file_size)) : 0;
  for (std::uint64_t block = 0; block < blocks; ++block) {
    if (block > 0 && !out.Put(",")) return false;
    const bool received = block < entry.received.size() && entry.received[block] != 0;
    if (!out.Put(received ? kReceived : std::to_string(block))) return false;
  }
  return out.Put("\n") && line("PCID", StoredValue(entry.pcid));
}

// The values of a file by lower-cased key; the first line of a key wins, as a
// search from the top would find it.
class KeyedLines {
 public:
  explicit KeyedLines(std::string_view text) {
    std::string_view section;
    std::string* open_value = nullptr;  // the value continued by TAB lines
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (open_value != nullptr && line.starts_with('\t')) {
        open_value->push_back('\n');
        open_value->append(line.substr(1));
        continue;
      }
      open_value = nullptr;
      if (line.starts_with('[')) {
        section = line.substr(1, line.find(']') == std::string_view::npos ? line.size() - 1 : line.find(']') - 1);
        continue;
      }
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string key = app::AsciiLower(line.substr(0, equals));
      const std::string_view value = line.substr(equals + 1);
      if (app::AsciiLower(section) == "count" && key == "count" && !count_) count_ = ParseInteger(value);
      auto [slot, added] = values_.try_emplace(key, value);
      if (added) open_value = &slot->second;
    }
  }

  std::int64_t Count() const { return count_.value_or(0); }
  const std::string* Find(const std::string& lower_key) const {
    const auto found = values_.find(lower_key);
    return found == values_.end() ? nullptr : &found->second;
  }
  // Indices i for which some "file_<i>..." key exists, ascending, each once.
  std::vector<std::size_t> Indices() const {
    std::vector<std::size_t> indices;
    for (const auto& [key, value] : values_) {
      if (!key.starts_with("file_")) continue;
      std::size_t index = 0;
      const char* first = key.data() + kFilePrefix.size();
      const auto [end, error] = std::from_chars(first, key.data() + key.size(), index);
      if (error == std::errc() && end != first) indices.push_back(index);
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
  }

 private:
  std::unordered_map<std::string, std::string> values_;
  std::optional<std::int64_t> count_;
};

// The received flags of a block list, or nothing when it names fewer entries
// than the file has blocks. Entries are compared trimmed of blanks.
std::optional<std::vector<std::uint8_t>> ParseBlockStates(std::string_view list, std::uint64_t blocks) {
  const auto items = static_cast<std::uint64_t>(std::count(list.begin(), list.end(), ',')) + 1;
  if (list.empty() || items < blocks) return std::nullopt;
  std::vector<std::uint8_t> received(static_cast<std::size_t>(blocks), 0);
  std::size_t block = 0;
  while (block < received.size()) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    received[block++] = item == kReceived ? 1 : 0;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return received;
}

std::optional<DownListEntry> ReadEntry(const KeyedLines& lines, std::size_t index) {
  const std::string prefix = "file_" + std::to_string(index);
  auto value = [&lines, &prefix](std::string_view name) {
    return lines.Find(prefix + app::AsciiLower(name));
  };
  const std::string* file_dir = value("FileDir");
  if (file_dir == nullptr || file_dir->empty()) return std::nullopt;
  const std::string* size_text = value("FileSize");
  const auto size = size_text != nullptr ? ParseInteger(*size_text) : std::nullopt;
  if (!size || *size <= 0) return std::nullopt;
  const std::string* list = value("FFinishModList");
  auto received = ParseBlockStates(list != nullptr ? *list : std::string_view(),
                                   BlockCount(static_cast<std::uint64_t>(*size)));
  if (!received) return std::nullopt;

  DownListEntry entry;
  entry.index = index;
  entry.file_dir = ReadValue(*file_dir);
  entry.file_size = *size;
  entry.received = std::move(*received);
  auto text = [&value](std::string_view name) {
    const std::string* stored = value(name);
    return stored != nullptr ? ReadValue(*stored) : std::string();
  };
  entry.file_id = text("FileID");
  entry.send_dir = text("SendDir");
  entry.last_user_name = text("LastUserName");
  entry.file_sum_id = text("FileSUMID");
  entry.pcid = text("PCID");
  const std::string* received_text = value("FRecvSizeCount");
  const auto received_bytes = received_text != nullptr ? ParseInteger(*received_text) : std::nullopt;
  entry.received_bytes = std::clamp<std::int64_t>(received_bytes.value_or(0), 0, *size);
  return entry;
}

}  // namespace

bool SaveDownList(const std::filesystem::path& file, std::size_t count,
                  std::span<const DownListEntry> entries) {
  auto produce = [count, entries](const platform::ByteSink& sink) {
    ChunkedOut out(sink);
    if (!out.Put("[Count]\nCount=" + std::to_string(count) + "\n")) return false;
    for (const DownListEntry& entry : entries) {
      if (!PutEntry(out, entry)) return false;
    }
    return out.Put("\n") && out.Drain();
  };
  return platform::WriteFileAtomically(file, produce, platform::FileAccess::kShared);
}

std::vector<DownListEntry> ParseDownList(std::string_view text) {
  const KeyedLines lines(text);
  const std::int64_t count = lines.Count();
  std::vector<DownListEntry> entries;
  // Only indices that have keys are looked at, so a huge Count costs nothing.
  for (const std::size_t index : lines.Indices()) {
    if (count <= 0 || index >= static_cast<std::uint64_t>(count)) break;
    if (auto entry = ReadEntry(lines, index)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<DownListEntry> LoadDownList(const std::filesystem::path& file,
                                        const std::filesystem::path& work_folder) {
  std::string text;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (...) {
    return {};  // unreadable: as if there were no list
  }
  std::vector<DownListEntry> entries = ParseDownList(text);
  std::erase_if(entries, [&work_folder](const DownListEntry& entry) {
    std::error_code ignored;
    return entry.received_bytes != 0 &&
           !std::filesystem::exists(TempDownPath(work_folder, entry.file_dir), ignored);
  });
  return entries;
}

std::filesystem::path TempDownPath(const std::filesystem::path& work_folder,
                                   const std::filesystem::path& destination) {
  std::filesystem::path name = destination.filename();
  name += kTempDownExtension;
  return work_folder / kTempDownFolder / name;
}

}  // namespace corvane::share
