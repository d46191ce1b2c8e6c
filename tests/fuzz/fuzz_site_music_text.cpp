// Texts the community site hands to the music page (forum menu pages, song
// pages, sung songs): any bytes must parse without crashing, every item kept
// has a size and a bare name, and no menu file name holds a folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/site_music_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::media;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ForumMenu menu = ParseForumMenuPage(CleanSiteText(text));
  for (const TAMusic& item : menu.items) Check(item.size > 0 && !item.name.empty() && item.name.find('/') == std::string::npos);
  Check(menu.menu_type >= 0 && menu.menu_type < kMenuTypeCount);
  Check(menu.FileName().find('/') == std::string::npos);
  ParseSongPage(CleanSiteText(text));
  ParseSungSong(text);
  return 0;
}
