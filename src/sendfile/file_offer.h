#pragma once
// A file offered to one friend (command 38 without field 79): the sender's
// checks and record, and the receiver's reading of it. The friend downloads
// the file from the sender alone, naming the sender's path (field 192); the
// sender records every offer in the transfer component's offer table so that
// path is served to that friend only (share/offered_paths.h).
//
// Plain functions, no state; safe from any thread except SendFileOffer, which
// waits for the friend's reply (never call it on the UI thread).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "contacts/a_user.h"
#include "contacts/all_groups.h"
#include "net/client_command_dm.h"
#include "net/dispatcher_events.h"
#include "share/offered_paths.h"

namespace corvane::sendfile {

inline constexpr std::int32_t kFileOfferCode = 38;
// The offer's size is a 32-bit signed value: 2 GiB and more cannot travel.
inline constexpr std::uint64_t kLargestOfferedSize = 0x7FFFFFFF;
// Offers waiting for an answer (or being received) at once; a friend who
// sends more has the rest dropped.
inline constexpr std::size_t kMaxPendingOffers = 20;

// Whether an offer can go to a user.
enum class OfferTarget {
  kReachable,  // online and on the own network or reachable straight
  kOffline,    // nothing happens, nothing is said
  kNotDirect,  // "双方不能直连,不能发送文件!"
};
OfferTarget CheckOfferTarget(const contacts::TAUser& user);

struct OfferedFile {
  std::string path;  // as chosen, UTF-8
  std::string name;  // the bare file name
  std::uint64_t size = 0;
  std::string file_id;
};

enum class OfferFileProblem { kNone, kUnreadable, kTooLarge };

struct OfferFileRead {
  OfferFileProblem problem = OfferFileProblem::kNone;
  OfferedFile file;
};
// The chosen file's name, size and FileID; kTooLarge from kLargestOfferedSize
// + 1 bytes on, kUnreadable when it is not a regular file.
OfferFileRead ReadOfferedFile(const std::filesystem::path& path);

// Fields 51 the sender, 168 the path, 142 the FileID, 169 the size, in that
// order.
net::Bytes BuildFileOffer(const std::string& sender_account, const OfferedFile& file);

// The offer-table entry for `file` offered to `user`: its account and the
// addresses the contact list holds for it.
share::OfferedPaths::Offer OfferFor(const contacts::TAUser& user, const OfferedFile& file,
                                    std::int64_t lifetime_ms = share::OfferedPaths::kLifetimeMs);

// Records the offer in `offers`, then sends it straight to the user and waits
// for the reply (its content is not used). True when a reply came.
bool SendFileOffer(net::TClientCommandDM& dm, share::OfferedPaths& offers,
                   const std::string& own_account, const contacts::TAUser& user,
                   const OfferedFile& file,
                   std::int64_t lifetime_ms = share::OfferedPaths::kLifetimeMs);

// An offer as the receiver uses it, texts in UTF-8.
struct ReceivedOffer {
  std::string account;      // the sender
  std::string sender_path;  // the holder-side path to ask for
  std::string file_id;
  std::uint64_t size = 0;
};
// The offer when it hangs together: the sender an account number, a path,
// a FileID whose size is the offered size, below kLargestOfferedSize + 1.
// Anything else is dropped.
std::optional<ReceivedOffer> ReadReceivedOffer(const net::FileOffer& offer);
// True when the offer's sender is in a group of `groups` and the offer came
// from an address the list holds for it, or through the server.
bool OfferFromFriend(const net::FileOffer& offer, const contacts::TAllGroups& groups,
                     net::ServerEndpoints& servers);

// The file name part of the sender's path (after the last "/" or "\").
std::string OfferedFileName(std::string_view sender_path);
// The extension of a name, dot included ("" when it has none).
std::string ExtensionOf(std::string_view name);
// Where a file offered as `offered_name` is saved when the user chose
// `chosen`: when the extensions differ (ASCII case ignored) the offered one
// is appended ("b" for "a.MP3" becomes "b.MP3"; "b.mp3" stays).
std::string SavePathFor(const std::string& chosen, std::string_view offered_name);
// "您的好友"<nick>(<user>)"发送文件 "<name>"(大小:<KB>) 给您，是否接受？"
std::string OfferQuestion(const std::string& nick_name, const std::string& user_name,
                          std::string_view sender_path, std::uint64_t size);

}  // namespace corvane::sendfile
