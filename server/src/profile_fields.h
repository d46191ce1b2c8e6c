#pragma once
// Reading the profile fields that registration (4) and a profile change (5)
// both carry, so the two commands take them the same way, and the sizes every
// stored text may have: what the profile and registration windows let a user
// type, two bytes a character (a GBK character takes at most two).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/command_record.h"
#include "server_store.h"

namespace corvane::server {

// value when it lies in low..high, else fallback.
int Clamp(std::int64_t value, int low, int high, int fallback);

// Largest wire size of a stored text by its tag (profile texts, the identity
// number, the edition, the text of a friend request, the reported local IP);
// nullopt for others.
std::optional<std::size_t> TextCap(std::int32_t tag);
// True when no field of the command with a capped tag is larger than its cap.
bool TextsFit(const net::TSocketTransmitParams& command);
// `text` cut to the cap of `tag` on a character boundary, so whatever a store
// holds from before the caps, a reply carries at most the cap.
std::string CappedText(std::int32_t tag, const std::string& text);

// Nick name, contact and personal data (99, 101-108, 110, 111) and the add
// policy (112, 0..2, default 1) into profile.
void ReadProfileFields(const net::TSocketTransmitParams& command, AccountProfile& profile);

}  // namespace corvane::server
