/*
 * Reads and writes the client's options in two ini files of the same name. Login settings live in
 * the machine folder and are loaded at construction; per-user settings live in a user folder and
 * are loaded by LoadUserOptions. The per-user keys are tables of member pointers, so reading and
 * writing walk the same entries. The Take* methods turn typed text into stored values.
 */
#include "app/global_option.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace corvane::app {
namespace fs = std::filesystem;
using platform::IniFile;

namespace {

constexpr const char* kOptions = "Options";

// Every boolean of the per-user file, with its place in UserOptions. The struct's
// initialisers are the defaults; this table only says where each value lives.
struct BoolKey {
  const char* section;
  const char* key;
  bool UserOptions::*field;
};
const BoolKey kBoolKeys[] = {
    {kOptions, "MsgAutoShow", &UserOptions::msg_auto_show},
    {kOptions, "ShowFriLoad", &UserOptions::show_friend_login},
    {kOptions, "PlaySound", &UserOptions::play_sound},
    {kOptions, "EnterSend", &UserOptions::enter_sends},
    {kOptions, "CloeFaceCom", &UserOptions::hide_faces},
    {kOptions, "AutoHideChatFrm", &UserOptions::auto_hide_chat},
    {kOptions, "OnlyShowOnlineUser", &UserOptions::only_online_friends},
    {kOptions, "NoRecBlackMsg", &UserOptions::refuse_strangers},
    {kOptions, "AutoAddToPlay", &UserOptions::add_downloads_to_play},
    {kOptions, "AutoDown", &UserOptions::auto_redownload},
    {kOptions, "AutoCheckFiles", &UserOptions::auto_check_files},
    {kOptions, "DefauDir", &UserOptions::default_download_dir},
    {kOptions, "AutoCheckNAT", &UserOptions::auto_check_nat},
    {kOptions, "DesktopNotify", &UserOptions::desktop_notifications},
    {"Play", "RandPlay", &UserOptions::random_play},
    {"Play", "PlayOnly", &UserOptions::play_only},
    {"OnLine", "OnlineDown", &UserOptions::download_while_listening},
};

struct TextKey {
  const char* key;
  std::string UserOptions::*field;
};
const TextKey kTextKeys[] = {
    {"MsgFontName", &UserOptions::msg_font_name},
    {"MsgFontColor", &UserOptions::msg_font_color},
    {"MsgFontStyle", &UserOptions::msg_font_style},
    {"DownDir", &UserOptions::download_dir},
};

// Integers with a floor that is applied silently on every read and take.
struct IntKey {
  const char* key;
  int UserOptions::*field;
  int minimum;
};
const IntKey kIntKeys[] = {
    {"MsgFontSize", &UserOptions::msg_font_size, 0},
    {"MaxBandWidth", &UserOptions::max_bandwidth_k, kMinBandwidthK},
    {"NewMaxChanls2", &UserOptions::max_channels, kMinChannels},
};

std::optional<int> ParseWholeNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be digits with an optional leading minus. "007" gives 7, while "12a", "
  // 5", "+5", an empty text or an out-of-range value give nullopt.
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

fs::path LoginFile(const fs::path& machine_folder) { return machine_folder / kOptionFileName; }

}  // namespace

TGlobalOption::TGlobalOption(fs::path machine_folder, const TextCipher& cipher)
    : machine_folder_(std::move(machine_folder)), cipher_(cipher) {
  // Login options are read at once; user options wait for LoadUserOptions and a user folder.
  LoadLoginOptions();
}

TGlobalOption::~TGlobalOption() {
  // Both files are written back here and their save results are ignored. The user file is skipped
  // while no user folder was loaded.
  SaveLoginOptions();
  SaveUserOptions();
}

void TGlobalOption::LoadLoginOptions() {
  const IniFile ini(LoginFile(machine_folder_));
  login.server = ini.ReadString(kOptions, "CVServer1", kDefaultServer);
  // An empty stored server, like a missing key, falls back to kDefaultServer.
  if (login.server.empty()) login.server = kDefaultServer;
  login.account = cipher_.Decipher(ini.ReadString(kOptions, "LoginUserName"));
  login.password = cipher_.Decipher(ini.ReadString(kOptions, "LoginPassword"));
  login.auto_login = ini.ReadBool(kOptions, "AutoLogin", false);
}

