#pragma once
// Web addresses inside message text, so the conversation view can show them
// as links: "http://", "https://", "ftp://" or "www." up to the next blank
// blank, control character or non-ASCII character. Pure function; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::contacts {

struct LinkRun {
  bool link = false;
  std::string text;
};

// The text cut into plain runs and link runs; joining every run's text gives
// the text back.
std::vector<LinkRun> SplitLinks(std::string_view text);
// The address a link run opens ("www." gets "http://" in front).
std::string LinkAddress(std::string_view link);

}  // namespace corvane::contacts
