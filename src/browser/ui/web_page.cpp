/*
 * Forwards each navigation and new-window request of the page to its owner, which makes the
 * decision.
 */
#include "browser/ui/web_page.h"

namespace corvane::browser::ui {

TWebPage::TWebPage(QWebEngineProfile* profile, WebPageOwner& owner, QObject* parent)
    : QWebEnginePage(profile, parent), owner_(owner) {}

bool TWebPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool is_main_frame) {
  const bool go = owner_.BeforeNavigate(*this, url, is_main_frame);
  // A refused main-frame request will never load or fail, so it settles the pending first answer
  // here.
  if (!go && is_main_frame) first_answer_pending = false;
  return go;
}

QWebEnginePage* TWebPage::createWindow(WebWindowType /*type*/) { return owner_.NewWindow(*this); }

}  // namespace corvane::browser::ui