bool TGlobalOption::SaveLoginOptions() const {
  IniFile ini(LoginFile(machine_folder_));
  ini.WriteString(kOptions, "CVServer1", login.server);
  ini.WriteString(kOptions, "LoginUserName", cipher_.Encipher(login.account));
  ini.WriteString(kOptions, "LoginPassword", cipher_.Encipher(login.password));
  ini.WriteBool(kOptions, "AutoLogin", login.auto_login);
  // Saved owner-only, since this file holds the enciphered account and password.
  return ini.Save(IniFile::Access::kOwnerOnly);
}

void TGlobalOption::LoadUserOptions(const fs::path& user_folder, const std::string& interface_font,
                                    int interface_font_size) {
  user_folder_ = user_folder;
  const IniFile ini(user_folder_ / kOptionFileName);
  // A fresh UserOptions starts from the struct defaults plus the interface font, so keys missing
  // from the file never carry over values of a previously loaded user.
  UserOptions loaded;
  loaded.msg_font_name = interface_font;
  loaded.msg_font_size = interface_font_size;
  for (const BoolKey& k : kBoolKeys)
    loaded.*k.field = ini.ReadBool(k.section, k.key, loaded.*k.field);
  for (const TextKey& k : kTextKeys)
    loaded.*k.field = ini.ReadString(kOptions, k.key, loaded.*k.field);
  for (const IntKey& k : kIntKeys) {
    const auto value = ini.ReadInteger(kOptions, k.key, loaded.*k.field);
    // Clamping in 64 bits before the cast keeps the value inside minimum..INT32_MAX. A
    // MaxBandWidth of 0 becomes kMinBandwidthK, and a huge number becomes INT32_MAX.
    loaded.*k.field = static_cast<int>(std::clamp<std::int64_t>(value, k.minimum, INT32_MAX));
  }
  // Assigned only after every key was read, so user never holds a mix of two files.
  user = loaded;
}

bool TGlobalOption::SaveUserOptions() const {
  if (user_folder_.empty()) return false;
  IniFile ini(user_folder_ / kOptionFileName);
  for (const BoolKey& k : kBoolKeys) ini.WriteBool(k.section, k.key, user.*k.field);
  for (const TextKey& k : kTextKeys) ini.WriteString(kOptions, k.key, user.*k.field);
  for (const IntKey& k : kIntKeys) ini.WriteInteger(kOptions, k.key, user.*k.field);
  return ini.Save();
}

fs::path TGlobalOption::DownloadFolder() const {
  // The default folder is used when the option says so or no folder was ever chosen.
  if (user.default_download_dir || user.download_dir.empty()) return platform::DefaultDownloadFolder();
  return user.download_dir;
}

void TGlobalOption::TakeBandwidthText(const std::string& text) {
  // Unparsable text keeps the current value, and a number below kMinBandwidthK is raised to it:
  // "abc" changes nothing, and "1" gives kMinBandwidthK.
  user.max_bandwidth_k = std::max(ParseWholeNumber(text).value_or(user.max_bandwidth_k), kMinBandwidthK);
}

void TGlobalOption::TakeChannelsText(const std::string& text) {
  user.max_channels = std::max(ParseWholeNumber(text).value_or(user.max_channels), kMinChannels);
}

std::optional<fs::path> TGlobalOption::TakeDownloadFolderText(const std::string& text) {
  // The comparison uses the raw text, so "x/" against a stored "x" counts as a change and is
  // stored as "x" again.
  if (text == user.download_dir) return std::nullopt;
  // Returns the folder in effect before the change, which may be the default one when
  // default_download_dir is set.
  const fs::path previous = DownloadFolder();
  std::string folder = text;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // An empty text stores the default folder's path as text, so download_dir is never left empty
  // here.
  if (folder.empty()) folder = platform::DefaultDownloadFolder().string();
  user.download_dir = folder;
  return previous;
}

}  // namespace corvane::app
