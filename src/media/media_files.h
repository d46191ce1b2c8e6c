#pragma once
// The player's fixed extension tables and the size limit of listening while
// downloading. Extensions compare lower-cased (ASCII), dot included.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::media {

// 0x1DFFFFF: a file of exactly 30 MB (31,457,280 bytes) is already refused.
constexpr std::int64_t kOnlineListenMaxSize = 31457279;

// The lower-cased extension of a file name or path, from its last "." (empty
// when the last path segment has none).
std::string ExtensionOf(std::string_view name);

bool IsPlayable(std::string_view name);      // any file the player opens
bool IsRealMedia(std::string_view name);     // local files played in the streaming role
bool IsOnlineListen(std::string_view name);  // may be listened to while downloading
// An extension of the online-listen table and a size within the limit.
bool CanListenOnline(std::string_view name, std::int64_t size);

// The file name with everything from its last "." removed (the shown title).
std::string TitleOf(std::string_view file_name);

}  // namespace corvane::media
