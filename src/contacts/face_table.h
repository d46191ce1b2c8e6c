#pragma once
// The 24 chat faces: two-character codes in message text that the chat
// window draws as small pictures (picture i is face i). The face picker is a
// 6 by 4 grid of 30-pixel cells, cell index = column + 6 x row.
// Pure functions; safe from any thread.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::contacts {

struct ChatFace {
  const char* code;
  const char* name;
};

inline constexpr int kFaceCount = 24;
inline constexpr int kFaceColumns = 6;
inline constexpr int kFaceRows = 4;
inline constexpr int kFaceCellPixels = 30;
// Faces past this many in one message stay as their codes.
inline constexpr int kMaxFacePictures = 21;

const std::array<ChatFace, kFaceCount>& ChatFaces();
// The index of the face whose code is exactly `two`, or -1.
int FindFace(std::string_view two);
// The picker's hint for a face: name + " " + code.
std::string FaceHint(int index);
// The cell under a point of the grid (pixels from its top left), clamped to
// the grid.
int FaceCellAt(int x, int y);

// One run of a message body: plain text, or a face drawn as its picture.
struct FaceRun {
  int face = -1;     // the face's index, or -1 for text
  std::string text;  // the text, or the face's code
};
// Splits text into text runs and face runs; every two-byte window equal to a
// code is a face (codes are ASCII, so no window inside a UTF-8 character
// matches). Only the first max_pictures faces become face runs; later codes
// stay in the text. Joining every run's text gives the text back.
std::vector<FaceRun> SplitFaceRuns(std::string_view text, int max_pictures = kMaxFacePictures);

}  // namespace corvane::contacts
