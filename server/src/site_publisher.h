#pragma once
// `publish`: puts an operator's file where the site serves it and records the
// version the login reply announces for it.
//   version    -> NewVer/NewVer.ini          (login 186 = its [Ver] Ver)
//   keywords   -> NewVer/ClientNoKey.dll     (login 196 = its first line, deciphered)
//   radio      -> NewVer/Radio/Radiohot.ini  (login 204 = its [ver] ver)
//   radio-old  -> NewVer/Radio/RadioOld.dll
//   release    -> NewVer/Corvane.rar         (signed with the operator's key file;
//                                             login 153/154 = its name and size)
// The copy is written beside the target and renamed over it, so a download
// never sees half a file.

#include <filesystem>
#include <optional>
#include <string>

#include "server_store.h"

namespace corvane::server {

// The site path (relative to the site folder) of a kind; nullopt for an unknown kind.
std::optional<std::filesystem::path> PublishedPath(const std::string& kind);

// Throws std::runtime_error with a sentence when the file cannot be read or
// written, or when a release comes without a readable secret key file.
void Publish(ServerStore& store, const std::filesystem::path& site_dir, const std::string& kind,
             const std::filesystem::path& file, const std::filesystem::path& release_key = {});

}  // namespace corvane::server
