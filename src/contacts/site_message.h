#pragma once
// A site page's request to send a message (window message 1793 with kind 1,
// a song dedication, or kind 3, a message to the live-broadcast host), read
// from the page's query text. The query is lower-cased (ASCII letters) and
// split at every "&"; a value is the trimmed text after the first "=" of the
// first item with that name. Pure functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::contacts {

inline constexpr int kSiteDedication = 1;
inline constexpr int kSiteHostMessage = 3;
// Dedication and host texts are cut to this many bytes.
inline constexpr std::size_t kSiteTextLimit = 800;

struct SiteMessageRequest {
  std::int64_t target = 0;  // "webid"; 0 when not a number
  std::string text;         // what goes in tag 89
  std::string field85;      // "send" for a dedication, "cvnj" for the host
};

// The message to send, or nullopt when the query asks for none (too few
// items, a dedication without a target, another kind).
std::optional<SiteMessageRequest> ReadSiteMessageQuery(int kind, std::string_view query);

}  // namespace corvane::contacts
