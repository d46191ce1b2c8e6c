/*
 * Loads and saves TWindowGeometry through two tables that pair each key name with a pointer to the
 * field it maps to. Load and Save walk the same tables, so a new field needs one table entry to be
 * both read and written. Every key lives in section kSection.
 */
#include "app/window_geometry.h"

#include <string>

#include "platform/ini_file.h"

namespace corvane::app {
namespace {

constexpr const char* kSection = "FrmInfo";

// A pointer to member names the field, so one loop can read or write any int field of a given
// TWindowGeometry.
struct IntKey {
  const char* key;
  int TWindowGeometry::*field;
};
const IntKey kIntKeys[] = {
    {"MainFrmWidth", &TWindowGeometry::main_width},   {"MainFrmHeight", &TWindowGeometry::main_height},
    {"MainFrmLeft", &TWindowGeometry::main_left},     {"MainFrmTop", &TWindowGeometry::main_top},
    {"ChatFrmWidth", &TWindowGeometry::chat_width},   {"ChatFrmHeight", &TWindowGeometry::chat_height},
    {"ChatFrmLeft", &TWindowGeometry::chat_left},     {"ChatFrmTop", &TWindowGeometry::chat_top},
};

struct BoolKey {
  const char* key;
  bool TWindowGeometry::*field;
};
const BoolKey kBoolKeys[] = {
    {"ChatFrmShowSideBar", &TWindowGeometry::chat_show_side_bar},
    {"ChatFrmShowFaceBar", &TWindowGeometry::chat_show_face_bar},
};

}  // namespace

TWindowGeometry TWindowGeometry::Load(const std::filesystem::path& file) {
  const platform::IniFile ini(file);
  TWindowGeometry geometry;
  for (const IntKey& k : kIntKeys)
    geometry.*k.field = static_cast<int>(ini.ReadInteger(kSection, k.key, geometry.*k.field));
  for (const BoolKey& k : kBoolKeys) geometry.*k.field = ini.ReadBool(kSection, k.key, geometry.*k.field);
  return geometry;
}

bool TWindowGeometry::Save(const std::filesystem::path& file) const {
  platform::IniFile ini(file);
  for (const IntKey& k : kIntKeys) ini.WriteInteger(kSection, k.key, this->*k.field);
  for (const BoolKey& k : kBoolKeys) ini.WriteBool(kSection, k.key, this->*k.field);
  // Whatever the ini file's Save reports is the result.
  return ini.Save();
}

std::filesystem::path TWindowGeometry::FileFor(const std::filesystem::path& program_folder,
                                               const std::string& program_name) {
  // Folder "/opt/corvane" with name "corvane" gives "/opt/corvane/corvane.ini".
  return program_folder / (program_name + ".ini");
}

}  // namespace corvane::app
