#pragma once
// lofthaul's steps around its window: where the release comes from, and what
// happens to a downloaded release (verified, unpacked into lofthaul's folder,
// the client started again).

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/package_signature.h"

namespace corvane::updater {

// Held while lofthaul runs; the client refuses to start meanwhile.
inline constexpr const char* kUpdaterLockName = "{E4DC78B4-7619-4B08-9FC1-58E451193D92}";
inline constexpr const char* kReleasePath = "/NewVer/Corvane.rar";
inline constexpr const char* kReleaseTarget = "NewCorvane.rar";  // in lofthaul's folder
inline constexpr const char* kClientProgram = "corvane";
inline constexpr const char* kUpdaterProgram = "lofthaul";

// The release address on the community site of the server the client logs in
// to (option "CVServer1" of the machine-wide login file in machine_folder).
std::string ReleaseUrl(const std::filesystem::path& machine_folder);

struct ReleaseInstall {
  bool installed = false;  // verified and opened as an archive
  SignedUnpack unpack;
};

// Unpacks the downloaded release into folder, only when it is signed with
// public_key. Entries that cannot be written are skipped (reported in
// unpack.unzip); a release that is unsigned, badly signed or no archive at
// all is not installed and nothing is written.
ReleaseInstall InstallRelease(const std::filesystem::path& folder, const std::filesystem::path& archive,
                              std::string_view public_key);

// Starts the client program in folder when it is there; false otherwise.
bool StartClient(const std::filesystem::path& folder);

// One line per refused release or skipped entry, for the diagnostic output.
std::string DescribeInstall(const ReleaseInstall& install);

}  // namespace corvane::updater

namespace corvane::updater {

// Everything lofthaul's window needs, as the program finds it: its own folder
// (where the release is unpacked), the release address, the site's home page
// and the trusted public key (net::ReleaseKey).
struct LofthaulSetup {
  std::filesystem::path folder;
  std::string release_url;
  std::string home_page;
  std::string public_key;
};

LofthaulSetup DefaultLofthaulSetup();

}  // namespace corvane::updater
