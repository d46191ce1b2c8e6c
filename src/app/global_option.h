#pragma once
// The user's settings for the whole program: the machine-wide login file and the
// per-user options file, both named "CVOption3.ini". One instance per process;
// the owner calls the Load/Save steps at the moments the program defines.
// Not thread-safe: the UI thread owns it, other threads get copies of values.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/text_cipher.h"

namespace corvane::app {

inline constexpr const char* kOptionFileName = "CVOption3.ini";
inline constexpr const char* kDefaultServer = "127.0.0.1";
inline constexpr int kMinBandwidthK = 20;
inline constexpr int kMinChannels = 2;

// Settings of the machine-wide login file (section "Options").
struct LoginOptions {
  std::string server = kDefaultServer;  // "CVServer1", may carry ":port"
  std::string account;                  // "LoginUserName", stored enciphered
  std::string password;                 // "LoginPassword", stored enciphered
  bool auto_login = false;              // "AutoLogin"
};

// Settings of the per-user options file. Defaults are those of a new user.
struct UserOptions {
  bool msg_auto_show = true;         // Options/MsgAutoShow
  bool show_friend_login = false;    // Options/ShowFriLoad
  bool play_sound = true;            // Options/PlaySound
  bool enter_sends = true;           // Options/EnterSend
  std::string msg_font_name;         // Options/MsgFontName (interface font)
  std::string msg_font_color = "clGreen";  // Options/MsgFontColor
  std::string msg_font_style = "0000";     // Options/MsgFontStyle
  int msg_font_size = 0;             // Options/MsgFontSize (interface font size)
  bool hide_faces = false;           // Options/CloeFaceCom
  bool auto_hide_chat = false;       // Options/AutoHideChatFrm
  bool only_online_friends = false;  // Options/OnlyShowOnlineUser
  bool refuse_strangers = false;     // Options/NoRecBlackMsg
  bool add_downloads_to_play = true; // Options/AutoAddToPlay
  int max_bandwidth_k = 40;          // Options/MaxBandWidth, at least 20
  int max_channels = 2;              // Options/NewMaxChanls2, at least 2
  bool auto_redownload = true;       // Options/AutoDown
  bool auto_check_files = true;      // Options/AutoCheckFiles
  bool default_download_dir = true;  // Options/DefauDir
  std::string download_dir;          // Options/DownDir; empty = the default folder
  bool auto_check_nat = false;       // Options/AutoCheckNAT
  bool desktop_notifications = false;  // Options/DesktopNotify: notices also on the desktop's list
  bool random_play = false;          // Play/RandPlay
  bool play_only = false;            // Play/PlayOnly
  bool download_while_listening = true;  // OnLine/OnlineDown
};

class TGlobalOption {
 public:
  // `cipher` enciphers the saved login; it must outlive this object.
  // Reads the machine-wide login file from `machine_folder` at once.
  TGlobalOption(std::filesystem::path machine_folder, const TextCipher& cipher);
  // Saves both files (the per-user one only once a user folder is known).
  ~TGlobalOption();
  TGlobalOption(const TGlobalOption&) = delete;
  TGlobalOption& operator=(const TGlobalOption&) = delete;

  LoginOptions login;
  UserOptions user;

  // Reads the per-user file of `user_folder`; the chat font falls back to the
  // interface font given.
  void LoadUserOptions(const std::filesystem::path& user_folder,
                       const std::string& interface_font, int interface_font_size);
  bool SaveUserOptions() const;
  // The login file holds the saved password, so it is written owner-only.
  bool SaveLoginOptions() const;

  // The download folder in effect: the default folder when the default flag is
  // set or no folder is stored.
  std::filesystem::path DownloadFolder() const;

  // Taking the Options window's texts: a text that is not a number keeps the
  // old value; values below the minimum are raised to it.
  void TakeBandwidthText(const std::string& text);
  void TakeChannelsText(const std::string& text);
  // A typed download folder: one trailing "/" stripped, empty becomes the default
  // folder. Returns the previous folder when the stored one changed.
  std::optional<std::filesystem::path> TakeDownloadFolderText(const std::string& text);

 private:
  void LoadLoginOptions();

  std::filesystem::path machine_folder_;
  std::filesystem::path user_folder_;
  const TextCipher& cipher_;
};

}  // namespace corvane::app
