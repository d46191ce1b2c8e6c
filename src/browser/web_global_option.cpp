/*
 * Reads and writes the browser settings in an INI file and derives from them what pages may load
 * and which addresses escape the filters. One table of section, key and member pointer drives
 * every yes/no setting, so loading and saving walk the same list; the integer and the two keyword
 * lists are handled beside it. FirstLoadInfo is read on its own and written back as false at load,
 * never by save. Keyword lists are stored comma-separated, shown one a line, and matched as
 * lower-case substrings.
 */
#include "browser/web_global_option.h"

#include "app/text_list.h"
#include "platform/ini_file.h"

namespace corvane::browser {
namespace {

constexpr const char* kSet = "Set";
constexpr const char* kFilter = "Filter";
constexpr const char* kClose = "Close";

// One yes/no setting: its INI section and key, and a pointer to the TWebGlobalOption member, so a
// single loop can read or write any of them.
struct BoolKey {
  const char* section;
  const char* key;
  bool TWebGlobalOption::*field;
};

// Every yes/no setting but "FirstLoadInfo", in file order.
constexpr BoolKey kBoolKeys[] = {
    {kSet, "NewWinBack", &TWebGlobalOption::NewWinBack},
    {kSet, "ErrShowMsg", &TWebGlobalOption::ErrShowMsg},
    {kSet, "NewUrlNewWin", &TWebGlobalOption::NewUrlNewWin},
    {kSet, "LoginCheckDefault", &TWebGlobalOption::LoginCheckDefault},
    {kFilter, "FilterDapWindow", &TWebGlobalOption::FilterDapWindow},
    {kFilter, "FilterAd", &TWebGlobalOption::FilterAd},
    {kFilter, "NO_DLActiveXCTLS", &TWebGlobalOption::NO_DLActiveXCTLS},
    {kFilter, "Silent", &TWebGlobalOption::Silent},
    {kFilter, "NoDLImages", &TWebGlobalOption::NoDLImages},
    {kFilter, "NoVideos", &TWebGlobalOption::NoVideos},
    {kFilter, "NoBGSounds", &TWebGlobalOption::NoBGSounds},
    {kFilter, "NO_Scripts", &TWebGlobalOption::NO_Scripts},
    {kFilter, "No_Java", &TWebGlobalOption::No_Java},
    {kFilter, "NO_RunActiveXCTLS", &TWebGlobalOption::NO_RunActiveXCTLS},
    {kClose, "CloseClearAll", &TWebGlobalOption::CloseClearAll},
    {kClose, "CloseClearCook", &TWebGlobalOption::CloseClearCook},
    {kClose, "CloseClearAddres", &TWebGlobalOption::CloseClearAddres},
    {kClose, "CloseClearHistory", &TWebGlobalOption::CloseClearHistory},
    {kClose, "CloseClearTempFile", &TWebGlobalOption::CloseClearTempFile},
    {kClose, "AutoFillUrl", &TWebGlobalOption::AutoFillUrl},
};

}  // namespace

QuickSearch TWebGlobalOption::Search() const {
  // Any stored number outside 0..3 falls back to no quick search; for example 7 or -1 yields
  // kNone.
  if (AutoSearchType < 0 || AutoSearchType > 3) return QuickSearch::kNone;
  return static_cast<QuickSearch>(AutoSearchType);
}

TWebGlobalOption LoadBrowserOptions(const std::filesystem::path& file) {
  TWebGlobalOption options;
  std::error_code error;
  // The error_code overload does not throw when the check itself fails; it then returns false, so
  // the file counts as absent.
  const bool exists = std::filesystem::exists(file, error);
  platform::IniFile ini(file);
  // Without a file the defaults stand and nothing is read.
  if (exists) {
    options.FirstLoadInfo = ini.ReadBool(kSet, "FirstLoadInfo", options.FirstLoadInfo);
    for (const BoolKey& entry : kBoolKeys)
      options.*entry.field = ini.ReadBool(entry.section, entry.key, options.*entry.field);
    options.AutoSearchType =
        static_cast<int>(ini.ReadInteger(kSet, "AutoSearchType", options.AutoSearchType));
    options.NoFrmFilterKey = ini.ReadString(kFilter, "NoFrmFilterKey", options.NoFrmFilterKey);
    options.NoADFilterKey = ini.ReadString(kFilter, "NoADFilterKey", options.NoADFilterKey);
  }
  // Seen once: later starts read false. This start still counts as the first.
  if (!exists || options.FirstLoadInfo) {
    ini.WriteBool(kSet, "FirstLoadInfo", false);
    ini.Save();
  }
  return options;
}

bool SaveBrowserOptions(const std::filesystem::path& file, const TWebGlobalOption& options) {
  platform::IniFile ini(file);
  for (const BoolKey& entry : kBoolKeys) ini.WriteBool(entry.section, entry.key, options.*entry.field);
  ini.WriteInteger(kSet, "AutoSearchType", options.AutoSearchType);
  ini.WriteString(kFilter, "NoFrmFilterKey", options.NoFrmFilterKey);
  ini.WriteString(kFilter, "NoADFilterKey", options.NoADFilterKey);
  return ini.Save();
}

bool ContainsExemptKey(std::string_view address, std::string_view keys) {
  const std::string lower = app::AsciiLower(address);
  for (const std::string& key : app::SplitText(keys, ',')) {
    const std::string word = app::AsciiLower(app::Trimmed(key));
    // An empty entry, such as one from ",," or a trailing comma, is skipped, because an empty word
    // would be found in every address.
    if (!word.empty() && lower.find(word) != std::string::npos) return true;
  }
  return false;
}

bool IsPopupExempt(const TWebGlobalOption& options, std::string_view address) {
  return ContainsExemptKey(address, options.NoFrmFilterKey);
}

bool IsAdExempt(const TWebGlobalOption& options, std::string_view address) {
  return ContainsExemptKey(address, options.NoADFilterKey);
}

void RestoreFilterDefaults(TWebGlobalOption& options) {
  options.FilterDapWindow = true;
  options.FilterAd = false;
  options.NO_DLActiveXCTLS = false;
  options.Silent = false;
  options.NoDLImages = false;
  options.NoVideos = false;
  options.NoBGSounds = false;
  options.NO_Scripts = false;
  options.No_Java = false;
  options.NO_RunActiveXCTLS = false;
}

DownloadFlags PageDownloadFlags(const TWebGlobalOption& options) {
  DownloadFlags flags;
  flags.images = !options.NoDLImages;
  flags.videos = !options.NoVideos;
  flags.sounds = !options.NoBGSounds;
  flags.scripts = !options.NO_Scripts;
  flags.java = !options.No_Java;
  flags.run_activex = !options.NO_RunActiveXCTLS;
  flags.download_activex = !options.NO_DLActiveXCTLS;
  // Silent is the only flag taken as it is; every other option names a block, so its flag is the
  // negation.
  flags.silent = options.Silent;
  return flags;
}

std::string KeysToLines(std::string_view keys) {
  std::string lines;
  // Entries are not trimmed here, and each one ends with a newline, the last one too.
  for (const std::string& key : app::SplitText(keys, ',')) lines += key + "\n";
  return lines;
}

std::string LinesToKeys(std::string_view lines) {
  std::string keys;
  // Lines are trimmed and blank ones dropped, so " a \n\n b" comes back as "a,b".
  for (const std::string& line : app::SplitText(lines, '\n')) {
    const std::string key = app::Trimmed(line);
    if (key.empty()) continue;
    if (!keys.empty()) keys += ',';
    keys += key;
  }
  return keys;
}

}  // namespace corvane::browser
