// TDownFileAdm: what happens when a download leaves the list. A finished file
// is checked against the digest its sources announced and moved into place; a
// corrupt one is deleted and downloaded again under the same FileID, so a
// corrupt file never reaches its destination. A sound file that cannot be
// moved (no room at the destination) goes back into the list, stopped with
// all its blocks, so the next start checks and moves it again.
#include <system_error>

#include "share/down_file_adm.h"
#include "share/file_id.h"

namespace corvane::share {
namespace {

// Rename, or copy and delete when the destination is on another file system.
// The copy goes to a name beside the destination and is renamed into place
// once whole, so neither a full disk nor a kill halfway leaves a partial file
// under the destination's name; a copy a killed run left is overwritten by
// the next.
bool MoveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  if (to.has_parent_path()) std::filesystem::create_directories(to.parent_path(), error);
  std::filesystem::rename(from, to, error);
  if (!error) return true;
  error.clear();
  std::filesystem::path copy = to;
  copy += kMoveCopySuffix;
  std::filesystem::copy_file(from, copy, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) std::filesystem::rename(copy, to, error);
  if (error) {
    std::filesystem::remove(copy, error);
    return false;
  }
  std::filesystem::remove(from, error);
  return true;
}

std::string DeliveredText(const TADownFile& download) {
  std::string text;
  for (const auto& [account, bytes] : download.delivered)
    text += std::to_string(account) + '\x01' + std::to_string(bytes) + '\t';
  return text;
}

}  // namespace

void TDownFileAdm::CompleteListening(const TADownFile& download) {
  {
    std::lock_guard guard(lock_);
    if (!download_while_listening_) return;
  }
  const std::filesystem::path listened = download.listening->Path();
  if (FileDigest(listened) != download.sum_id) {
    if (hooks_.down_statu) hooks_.down_statu(1, 0);
    return;
  }
  const auto size = static_cast<std::int64_t>(download.size);
  if (!download.complete) {
    if (hooks_.down_statu) hooks_.down_statu(0, 0);
    if (hooks_.down_finish)
      hooks_.down_finish(download.destination, size, 4, DeliveredText(download));
    return;
  }
  std::error_code error;
  const std::filesystem::path destination = download.destination;
  if (destination.has_parent_path())
    std::filesystem::create_directories(destination.parent_path(), error);
  std::filesystem::copy_file(listened, destination,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (hooks_.history) hooks_.history("成功,文件试听下载成功 - " + download.destination);
  if (hooks_.down_statu) hooks_.down_statu(0, 0);
  if (hooks_.down_finish)
    hooks_.down_finish(download.destination, size, 1, DeliveredText(download));
  jobs_.Start([this](std::stop_token) { RetryPass(true); });
}

void TDownFileAdm::KeepUnmoved(const TADownFile& download) {
  Report("Error 0033 出错,文件无法移到目标位置 - " + download.destination);
  std::lock_guard guard(lock_);
  TADownFile* again =
      AddLocked(download.file_id, download.destination, download.pcid, DownType::kNormal, false,
                download.last_source, download.send_dir, download.size, true);
  if (again == nullptr) return;
  again->sum_id = download.sum_id;
  again->bytes_received = static_cast<std::int64_t>(download.size);
  again->blocks.LoadReceived(again->blocks.Count(),
                             std::vector<std::uint8_t>(again->blocks.Count(), 1));
  again->write_failed = true;
}

void TDownFileAdm::Complete(std::unique_ptr<TADownFile> download) {
  if (download->type == DownType::kListening) {
    if (download->listening && download->listening->IsOpen() && !download->cancel)
      CompleteListening(*download);
    return;
  }
  const bool stays_listed =
      download->type == DownType::kNormal && download->complete && !download->cancel;
  if (!stays_listed) return Finish(std::move(download));
  const std::string file_id = download->file_id;
  {
    std::lock_guard guard(lock_);
    completing_.push_back(ListEntryOf(*download, 0));
  }
  Finish(std::move(download));
  std::lock_guard guard(lock_);
  std::erase_if(completing_, [&](const DownListEntry& entry) { return entry.file_id == file_id; });
}

void TDownFileAdm::Finish(std::unique_ptr<TADownFile> download) {
  if (download->writer_registered && writer_.close) writer_.close(download->temp_file);
  std::error_code error;
  if (!std::filesystem::exists(download->temp_file, error)) return;
  if (download->cancel) {
    std::filesystem::remove(download->temp_file, error);
    return;
  }
  if (!download->complete) return;

  const std::string digest = FileDigest(download->temp_file);
  if (!digest.empty() && digest == download->sum_id) {
    if (!MoveFile(download->temp_file, download->destination)) {
      KeepUnmoved(*download);
      return;
    }
    if (hooks_.history) hooks_.history("成功,文件下载成功 - " + download->destination);
    if (hooks_.down_statu) hooks_.down_statu(0, 0);
    if (hooks_.down_finish)
      hooks_.down_finish(download->destination, static_cast<std::int64_t>(download->size),
                         static_cast<int>(download->type), DeliveredText(*download));
    jobs_.Start([this](std::stop_token) { RetryPass(true); });
    return;
  }
  if (hooks_.history) hooks_.history("出错,文件下载损坏,自动重新下载 - " + download->destination);
  if (hooks_.down_statu) hooks_.down_statu(1, 0);
  std::filesystem::remove(download->temp_file, error);
  {
    std::lock_guard guard(lock_);
    TADownFile* again =
        AddLocked(download->file_id, download->destination, "", DownType::kNormal, true,
                  download->last_source, download->send_dir, download->size, false);
    if (again == nullptr) return;
    again->sum_id = download->sum_id;
  }
  StartDownload(download->file_id);
}

}  // namespace corvane::share
