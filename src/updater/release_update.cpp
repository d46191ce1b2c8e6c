/*
 * Works out where lofthaul fetches the release and what happens to it once downloaded. The site
 * address comes from the server option in the machine-wide option file. The archive goes through
 * UnpackSignedPackage, whose result is judged here (installed) and turned into report text by
 * DescribeInstall, and StartClient then launches the client from the same folder.
 */
#include "updater/release_update.h"

#include "app/global_option.h"
#include "net/cipher_keys.h"
#include "net/server_endpoints.h"
#include "net/site_url.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/shell_open.h"

namespace corvane::updater {
namespace fs = std::filesystem;

namespace {

// Falls back to the default server both when the option is missing and when it is present but
// empty, then takes the host of the main endpoint as the site's host.
std::string SiteBase(const fs::path& machine_folder) {
  const platform::IniFile ini(machine_folder / app::kOptionFileName);
  std::string server = ini.ReadString("Options", "CVServer1", app::kDefaultServer);
  if (server.empty()) server = app::kDefaultServer;
  const net::ServerEndpoints endpoints(server);
  return net::SiteBaseUrl({}, endpoints.Main().host);
}

}  // namespace

std::string ReleaseUrl(const fs::path& machine_folder) { return SiteBase(machine_folder) + kReleasePath; }

LofthaulSetup DefaultLofthaulSetup() {
  const fs::path machine = platform::MachineFolder();
  // The home page is the same site base with a trailing "/", so both addresses follow the one
  // server option.
  return LofthaulSetup{platform::ExecutableFolder(), ReleaseUrl(machine), SiteBase(machine) + "/", net::ReleaseKey()};
}

ReleaseInstall InstallRelease(const fs::path& folder, const fs::path& archive, std::string_view public_key) {
  ReleaseInstall install;
  install.unpack = UnpackSignedPackage(folder, archive, public_key);
  // Both conditions are needed: a valid signature on something that is not a ZIP archive still
  // counts as not installed.
  install.installed = install.unpack.check == PackageCheck::kValid && install.unpack.unzip.opened;
  return install;
}

bool StartClient(const fs::path& folder) {
  const fs::path client = folder / kClientProgram;
  std::error_code ec;
  if (!fs::is_regular_file(client, ec)) return false;
  return platform::StartProgram(client, {});
}

// Returns an empty string for a valid, opened release with nothing skipped; TFormMain prints the
// report only when it is not empty.
std::string DescribeInstall(const ReleaseInstall& install) {
  switch (install.unpack.check) {
    case PackageCheck::kValid:
      break;
    case PackageCheck::kUnreadable:
      return "the release archive cannot be read\n";
    case PackageCheck::kUnsigned:
      return "the release archive is not signed; nothing was unpacked\n";
    case PackageCheck::kBadSignature:
      return "the release archive's signature is not the trusted key's; nothing was unpacked\n";
    case PackageCheck::kBadKey:
      return "the trusted release key (CORVANE_KEY_RELEASE) is not a public key; nothing was unpacked\n";
  }
  // Reached only for a valid signature, so this line and the skipped list never mix with the
  // refusal texts above.
  if (!install.unpack.unzip.opened) return "the release is not a ZIP archive; nothing was unpacked\n";
  std::string text;
  for (const SkippedEntry& entry : install.unpack.unzip.skipped)
    text += "skipped \"" + entry.name + "\": " + entry.reason + "\n";
  return text;
}

}  // namespace corvane::updater
