/*
 * Publishes an operator's file into the site folder and then records, in the store, the setting
 * that the login reply reads for that kind. The kind is first mapped to its fixed path, and the
 * source must be a regular file. The copy is then written to a ".publishing" file beside the
 * target and renamed over it; for a release, the signed archive is written instead of a plain
 * copy. The setting is written only after that succeeds, so a failed copy or signing leaves the
 * previous setting in place.
 */
#include "site_publisher.h"

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/string_ciphers.h"
#include "platform/ini_file.h"
#include "setting_keys.h"
#include "updater/package_signature.h"

namespace corvane::server {
namespace {

// Built once, on first use. A kind that is absent from this map is refused by PublishedPath, and
// so by Publish.
const std::map<std::string, std::string>& Paths() {
  static const std::map<std::string, std::string> paths = {
      {"version", "NewVer/NewVer.ini"},
      {"keywords", "NewVer/ClientNoKey.dll"},
      {"radio", "NewVer/Radio/Radiohot.ini"},
      {"radio-old", "NewVer/Radio/RadioOld.dll"},
      {"release", "NewVer/Corvane.rar"},
  };
  return paths;
}

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  // A CR left behind by a CRLF file is dropped, so the text handed to the decipher holds only what
  // came before the line break.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void CopyAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  // The temporary file sits in the target's own folder, so the rename replaces the target in one
  // step. A leftover from an earlier failed run is overwritten.
  const std::filesystem::path temporary = to.string() + ".publishing";
  std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(temporary, to);
}

// The release archive goes out with its signature, so clients unpack only
// what this key made.
void SignAtomically(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::filesystem::path& key_file) {
  if (key_file.empty()) throw std::runtime_error("publish release needs --key KEYFILE");
  const std::optional<std::string> secret = updater::ReadSecretKeyFile(key_file);
  if (!secret) throw std::runtime_error("no secret key in " + key_file.string());
  std::filesystem::create_directories(to.parent_path());
  const std::filesystem::path temporary = to.string() + ".publishing";
  if (!updater::SignPackage(from, temporary, *secret)) {
    // The partly signed file is removed. The error_code form keeps a failed removal from hiding
    // the signing error that is thrown next.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("cannot sign " + from.string() + " into " + temporary.string());
  }
  std::filesystem::rename(temporary, to);
}

}  // namespace

std::optional<std::filesystem::path> PublishedPath(const std::string& kind) {
  const auto it = Paths().find(kind);
  if (it == Paths().end()) return std::nullopt;
  return std::filesystem::path(it->second);
}

void Publish(ServerStore& store, const std::filesystem::path& site_dir, const std::string& kind,
             const std::filesystem::path& file, const std::filesystem::path& release_key) {
  const std::optional<std::filesystem::path> target = PublishedPath(kind);
  if (!target) throw std::runtime_error("unknown kind \"" + kind + "\"");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw std::runtime_error("no such file: " + file.string());
  try {
    if (kind == "release") {
      SignAtomically(file, site_dir / *target, release_key);
    } else {
      CopyAtomically(file, site_dir / *target);
    }
  } catch (const std::filesystem::filesystem_error& error) {
    // Filesystem errors from creating folders, copying or renaming become runtime_error, the one
    // type the header promises. A runtime_error thrown by SignAtomically passes through unchanged.
    throw std::runtime_error(std::string("cannot publish: ") + error.what());
  }
  if (kind == "version") {
    const platform::IniFile ini(file);
    store.SetSetting(setting_keys::kLatestVersion, ini.ReadString("Ver", "Ver", "1.002"));
  } else if (kind == "keywords") {
    // The first line is hex-deciphered with the keyword key and parsed as a number, with 0 as the
    // fallback. The setting stores the decimal text of that number.
    const std::int64_t version =
        net::ParseNumber(net::HexDecipher(FirstLine(file), net::KeywordKey()), 0);
    store.SetSetting(setting_keys::kKeywordVersion, std::to_string(version));
  } else if (kind == "radio") {
    const platform::IniFile ini(file);
    store.SetSetting(setting_keys::kRadioVersion,
                     std::to_string(ini.ReadInteger("ver", "ver", 0)));
  } else if (kind == "release") {
    // The signed release is also the package clients pass among themselves:
    // the login reply names it, so its holders can be found by its FileID.
    const std::filesystem::path published = site_dir / *target;
    // The name and size are read from the published, signed file, which is the file clients
    // download, and not from the operator's source.
    store.SetSetting(setting_keys::kPackageName, published.filename().string());
    store.SetSetting(setting_keys::kPackageSize, std::to_string(std::filesystem::file_size(published)));
  }
}

}  // namespace corvane::server
