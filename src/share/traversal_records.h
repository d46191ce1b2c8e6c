#pragma once
// The records of the address-translation traversal: the probe (code 15 alone,
// any reply means the peer is reachable), the holder's traversal notice (code
// 15, 76 own account, 125 own type, 79 "8") and the connect request a
// downloader sends the server for a holder (code 18, kind "TCP"; the server
// relays it with 95/96 replaced by the address it saw for the requester).

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::share {

inline constexpr std::int32_t kCodeNatMessage = 15;
inline constexpr std::int32_t kCodeConnectRequest = 18;
inline constexpr std::string_view kKindTraversalNotice = "8";
inline constexpr std::string_view kKindConnectTcp = "TCP";

std::string BuildProbe();
std::string BuildTraversalNotice(std::int64_t own_account, int own_nat_type);
// Fields 76, 95, 96, 77, 142, 192, 125, 79 "TCP", in that order.
std::string BuildConnectRequest(std::int64_t own_account, std::string_view own_ip, int own_port,
                                std::int64_t holder, std::string_view file_id,
                                std::string_view send_dir, int own_nat_type);

}  // namespace corvane::share
