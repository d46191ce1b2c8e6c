#include "client/ui/compose_client.h"

#include <memory>

#include <QWebEngineView>

#include "app/ui/main_form.h"
#include "app/ui/options_form.h"
#include "browser/ui/browser_attachment.h"
#include "browser/ui/web_form_main.h"
#include "contacts/ui/chat_attachment.h"
#include "contacts/ui/contacts_attachment.h"
#include "media/ui/media_attachment.h"
#include "media/ui/menu_net_actions.h"
#include "sendfile/ui/send_file_attachment.h"
#include "share/search_results.h"
#include "share/ui/search_page.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"
#include "upload/ui/form_ftp_up_file.h"
#include "upload/ui/upload_attachment.h"

namespace corvane::client::ui {
namespace {

// The site's name registration page: an owner of a name is logged in to the
// site again; anybody else registers one on the Options window's page.
void OnRegistrationPage(net::ui::TCorvaneClient& client, upload::ui::TUploadAttachment& upload) {
  if (client.State().Values().domain.empty()) {
    client.OpenOptions(app::ui::TOptionsForm::kDomainPage);
    return;
  }
  client.Dialogs().ShowMessage(&client.MainForm(), QStringLiteral("您已经注册岚川域名,单击\"确定\"将重新自动登录网站!"),
                               QStringLiteral("已注册"), app::ui::MessageIcon::kInformation);
  upload.ForumLogin();
}

// The site's action pages reach the parts that own them.
void ForwardSiteActions(net::ui::TCorvaneClient& client, browser::ui::TBrowserAttachment& browser,
                        share::ui::TTransferAttachment& transfers, media::ui::TMediaAttachment& media,
                        upload::ui::TUploadAttachment& upload, contacts::ui::TChatAttachment& chat) {
  // The search page comes to the front with its search.
  browser.SiteHooks().keyword_search = [&transfers](const QString& keywords) {
    if (share::ui::TSearchPage* page = transfers.SearchPage()) page->StartSearch(share::SearchKind::kKeyword, keywords);
  };
  // A station chosen on a page plays from the radio page.
  browser.SiteHooks().radio = [&media](int kind, const QString& text) { media.OpenWebStation(kind, text); };
  // The forum's re-login page logs in again; the site's upload page toggles
  // the cover-song panel.
  // A music menu's forum address opens in a new page of the browser.
  media.MenuActions().open_forum = [&browser](const QString& address) { browser.OpenInNewPage(address); };
  // "上传(&Q)" sends the shown menu; the site's music pages (a forum menu, a
  // site song, a sung song) reach the music menus, a forum menu keeping the
  // browser's address.
  media.MenuActions().upload = [&media](media::TAMusicList& menu) {
    if (media::ui::TMenuNetActions* net = media.MenuNet()) net->Upload(menu);
  };
  media.MenuActions().browser_address = [&browser] {
    browser::ui::TWebFormMain* web = browser.BrowserIfMade();
    QWebEngineView* view = web ? web->View(web->CurrentIndex()) : nullptr;
    return view ? view->url().toString() : QString();
  };
  browser.SiteHooks().music = [&media](int kind, const QString& text) { media.SiteMusic(kind, text); };
  browser.SiteHooks().forum = [&upload](int kind) {
    if (kind == 0) {
      upload.ForumLogin();
    } else {
      upload.ToggleUploadPanel();
    }
  };
  // The registration page; dedications and messages to the live-broadcast
  // host go out as chat messages; the radio pages' file choices upload
  // from the cover-song panel (mode 1, or 2 from the station's admin page).
  browser.SiteHooks().site_message = [&client, &upload, &chat](int kind, const QString& query) {
    switch (kind) {
      case 0:
        OnRegistrationPage(client, upload);
        break;
      case 1:
      case 3:
        chat.SendSiteMessage(kind, query.toStdString());
        break;
      case 2:
      case 4:
        upload.Panel().SelectRadioUpload(query, kind == 2 ? 1 : 2);
        break;
      default:
        break;
    }
  };
}

}  // namespace

ComposedParts ComposeClient(net::ui::TCorvaneClient& client) {
  auto contacts = std::make_unique<contacts::ui::TContactsAttachment>();
  auto chat = std::make_unique<contacts::ui::TChatAttachment>(*contacts);
  auto share = std::make_unique<share::ui::TShareAttachment>(*contacts);
  auto transfers = std::make_unique<share::ui::TTransferAttachment>(*contacts, *share);
  auto send_file = std::make_unique<sendfile::ui::TSendFileAttachment>(*contacts, *transfers);
  auto media = std::make_unique<media::ui::TMediaAttachment>(*share, *transfers);
  auto upload = std::make_unique<upload::ui::TUploadAttachment>();
  auto browser = std::make_unique<browser::ui::TBrowserAttachment>();
  ForwardSiteActions(client, *browser, *transfers, *media, *upload, *chat);
  const ComposedParts parts{contacts.get(),  chat.get(),  share.get(),  transfers.get(),
                            send_file.get(), media.get(), upload.get(), browser.get()};
  client.Attach(std::move(contacts));
  client.Attach(std::move(chat));
  client.Attach(std::move(share));
  client.Attach(std::move(transfers));
  client.Attach(std::move(send_file));
  client.Attach(std::move(media));
  client.Attach(std::move(upload));
  client.Attach(std::move(browser));
  return parts;
}

}  // namespace corvane::client::ui
