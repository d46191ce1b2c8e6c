#pragma once
// Reading the profile fields that registration (4) and a profile change (5)
// both carry, so the two commands take them the same way.

#include <cstdint>

#include "net/command_record.h"
#include "server_store.h"

namespace corvane::server {

// value when it lies in low..high, else fallback.
int Clamp(std::int64_t value, int low, int high, int fallback);

// Nick name, contact and personal data (99, 101-108, 110, 111) and the add
// policy (112, 0..2, default 1) into profile.
void ReadProfileFields(const net::TSocketTransmitParams& command, AccountProfile& profile);

}  // namespace corvane::server
