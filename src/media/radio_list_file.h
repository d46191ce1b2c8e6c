#pragma once
// The radio tree's INI lists in the program folder: favourites, history and
// the hot list. One section per station, "0", "1", ... in order, with the keys
// "title", "rtsp" (the address), "menu" and, in the history, "Time". A list
// ends at the first section without an address (the history also at one
// without a date) and after at most 200 sections. Writing numbers from "0"
// and closes with one section whose address is empty; older sections behind
// it stay in the file and are never read. The hot list also holds its
// version in the section "ver", key "ver".

#include <cstdint>
#include <filesystem>
#include <vector>

#include "media/a_radio.h"

namespace corvane::media {

inline constexpr const char* kRadioFavFile = "RadioFav.ini";
inline constexpr const char* kRadioHistoryFile = "RadioHistory.ini";
inline constexpr const char* kRadioHotFile = "Radiohot.ini";
inline constexpr int kMaxRadioSections = 200;

enum class RadioListKind { kPlain, kDated };  // kDated: the history, with "Time"

// A missing or unreadable file gives an empty list.
std::vector<TARadio> ReadRadioList(const std::filesystem::path& file, RadioListKind kind);
// False when the file could not be written.
bool WriteRadioList(const std::filesystem::path& file, const std::vector<TARadio>& stations, RadioListKind kind);

// The hot list's version, 0 when missing.
std::int64_t ReadHotListVersion(const std::filesystem::path& file);
// Writes the hot list, keeping the version the file already holds.
bool WriteHotList(const std::filesystem::path& file, const std::vector<TARadio>& stations);

}  // namespace corvane::media
