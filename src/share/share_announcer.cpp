/*
 * Formats share entries, packs them into size-bounded batches and sends them as file-service
 * records through ShareServerLink. Files are filtered by Announceable first. SendBatches sends one
 * record per batch with a pause after each. ChecksumDiffers sends the share checksum through the
 * waiting request and reads the reply. The identity is shared between worker threads under
 * identity_lock_ and is read as each record is built, so a SetIdentity call between batches
 * affects only the later batches.
 */
#include "share/share_announcer.h"

#include <thread>

#include "app/text_list.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"

namespace corvane::share {
namespace {

constexpr const char* kAnnounceOperation = "0";
constexpr const char* kWithdrawOperation = "1";
constexpr const char* kChecksumOperation = "3";

}  // namespace

std::string AnnounceEntry(const TAFile& file) {
  return net::ToWireText(file.file_id) + '\x01' + net::ToWireText(file.name) + '\x01' +
         std::to_string(file.size) + '\t';
}

std::string WithdrawEntry(const TAFile& file) { return net::ToWireText(file.file_id) + '\t'; }

std::vector<std::string> MakeBatches(const std::vector<std::string>& entries, std::size_t limit) {
  std::vector<std::string> batches;
  std::string batch;
  for (const std::string& entry : entries) {
    // A batch closes only when it already holds something and the next entry would exceed the
    // limit, so an oversized entry starts its own batch and is never split. E.g. limit 10 with
    // entries of 6, 6 and 3 bytes gives batches of 6 and 9.
    if (!batch.empty() && batch.size() + entry.size() > limit) {
      batches.push_back(std::move(batch));
      batch.clear();
    }
    batch += entry;
  }
  if (!batch.empty()) batches.push_back(std::move(batch));
  return batches;
}

std::uint32_t ShareChecksum(const std::vector<TAFile>& files) {
  std::uint64_t sum = 0;
  // The per-name sums add up in 64 bits and are reduced modulo 65536 once at the end.
  for (const TAFile& file : files) sum += app::LowerByteSum(net::ToWireText(file.name));
  return static_cast<std::uint32_t>(sum % 65536);
}

ShareAnnouncer::ShareAnnouncer(ShareServerLink link, ShareAnnouncerHooks hooks)
    : link_(std::move(link)), hooks_(std::move(hooks)) {}

void ShareAnnouncer::SetIdentity(ShareIdentity identity) {
  std::lock_guard guard(identity_lock_);
  identity_ = std::move(identity);
}

bool ShareAnnouncer::Announceable(const TAFile& file) const {
  return IsMusicName(file.name) && !(hooks_.is_blocked_name && hooks_.is_blocked_name(file.name));
}

std::vector<TAFile> ShareAnnouncer::AnnounceableOf(const std::vector<TAFile>& files) const {
  std::vector<TAFile> kept;
  for (const TAFile& file : files)
    if (Announceable(file)) kept.push_back(file);
  return kept;
}

net::Bytes ShareAnnouncer::Record(const char* operation, const std::string& payload) const {
  std::lock_guard guard(identity_lock_);
  return net::RecordBuilder(kFileServiceCode)
      .Add(51, net::HexEncipher(identity_.account, net::CommandKey()))
      .Add(52, identity_.password)
      .Add(70, operation)
      .Add(71, payload)
      .Take();
}

void ShareAnnouncer::Status(const char* text) const {
  if (hooks_.status) hooks_.status(text);
}

int ShareAnnouncer::SendBatches(const char* operation, const std::vector<std::string>& entries,
                                std::stop_token stop) {
  int sent = 0;
  for (const std::string& batch : MakeBatches(entries)) {
    // Stop is checked before each batch, so a stop during the pause ends the loop before the next
    // send. `sent` counts batches even when link_.send is empty.
    if (stop.stop_requested()) break;
    if (link_.send) link_.send(Record(operation, batch));
    ++sent;
    if (hooks_.sleep)
      hooks_.sleep(kAnnouncePause, stop);
    else
      std::this_thread::sleep_for(kAnnouncePause);
  }
  return sent;
}

int ShareAnnouncer::Announce(const std::vector<TAFile>& files, std::stop_token stop) {
  std::vector<std::string> entries;
  for (const TAFile& file : files)
    if (Announceable(file)) entries.push_back(AnnounceEntry(file));
  // With no announceable file there are no status messages and no records.
  if (entries.empty()) return 0;
  Status("开始向服务器提交共享列表...");
  const int sent = SendBatches(kAnnounceOperation, entries, stop);
  Status("向服务器提交共享列表完成");
  return sent;
}

int ShareAnnouncer::Withdraw(const std::vector<TAFile>& files, std::stop_token stop) {
  std::vector<std::string> entries;
  for (const TAFile& file : files)
    if (Announceable(file)) entries.push_back(WithdrawEntry(file));
  if (entries.empty()) return 0;
  Status("开始向服务器删除共享列表...");
  const int sent = SendBatches(kWithdrawOperation, entries, stop);
  Status("向服务器删除共享列表完成");
  return sent;
}

void ShareAnnouncer::WithdrawFileID(const std::string& file_id) {
  // Sent at once as a single entry, without batching or a pause.
  if (link_.send) link_.send(Record(kWithdrawOperation, net::ToWireText(file_id) + '\t'));
}

void ShareAnnouncer::AnnounceFinished(const TAFile& file, const std::string& delivered_by) {
  if (!Announceable(file) || !link_.send) return;
  std::string account;
  {
    std::lock_guard guard(identity_lock_);
    // The account is copied under the lock so the send happens without holding it; unlike Record,
    // field 51 here is the plain account, not enciphered.
    account = identity_.account;
  }
  net::RecordBuilder record(kFinishedDownloadCode);
  record.Add(79, "0").Add(51, account);
  record.Add(71, net::ToWireText(file.file_id) + '\x01' + net::ToWireText(file.name) + '\x01' +
                     std::to_string(file.size));
  if (!delivered_by.empty()) record.Add(134, delivered_by);
  link_.send(record.Take());
}

bool ShareAnnouncer::ChecksumDiffers(const std::vector<TAFile>& files) {
  if (!link_.request) return false;
  const net::Bytes reply =
      link_.request(Record(kChecksumOperation, std::to_string(ShareChecksum(AnnounceableOf(files)))));
  // A missing or failed reply reads as "no resend needed".
  if (!net::IsReplyOk(reply)) return false;
  net::FieldList fields;
  // The first four bytes of the reply are skipped before its fields are split.
  net::SplitFields(std::string_view(reply).substr(4), fields);
  return net::FindFieldText(fields, 143) != kNoAddReply;
}

}  // namespace corvane::share
