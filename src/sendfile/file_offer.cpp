/*
 * Both sides of a file offered to one friend. The sender checks the friend with CheckOfferTarget
 * and reads the file's size and FileID with ReadOfferedFile. SendFileOffer then records the offer
 * through OfferFor and sends the record from BuildFileOffer. The receiver drops malformed offers
 * in ReadReceivedOffer and checks where they came from in OfferFromFriend. The name helpers then
 * build the question and the save path. Paths and FileIDs become wire text on sending and turn
 * back into UTF-8 on reading.
 */
#include "sendfile/file_offer.h"

#include <system_error>

#include "app/text_format.h"
#include "app/text_list.h"
#include "net/account_name.h"
#include "net/command_record.h"
#include "net/registration_rules.h"
#include "net/wire_text.h"
#include "share/file_id.h"

namespace corvane::sendfile {
namespace {

constexpr std::int32_t kSenderTag = 51;
constexpr std::int32_t kPathTag = 168;
constexpr std::int32_t kFileIdTag = 142;
constexpr std::int32_t kSizeTag = 169;

}  // namespace

OfferTarget CheckOfferTarget(const contacts::TAUser& user) {
  // Offline is tested first, so an offline user who is also not direct gets kOffline and no
  // message.
  if (user.Status == 0) return OfferTarget::kOffline;
  // Either the same LAN or Direct exactly 1 is enough.
  if (!user.SameLan && user.Direct != 1) return OfferTarget::kNotDirect;
  return OfferTarget::kReachable;
}

OfferFileRead ReadOfferedFile(const std::filesystem::path& path) {
  OfferFileRead read;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // A missing path fails in file_size; a directory or other non-regular file fails in the second
  // check. Either one gives kUnreadable.
  if (error || !std::filesystem::is_regular_file(path, error)) {
    read.problem = OfferFileProblem::kUnreadable;
    return read;
  }
  // Exactly kLargestOfferedSize bytes still passes; one byte more is kTooLarge.
  if (size > kLargestOfferedSize) {
    read.problem = OfferFileProblem::kTooLarge;
    return read;
  }
  read.file.path = path.string();
  read.file.name = path.filename().string();
  read.file.size = size;
  // The FileID comes from the bare name and the size, not from the full path.
  read.file.file_id = share::MakeFileID(read.file.name, size);
  return read;
}

net::Bytes BuildFileOffer(const std::string& sender_account, const OfferedFile& file) {
  return net::RecordBuilder(kFileOfferCode)
      .Add(kSenderTag, sender_account)
      .Add(kPathTag, net::ToWireText(file.path))
      .Add(kFileIdTag, net::ToWireText(file.file_id))
      .Add(kSizeTag, std::to_string(file.size))
      .Take();
}

share::OfferedPaths::Offer OfferFor(const contacts::TAUser& user, const OfferedFile& file,
                                    std::int64_t lifetime_ms) {
  // The account number comes from parsing UserName, with 0 given as the fallback.
  return {net::ParseNumber(user.UserName, 0), {user.Ip, user.LocalIp}, file.file_id, file.path, file.size,
          lifetime_ms};
}

bool SendFileOffer(net::TClientCommandDM& dm, share::OfferedPaths& offers, const std::string& own_account,
                   const contacts::TAUser& user, const OfferedFile& file, std::int64_t lifetime_ms) {
  // Recorded first: the friend may accept and ask before our wait ends.
  offers.Add(OfferFor(user, file, lifetime_ms));
  // An empty reply counts as no reply. The offer stays recorded even when this returns false.
  return !dm.UserRequest(user.Address(), BuildFileOffer(own_account, file), {}, false).empty();
}

std::optional<ReceivedOffer> ReadReceivedOffer(const net::FileOffer& offer) {
  ReceivedOffer read;
  read.account = offer.account;
  read.sender_path = net::FromWireText(offer.sender_path);
  read.file_id = net::FromWireText(offer.file_id);
  std::string name;
  std::uint64_t id_size = 0;
  // For example, a path ending in a separator such as "C:\\dir\\" has no file name and is dropped.
  // So is a size of 100 beside a FileID that carries 200. offer.size is checked for a negative
  // value before it is cast, so -1 cannot turn into a huge unsigned size.
  if (!net::IsAccountName(read.account) || OfferedFileName(read.sender_path).empty() ||
      !share::ParseFileID(read.file_id, name, id_size) || offer.size < 0 ||
      static_cast<std::uint64_t>(offer.size) != id_size || id_size > kLargestOfferedSize)
    return std::nullopt;
  read.size = id_size;
  return read;
}

bool OfferFromFriend(const net::FileOffer& offer, const contacts::TAllGroups& groups,
                     net::ServerEndpoints& servers) {
  // The lock is held across both lookups so the list cannot change between them.
  std::lock_guard guard(groups.Lock());
  if (!groups.FindUser(offer.account)) return false;
  // Inside a heartbeat reply (no sender) or pushed by the server: relayed.
  if (offer.sender.peer_ip.empty() || servers.IsServerAddress(offer.sender.peer_ip, offer.sender.peer_port))
    return true;
  // A direct sender must use an address the list holds for that very account.
  return groups.IsKnownPeerAddress(offer.account, offer.sender);
}

std::string OfferedFileName(std::string_view sender_path) {
  // Both separators count, so "C:\\a\\b.txt" and "/a/b.txt" both give "b.txt".
  const auto slash = sender_path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? sender_path : sender_path.substr(slash + 1));
}

std::string ExtensionOf(std::string_view name) {
  // Separators are searched too, so a dot in a folder name is never taken: "dir.x/file" gives "",
  // "a.tar.gz" gives ".gz" and ".bashrc" gives ".bashrc".
  const auto dot = name.find_last_of("./\\");
  if (dot == std::string_view::npos || name[dot] != '.') return {};
  return std::string(name.substr(dot));
}

std::string SavePathFor(const std::string& chosen, std::string_view offered_name) {
  const std::string offered_extension = ExtensionOf(offered_name);
  // When the offered name has no extension, the appended text is "", so the chosen path always
  // stays as it is.
  if (app::AsciiLower(ExtensionOf(chosen)) == app::AsciiLower(offered_extension)) return chosen;
  return chosen + offered_extension;
}

std::string OfferQuestion(const std::string& nick_name, const std::string& user_name,
                          std::string_view sender_path, std::uint64_t size) {
  // Only the file name part of the path appears, and the size is shown in kilobytes with
  // surrounding spaces trimmed.
  return "您的好友\"" + nick_name + "(" + user_name + ")\"发送文件 \"" + OfferedFileName(sender_path) +
         "\"(大小:" + app::Trimmed(app::FormatKilobytes(static_cast<std::int64_t>(size))) + ") 给您，是否接受？";
}

}  // namespace corvane::sendfile
