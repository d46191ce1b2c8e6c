/*
 * Reads and writes the quick-reply list as one text file, converting GBK to UTF-8 on load and back
 * on save. When a conversion fails, the text is kept as it is. A missing file gives six built-in
 * replies; saving ends every line with CR LF and replaces the file through the atomic writer.
 */
#include "contacts/quick_replies.h"

#include <fstream>
#include <sstream>

#include "app/text_list.h"
#include "platform/atomic_file.h"
#include "platform/gbk_codec.h"

namespace corvane::contacts {

std::vector<std::string> LoadQuickReplies(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error))
    return {"我有事找您，请您过来一下!", "呵呵!", "是吗?", "谢谢!", "再见!", "I服了U"};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string raw = std::move(bytes).str();
  // Bytes that do not convert are returned exactly as read.
  const std::string text = platform::TryGbkToUtf8(raw).value_or(raw);
  std::vector<std::string> lines = app::SplitText(text, '\n', true);
  // Each line loses its trailing CR, so CR LF and LF files give the same lines.
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

bool SaveQuickReplies(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last one included, ends with CR LF.
  for (const std::string& line : lines) text += line + "\r\n";
  const std::optional<std::string> gbk = platform::TryUtf8ToGbk(text);
  return platform::WriteFileAtomically(file, gbk.value_or(text), platform::FileAccess::kShared);
}

}  // namespace corvane::contacts
