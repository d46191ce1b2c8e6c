#pragma once
// TWebPage: one page of the browser. Its navigation requests and new-window
// requests go to the window that owns it, which decides (filters, site
// actions, personal-site names). UI thread only.

#include <QWebEnginePage>
#include <cstdint>
#include <optional>

namespace corvane::browser::ui {

class TWebPage;

// What decides for a page; the browser window.
class WebPageOwner {
 public:
  virtual ~WebPageOwner() = default;
  virtual bool BeforeNavigate(TWebPage& page, const QUrl& url, bool main_frame) = 0;
  virtual QWebEnginePage* NewWindow(TWebPage& opener) = 0;
};

class TWebPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  TWebPage(QWebEngineProfile* profile, WebPageOwner& owner, QObject* parent = nullptr);

  // The load-time stamp of the advertisement filter (steady ms); empty for a
  // new page and before every explicit navigation.
  std::optional<std::int64_t> stamp;
  // Made for a new window and not yet shown: its first navigation decides.
  bool pending_popup = false;
  // Asked for its first address, which has neither loaded, failed, been
  // refused nor turned out to be a file yet.
  bool first_answer_pending = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  WebPageOwner& owner_;
};

}  // namespace corvane::browser::ui
