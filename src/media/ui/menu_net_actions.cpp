/*
 * Carries the music menus' network actions between the UI, the menu tree, the dialogs and the
 * client hooks. Upload gathers facts about a menu and hands them, with three dialog callbacks, to
 * RunMenuUpload, whose finished record goes out through send_to_server. SiteMusic decodes and
 * cleans the page text, then either offers a forum menu to a group chosen in TFormDownMenu or
 * passes a site song to ListenToSiteSong. AddToChosenMenu appends a network item to a menu picked
 * in TFormSelMusicList, writes that menu's file and asks the page to show it. The tree is fetched
 * through tree_() at each use and never kept.
 */
#include "media/ui/menu_net_actions.h"

#include <QUrl>

#include "app/text_list.h"
#include "media/a_radio.h"
#include "media/media_files.h"
#include "media/menu_file.h"
#include "media/menu_upload.h"
#include "media/site_music_text.h"
#include "media/ui/form_down_menu.h"
#include "media/ui/form_sel_music_list.h"

namespace corvane::media::ui {
namespace {

using app::ui::MessageIcon;

// QString::fromStdString reads the bytes as UTF-8, which is how the dialogs get the Chinese
// captions and texts right.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The browser hands the text over as its address showed it: what the address
// could not show plainly ("<", ">", "&", "%", line breaks) is still
// percent-encoded, and every "%" of the text itself is "%25".
std::string Decoded(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()).toStdString(); }

}  // namespace

TMenuNetActions::TMenuNetActions(std::function<MenuTree&()> tree, app::ui::UserDialogs& dialogs, std::filesystem::path machine_folder,
                                 MenuNetHooks hooks, QWidget* window)
    : tree_(std::move(tree)),
      dialogs_(dialogs),
      machine_folder_(std::move(machine_folder)),
      hooks_(std::move(hooks)),
      window_(window) {}

void TMenuNetActions::Upload(TAMusicList& menu) {
  const MenuUploadCounter counter(machine_folder_);
  // Today's text is taken once and used both for the count read here and for RunMenuUpload below,
  // so both see the same day even if midnight passes between them.
  const std::string today = TodayText();
  MenuUploadFacts facts;
  facts.item_count = static_cast<std::size_t>(menu.Count());
  facts.file_path = menu.File().string();
  facts.author_id = menu.header.AuthorID;
  // An unset hook gives an empty account or zero points instead of failing.
  facts.own_account = hooks_.own_account ? hooks_.own_account() : std::string();
  facts.points = hooks_.points ? hooks_.points() : 0;
  // Only the two system menus live in "我的最爱".
  facts.system_group = MenuTree::IsSystemGroup(tree_().GroupOf(menu));
  facts.uploads_today = counter.Read(today);
  // The callbacks are, in order: a refusal shown as information or as a warning by its flag, a
  // yes/no question returning the user's answer, and a plain information message.
  const MenuUploadDialogs dialogs{
      [this](const MenuUploadRefusal& refusal) {
        dialogs_.ShowMessage(window_, Q(refusal.text), Q(kMenuUploadRefusalCaption),
                             refusal.information ? MessageIcon::kInformation : MessageIcon::kWarning);
      },
      [this](const std::string& text, const std::string& caption) { return dialogs_.Ask(window_, Q(text), Q(caption)); },
      [this](const std::string& text, const std::string& caption) {
        dialogs_.ShowMessage(window_, Q(text), Q(caption), MessageIcon::kInformation);
      }};
  // The record is sent only when send_to_server is set; otherwise it is dropped.
  RunMenuUpload(facts, MenuUploadOf(menu), counter, today, dialogs, [this](net::Bytes record) {
    if (hooks_.send_to_server) hooks_.send_to_server(record);
  });
}

void TMenuNetActions::SiteMusic(int kind, const QString& text) {
  // Kinds 0 and 1 are percent-decoded before cleaning, while kind 2 is cleaned as given; any other
  // kind does nothing.
  switch (kind) {
    case 0:
      DownloadForumMenu(CleanSiteText(Decoded(text)));
      break;
    case 1: {
      // The parsed size is checked in ListenToSiteSong, where zero or less stops with an error
      // message.
      const SiteSong song = ParseSongPage(CleanSiteText(Decoded(text)));
      ListenToSiteSong(song.name, song.size);
      break;
    }
    case 2: {
      const SiteSong song = ParseSungSong(CleanSiteText(text.toStdString()));
      ListenToSiteSong(song.name, song.size);
      break;
    }
    default:
      break;
  }
}

