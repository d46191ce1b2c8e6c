#pragma once
// The update package passed between clients. It is the signed release itself:
// a client running the newest version keeps it (fetched from the community
// site and verified) in the update folder "Up" and serves it to peers; an
// older client downloads it from them, and only a package that carries the
// trusted signature is unpacked and its program started at exit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/package_signature.h"

namespace corvane::updater {

inline constexpr const char* kUpdateFolderName = "Up";

enum class PeerUpdateRole {
  kNone,   // switched off ("0"), or no package named
  kOffer,  // this build is the newest: keep the package and serve it
  kFetch,  // a newer version exists: download the package from peers
};

// update_type: the version file's "UpType"; latest_version: the login reply's
// newest version text; a package_size of 0 or less names no package. An
// unreadable version text decides nothing.
PeerUpdateRole PeerUpdateRoleFor(std::string_view update_type, std::string_view latest_version,
                                 std::int64_t package_size);

// Deletes everything in the update folder (made when missing).
void EmptyUpdateFolder(const std::filesystem::path& update_folder);

// The served side: true when update_folder/package_name holds a package of
// `size` bytes with the trusted signature. Otherwise the folder is emptied,
// the release at release_url is downloaded there and checked the same way; a
// download that fails either check is deleted. Blocking.
bool PrepareOfferedPackage(const std::filesystem::path& update_folder, const std::string& package_name,
                           std::uint64_t size, const std::string& release_url, std::string_view public_key);

struct PeerPackageInstall {
  PackageCheck check = PackageCheck::kUnreadable;
  bool ready = false;  // unpacked, and the upgrade program waits beside it
};

// The downloaded side: verifies the package; only a valid one is unpacked
// into its own folder (and then deleted), and its client program is copied
// beside it under the upgrade name (the program that hands over at exit). A
// package that fails the check is deleted unopened.
PeerPackageInstall InstallPeerPackage(const std::filesystem::path& package, std::string_view public_key);

// Starts the upgrade program waiting in the update folder; false when none is there.
bool StartWaitingUpgrade(const std::filesystem::path& update_folder);

}  // namespace corvane::updater
