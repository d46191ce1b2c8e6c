#pragma once
// TARadio: one internet radio station of the radio tree and its list files.

#include <string>
#include <string_view>

namespace corvane::media {

struct TARadio {
  std::string title;
  std::string url;   // "rtsp://", "pnm://", "mms://", "http://" or "ppp://"
  std::string menu;  // programme page
  std::string time;  // "yyyy-mm-dd" added; empty for favourites and list stations

  // What the tree shows: the title, or the address when there is none.
  std::string Caption() const { return title.empty() ? url : title; }
};

// Station addresses compare without regard to the case of ASCII letters.
bool SameRadioAddress(std::string_view a, std::string_view b);

// Today's local date as "yyyy-mm-dd".
std::string TodayText();

}  // namespace corvane::media