void TMenuNetActions::DownloadForumMenu(const std::string& cleaned) {
  const ForumMenu parsed = ParseForumMenuPage(cleaned);
  // The title is checked after trimming, so a title of only spaces is refused before any window
  // opens.
  if (app::Trimmed(parsed.title).empty()) {
    // Nothing to keep: no group is asked for a page without a menu.
    dialogs_.ShowMessage(window_, QStringLiteral("音乐菜单标题为空或无法保存,不能下载."), QStringLiteral("不能下载"),
                         MessageIcon::kWarning);
    return;
  }
  // The address is read once, before the loop, so every retry stores the same forum address in the
  // menu.
  const QString address = hooks_.browser_address ? hooks_.browser_address() : QString();
  for (;;) {
    TFormDownMenu form(tree_(), Q(cleaned), address, window_);
    if (form.exec() != QDialog::Accepted) return;
    // A fresh menu is built on each pass because AdoptMenu takes ownership of it; `added` keeps a
    // reference for show_menu after the move.
    std::unique_ptr<TAMusicList> menu = ToMusicList(parsed, tree_().Folder(), address.toStdString());
    TAMusicList& added = *menu;
    switch (tree_().AdoptMenu(form.ChosenGroup(), std::move(menu))) {
      case MenuResult::kDone:
        if (hooks_.show_menu) hooks_.show_menu(added);
        dialogs_.ShowMessage(window_, QStringLiteral("下载音乐菜单成功!"), QStringLiteral("下载成功"),
                             MessageIcon::kInformation);
        return;
      case MenuResult::kExists:
        dialogs_.ShowMessage(window_, QStringLiteral("不能下载,您选择的音乐类别下已存在此音乐菜单!"),
                             QStringLiteral("不能下载"), MessageIcon::kWarning);
        break;  // the window opens again
      case MenuResult::kFileTaken:
        // Any group would share that menu's file: choosing again cannot help.
        dialogs_.ShowMessage(window_, QStringLiteral("不能下载,其它音乐类别下已存在此作者的同名音乐菜单!"),
                             QStringLiteral("不能下载"), MessageIcon::kWarning);
        return;
      default:
        // A page without a usable title, or a menu file that cannot be written.
        dialogs_.ShowMessage(window_, QStringLiteral("音乐菜单标题为空或无法保存,不能下载."), QStringLiteral("不能下载"),
                             MessageIcon::kWarning);
        return;
    }
  }
}

void TMenuNetActions::ListenToSiteSong(const std::string& name, std::int64_t size) {
  // A size of zero or less stops here, before the listen hook is called.
  if (size <= 0) {
    dialogs_.ShowMessage(window_, Q(kSiteSongSizeError), Q(kSiteSongSizeErrorCaption), MessageIcon::kError);
    return;
  }
  // A name IsOnlineListen rejects only brings an information notice; the song still goes on to the
  // listen hook.
  if (!IsOnlineListen(name))
    dialogs_.ShowMessage(window_, Q(kSiteSongNotListenable), Q(kSiteSongNotListenableCaption),
                         MessageIcon::kInformation);
  if (hooks_.listen) hooks_.listen(name, size);
}

bool TMenuNetActions::AddToChosenMenu(const std::string& name, std::int64_t size) {
  TFormSelMusicList form(tree_(), dialogs_, window_);
  // Returns false when the window is cancelled or closed with no menu chosen.
  if (form.exec() != QDialog::Accepted || !form.Chosen()) return false;
  TAMusicList& menu = *form.Chosen();
  // A network item: the holder's path names nothing on this machine.
  menu.Add(NetworkMusic(name, size));
  WriteMenuFile(menu);
  if (hooks_.show_menu) hooks_.show_menu(menu);
  return true;
}

}  // namespace corvane::media::ui
