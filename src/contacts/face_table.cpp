/*
 * Holds the fixed table of 24 two-character face codes with their names, and the lookups built on
 * it. These find a code's index, give the picker's hint, find the grid cell under a point, and
 * split message text into text and face runs. SplitFaceRuns calls FindFace on each two-byte
 * window. Every function only reads the static table.
 */
#include "contacts/face_table.h"

#include <algorithm>

namespace corvane::contacts {

const std::array<ChatFace, kFaceCount>& ChatFaces() {
  // A function-local static is built once, on first call; C++ makes that initialization
  // thread-safe.
  static const std::array<ChatFace, kFaceCount> faces = {{
      {":)", "微笑"},     {":D", "大笑"},   {";)", "会心一笑"}, {";0", "开玩笑"},
      {";P", "惊恐"},     {":H", "色迷迷的笑"}, {":S", "愁眉苦脸"}, {":$", "生气"},
      {"!(", "难过"},     {";(", "做鬼脸"}, {";|", "哭"},       {"(A", "色迷迷的看"},
      {"(L", "无聊"},     {"(U", "害羞"},   {"(S", "酷哥"},     {"(@", "爱"},
      {"(^", "伤心"},     {"(X", "玫瑰"},   {"*~", "凋谢的玫瑰"}, {"(8", "OK"},
      {"~E", "红唇热吻"}, {"(F", "邮件"},   {"(W", "音乐"},     {"(O", "晚安"},
  }};
  return faces;
}

int FindFace(std::string_view two) {
  if (two.size() != 2) return -1;
  const auto& faces = ChatFaces();
  for (int i = 0; i < kFaceCount; ++i)
    if (two == faces[i].code) return i;
  return -1;
}

std::string FaceHint(int index) {
  if (index < 0 || index >= kFaceCount) return {};
  const ChatFace& face = ChatFaces()[index];
  return std::string(face.name) + " " + face.code;
}

// For example, x=95 and y=40 give column 3 and row 1, so cell 9. An x of 200 clamps to column 5.
int FaceCellAt(int x, int y) {
  const int column = std::clamp(x / kFaceCellPixels, 0, kFaceColumns - 1);
  const int row = std::clamp(y / kFaceCellPixels, 0, kFaceRows - 1);
  return column + kFaceColumns * row;
}

// For example, "a:)b" gives text "a", face 0 ":)", then text "b". A face flushes any pending text
// first.
std::vector<FaceRun> SplitFaceRuns(std::string_view text, int max_pictures) {
  std::vector<FaceRun> runs;
  std::string plain;
  int pictures = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const int face = i + 1 < text.size() ? FindFace(text.substr(i, 2)) : -1;
    if (face < 0) {
      plain += text[i++];
      continue;
    }
    // Past the limit a matching code is still consumed as two bytes and kept as text.
    if (pictures >= max_pictures) {
      plain += text.substr(i, 2);
      i += 2;
      continue;
    }
    if (!plain.empty()) runs.push_back(FaceRun{-1, std::move(plain)});
    plain.clear();
    runs.push_back(FaceRun{face, std::string(text.substr(i, 2))});
    ++pictures;
    i += 2;
  }
  if (!plain.empty()) runs.push_back(FaceRun{-1, std::move(plain)});
  return runs;
}

}  // namespace corvane::contacts
