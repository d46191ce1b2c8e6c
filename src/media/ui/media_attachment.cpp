#include "media/ui/media_attachment.h"

#include <QLayout>

#include "app/ui/main_form.h"
#include "media/ui/form_music_info.h"
#include "media/ui/mpris_service.h"
#include "media/ui/player_form.h"
#include "net/ui/corvane_client.h"
#include "share/file_id.h"

namespace corvane::media::ui {
namespace {

constexpr const char* kPlayErrorTitle = "播放出错";
constexpr const char* kPlayErrorText =
    "播放出现错误,无法进行播放,请确定所播放的文件或地址是否存在或可用,\r\n"
    "或所播放的电台在现时间段是否有节目!\r\n\r\n出错原因:";

}  // namespace

TMediaAttachment::TMediaAttachment(share::ui::TShareAttachment& shares, share::ui::TTransferAttachment& transfers)
    : shares_(shares), transfers_(transfers) {}

void TMediaAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints /*points*/) {
  client_ = &client;
  app::ui::TMainForm& main = client.MainForm();
  PlayerFormHooks hooks;
  hooks.find_local = [this](const std::string& file_id) -> std::optional<std::string> {
    if (!shares_.DatabaseOpen()) return std::nullopt;
    const std::optional<share::TAFile> file = shares_.Index().FindByFileID(file_id);
    if (!file) return std::nullopt;
    return file->path;
  };
  hooks.options = [&client] {
    return PlayOptions{.random_play = client.Options().user.random_play, .play_only = client.Options().user.play_only};
  };
  hooks.show_play_error = [&client, &main](const QString& reason) {
    const QString why = reason.isEmpty() ? QStringLiteral("未知.") : reason;
    client.Dialogs().ShowMessage(&main, QString::fromUtf8(kPlayErrorText) + why, QString::fromUtf8(kPlayErrorTitle),
                                 app::ui::MessageIcon::kWarning);
  };
  hooks.listen_start = [this](const TAMusic& item, const std::string& target) {
    if (target.empty()) return false;
    share::TTCPTransFile& transfer = transfers_.Transfer();
    if (!transfer.AddDownload(item.Key(), target, "", share::DownType::kListening, true, 0, "",
                              static_cast<std::uint64_t>(item.size)))
      return false;
    transfer.StartDownload(item.Key());
    return true;
  };
  hooks.listen_cancel = [this](const std::string& key) { transfers_.Transfer().CancelDownload(key); };
  hooks.listen_continue = [this](const std::string& key) { transfers_.Transfer().RequestContinuePlay(key); };
  hooks.listen_progress = [this](const std::string& key) -> std::optional<ListenProgress> {
    const auto progress = transfers_.Transfer().GetDownloadProgress(key);
    if (!progress) return std::nullopt;
    return ListenProgress{progress->bytes_received, static_cast<std::int64_t>(progress->size)};
  };
  // The item's name came from another user: a bare file name or nothing.
  hooks.listen_target = [this](const TAMusic& item) {
    if (!share::IsBareFileName(item.name)) return std::string();
    return (transfers_.DefaultDownloadFolder() / item.name).string();
  };
  player_ = new TPlayerForm(client.AudioOutput(), std::move(hooks), &main.PlayerPanel());
  QObject::connect(&transfers_, &share::ui::TTransferAttachment::PlayOnline, player_,
                   [this](const QString& file_id, const QString& file, bool continu) {
                     player_->Logic().NotifyPlayOnline(file_id.toStdString(), file.toStdString(), continu);
                   });
  main.PlayerPanel().layout()->addWidget(player_);
  mpris_ = new TMprisService(*player_, [&main] { main.RestoreFromTray(); }, player_);
}

void TMediaAttachment::SaveState(net::ui::TCorvaneClient& /*client*/) {
  if (player_) player_->ClosePlayer();
}

TFormMusicInfo* TMediaAttachment::ShowMusicInfo() {
  if (!player_ || player_->List().Count() == 0) return nullptr;
  auto* window = new TFormMusicInfo(player_->List(), client_->Dialogs());
  window->show();
  return window;
}

}  // namespace corvane::media::ui
