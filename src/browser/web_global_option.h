#pragma once
// TWebGlobalOption: the browser's own settings, kept in "CVWebInfo3.ini" in
// the program folder. Loaded when the browser window is made, saved at its
// close and after every change. Plain data; the window owns the one instance.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::browser {

inline constexpr const char* kWebOptionFile = "CVWebInfo3.ini";
inline constexpr const char* kDefaultExemptKeys =
    "checkuser,login,logon,reg,search,.css,member,chat,word,admin,blog,alumni,manage,corvane";

enum class QuickSearch { kGoogle = 0, kBaidu = 1, k3721 = 2, kNone = 3 };

struct TWebGlobalOption {
  // [Set]
  bool FirstLoadInfo = true;
  bool NewWinBack = false;
  bool ErrShowMsg = false;
  bool NewUrlNewWin = false;
  bool LoginCheckDefault = false;
  int AutoSearchType = static_cast<int>(QuickSearch::kNone);
  // [Filter]
  bool FilterDapWindow = true;
  bool FilterAd = false;
  std::string NoFrmFilterKey = kDefaultExemptKeys;
  std::string NoADFilterKey = kDefaultExemptKeys;
  bool NO_DLActiveXCTLS = false;
  bool Silent = false;
  bool NoDLImages = false;
  bool NoVideos = false;
  bool NoBGSounds = false;
  bool NO_Scripts = false;
  bool No_Java = false;
  bool NO_RunActiveXCTLS = false;
  // [Close]
  bool CloseClearAll = false;
  bool CloseClearCook = false;
  bool CloseClearAddres = false;
  bool CloseClearHistory = false;
  bool CloseClearTempFile = false;
  bool AutoFillUrl = true;

  QuickSearch Search() const;
};

// Defaults first, then every key the file holds. "FirstLoadInfo" is written
// back as false once read (a missing file is created holding only that), so
// the first start is seen exactly once.
TWebGlobalOption LoadBrowserOptions(const std::filesystem::path& file);
// Every key but "FirstLoadInfo". False when the file cannot be written.
bool SaveBrowserOptions(const std::filesystem::path& file, const TWebGlobalOption& options);

// True when the lower-cased address contains one of the comma-separated
// keywords (each trimmed and lower-cased; empty ones match nothing).
bool ContainsExemptKey(std::string_view address, std::string_view keys);
bool IsPopupExempt(const TWebGlobalOption& options, std::string_view address);
bool IsAdExempt(const TWebGlobalOption& options, std::string_view address);

// "全部缺省设置": the pop-up filter on, the ad filter and the eight blocking
// settings off; the lists and everything else stay.
void RestoreFilterDefaults(TWebGlobalOption& options);

// What a new page may load and run.
struct DownloadFlags {
  bool images = true;
  bool videos = true;
  bool sounds = true;
  bool scripts = true;
  bool java = true;
  bool run_activex = true;
  bool download_activex = true;
  bool silent = false;  // no plug-in installation windows
};
DownloadFlags PageDownloadFlags(const TWebGlobalOption& options);

// The keyword lists as the options window shows them (one a line) and back.
std::string KeysToLines(std::string_view keys);
std::string LinesToKeys(std::string_view lines);

}  // namespace corvane::browser
