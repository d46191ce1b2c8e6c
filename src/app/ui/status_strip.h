#pragma once
// The strip along the bottom of the main window: own account, nickname (a
// click opens the status menu), address-translation label, personal domain,
// download folder, transfer counters, points and the online counters from
// the heartbeat.
// UI thread only.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace corvane::app::ui {

class TStatusStrip final : public QWidget {
  Q_OBJECT

 public:
  explicit TStatusStrip(QWidget* parent = nullptr);

  void SetAccount(const QString& account);
  void SetNick(const QString& nick, int status);
  void SetNatType(int nat_type);
  // The personal domain's web address ("name" + site suffix); empty shows
  // "未注册岚川域名".
  void SetDomain(const QString& address);
  void SetTransferCounts(int downloads, int uploads);
  void SetDownloadFolder(const QString& folder);
  void SetPoints(long long points);
  void SetOnlineCounters(long long users, long long files);
  // The status line: what background work and the pages report last.
  void SetStatusText(const QString& text);
  QString StatusText() const;

  // The nickname button, where the status menu opens.
  QPushButton* NickButton() const { return nick_; }

 signals:
  void NickClicked();
  // The personal domain's picture, and its text.
  void DomainIconClicked();
  void DomainClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* account_;
  QPushButton* nick_;
  QLabel* nat_;
  QLabel* domain_icon_;
  QLabel* domain_;
  QLabel* download_folder_;
  QLabel* downloads_;
  QLabel* uploads_;
  QLabel* points_;
  QLabel* files_;
  QLabel* users_;  // kept hidden: the number of users online
  QLabel* status_text_;
};

}  // namespace corvane::app::ui
