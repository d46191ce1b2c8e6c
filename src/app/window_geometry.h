#pragma once
// Main and chat window placement, kept in "<program file name>.ini" in the
// program folder, section "FrmInfo". Read at start-up, written at shutdown.

#include <filesystem>
#include <string>

namespace corvane::app {

struct TWindowGeometry {
  int main_width = 280;
  int main_height = 412;
  int main_left = 468;
  int main_top = 9;
  int chat_width = 325;
  int chat_height = 424;
  int chat_left = 162;
  int chat_top = 29;
  bool chat_show_side_bar = true;
  bool chat_show_face_bar = true;

  // Missing file or keys give the defaults above.
  static TWindowGeometry Load(const std::filesystem::path& file);
  bool Save(const std::filesystem::path& file) const;
  // The file for a program: program folder / (program file name + ".ini").
  static std::filesystem::path FileFor(const std::filesystem::path& program_folder,
                                       const std::string& program_name);
};

}  // namespace corvane::app
