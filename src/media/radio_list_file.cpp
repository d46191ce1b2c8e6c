/*
 * Reads and writes the numbered-section station lists through the platform INI file: the reader
 * walks "0", "1", ... until a section lacks an address (or, in the history, a date), and the
 * writer fills the same numbering and closes it with an empty address.
 */
#include "media/radio_list_file.h"

#include "platform/ini_file.h"

namespace corvane::media {
namespace {

void WriteInto(platform::IniFile& ini, const std::vector<TARadio>& stations, RadioListKind kind) {
  int section = 0;
  for (const TARadio& station : stations) {
    // What the reader would never reach is not written.
    if (section >= kMaxRadioSections) break;
    const std::string name = std::to_string(section++);
    ini.WriteString(name, "title", station.title);
    ini.WriteString(name, "rtsp", station.url);
    ini.WriteString(name, "menu", station.menu);
    if (kind == RadioListKind::kDated) ini.WriteString(name, "Time", station.time);
  }
  // The closing section stops the reader here even when the file still holds a longer, older list;
  // with 200 stations it lands on "200", which the reader never opens.
  ini.WriteString(std::to_string(section), "rtsp", "");
}

}  // namespace

std::vector<TARadio> ReadRadioList(const std::filesystem::path& file, RadioListKind kind) {
  const platform::IniFile ini(file);
  std::vector<TARadio> stations;
  for (int i = 0; i < kMaxRadioSections; ++i) {
    const std::string section = std::to_string(i);
    TARadio station;
    station.url = ini.ReadString(section, "rtsp");
    if (station.url.empty()) break;
    if (kind == RadioListKind::kDated) {
      station.time = ini.ReadString(section, "Time");
      if (station.time.empty()) break;
    }
    station.title = ini.ReadString(section, "title");
    station.menu = ini.ReadString(section, "Menu");
    stations.push_back(std::move(station));
  }
  return stations;
}

bool WriteRadioList(const std::filesystem::path& file, const std::vector<TARadio>& stations, RadioListKind kind) {
  platform::IniFile ini(file);
  WriteInto(ini, stations, kind);
  return ini.Save();
}

std::int64_t ReadHotListVersion(const std::filesystem::path& file) {
  return platform::IniFile(file).ReadInteger("ver", "ver", 0);
}

bool WriteHotList(const std::filesystem::path& file, const std::vector<TARadio>& stations) {
  platform::IniFile ini(file);
  // The INI was opened on the existing file, so the version read back here is the stored one;
  // writing it again keeps the "ver" section with its value.
  ini.WriteInteger("ver", "ver", ini.ReadInteger("ver", "ver", 0));
  WriteInto(ini, stations, RadioListKind::kPlain);
  return ini.Save();
}

}  // namespace corvane::media
