/*
 * Decides a client's role in passing update packages between peers and carries out the steps:
 * keeping a verified package in the update folder, unpacking it and starting the waiting upgrade
 * program. A package counts only when it is a regular file of the announced size that
 * VerifyPackage calls valid for the given key. InstallPeerPackage unpacks into the package's own
 * folder, removes the package and copies the unpacked client program under the upgrade name, which
 * StartWaitingUpgrade later launches.
 */
#include "updater/peer_update.h"

#include "net/http_download.h"
#include "net/version_check.h"
#include "platform/shell_open.h"
#include "updater/hand_over.h"
#include "updater/release_update.h"

namespace corvane::updater {
namespace fs = std::filesystem;

namespace {

bool HoldsValidPackage(const fs::path& package, std::uint64_t size, std::string_view public_key) {
  std::error_code ec;
  // symlink_status makes a link at the package path fail; the cheap size check runs before the
  // signature is hashed.
  if (!fs::is_regular_file(fs::symlink_status(package, ec)) || fs::file_size(package, ec) != size || ec) return false;
  return VerifyPackage(package, public_key).check == PackageCheck::kValid;
}

}  // namespace

PeerUpdateRole PeerUpdateRoleFor(std::string_view update_type, std::string_view latest_version,
                                 std::int64_t package_size) {
  // Update type "0", no package, or an unreadable version gives no role.
  if (update_type == "0" || package_size <= 0) return PeerUpdateRole::kNone;
  const std::optional<int> latest = net::VersionNumber(latest_version);
  if (!latest) return PeerUpdateRole::kNone;
  return *latest < net::kFirstNewerVersion ? PeerUpdateRole::kOffer : PeerUpdateRole::kFetch;
}

void EmptyUpdateFolder(const fs::path& update_folder) {
  std::error_code ec;
  fs::create_directories(update_folder, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator(update_folder, ec)) fs::remove_all(entry.path(), ec);
}

bool PrepareOfferedPackage(const fs::path& update_folder, const std::string& package_name, std::uint64_t size,
                           const std::string& release_url, std::string_view public_key) {
  const fs::path package = update_folder / package_name;
  // A valid package already in place is kept and nothing is downloaded.
  if (HoldsValidPackage(package, size, public_key)) return true;
  EmptyUpdateFolder(update_folder);
  // A download that fails or does not verify is removed below.
  if (net::HttpDownload(release_url, package, 0, {}) && HoldsValidPackage(package, size, public_key)) return true;
  std::error_code ec;
  fs::remove(package, ec);
  return false;
}

PeerPackageInstall InstallPeerPackage(const fs::path& package, std::string_view public_key) {
  const fs::path folder = package.parent_path();
  PeerPackageInstall install;
  const SignedUnpack unpack = UnpackSignedPackage(folder, package, public_key);
  install.check = unpack.check;
  std::error_code ec;
  if (unpack.check != PackageCheck::kValid) {
    fs::remove(package, ec);
    return install;
  }
  // A valid package whose archive libzip cannot open stays in place, and ready stays false.
  if (!unpack.unzip.opened) return install;
  // The hand-over installs every file of the folder: the archive is not one of them.
  fs::remove(package, ec);
  const fs::path program = folder / kClientProgram;
  const fs::path upgrade = folder / kUpgradeProgramName;
  if (!fs::is_regular_file(fs::symlink_status(program, ec))) return install;
  if (!fs::copy_file(program, upgrade, fs::copy_options::overwrite_existing, ec)) return install;
  fs::permissions(upgrade, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec, ec);
  // ready reflects only the permissions step, since a failed copy has already returned.
  install.ready = !ec;
  return install;
}

bool StartWaitingUpgrade(const fs::path& update_folder) {
  const fs::path upgrade = update_folder / kUpgradeProgramName;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(upgrade, ec))) return false;
  return platform::StartProgram(upgrade, {});
}

}  // namespace corvane::updater
