/*
 * Builds the strip as two rows of labels above a status line, with a flat nickname button in the
 * top row, and fills each label through its own setter. Nickname clicks are re-emitted as
 * NickClicked. The domain picture and text are plain labels, so an event filter turns a
 * left-button release on either into DomainIconClicked or DomainClicked. The constructor ends by
 * calling the setters with zero or empty values, so every label shows its formatted text before
 * the first real data arrives.
 */
#include "app/ui/status_strip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "app/status_names.h"
#include "app/ui/ui_resources.h"

namespace corvane::app::ui {
namespace {

// The label is parented, so the strip owns and deletes it. The object name lets style sheets and
// findChild address each label.
QLabel* NewLabel(const char* object_name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(object_name));
  return label;
}

}  // namespace

TStatusStrip::TStatusStrip(QWidget* parent)
    : QWidget(parent),
      account_(NewLabel("stripAccount", this)),
      nick_(new QPushButton(this)),
      nat_(NewLabel("stripNatType", this)),
      domain_icon_(NewLabel("stripDomainIcon", this)),
      domain_(NewLabel("stripDomain", this)),
      download_folder_(NewLabel("stripDownloadFolder", this)),
      downloads_(NewLabel("stripDownloads", this)),
      uploads_(NewLabel("stripUploads", this)),
      points_(NewLabel("stripPoints", this)),
      files_(NewLabel("stripSharedFiles", this)),
      users_(NewLabel("stripUsersOnline", this)),
      status_text_(NewLabel("stripStatusText", this)) {
  nick_->setObjectName(QStringLiteral("stripNick"));
  nick_->setFlat(true);
  nick_->setCursor(Qt::PointingHandCursor);
  connect(nick_, &QPushButton::clicked, this, &TStatusStrip::NickClicked);
  users_->hide();
  // QLabel has no clicked signal. Installing this strip as the filter routes the two labels'
  // events through eventFilter below.
  for (QLabel* clickable : {domain_icon_, domain_}) {
    clickable->setCursor(Qt::PointingHandCursor);
    clickable->installEventFilter(this);
  }

  auto* top = new QHBoxLayout;
  top->addWidget(account_);
  top->addWidget(nick_);
  top->addWidget(nat_);
  top->addWidget(domain_icon_);
  // Stretch factor 1 gives the domain text the top row's spare width.
  top->addWidget(domain_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(download_folder_);
  bottom->addWidget(downloads_);
  bottom->addWidget(uploads_);
  bottom->addWidget(points_);
  // The files counter takes the spare width, which pushes the hidden users label to the row's
  // right end.
  bottom->addWidget(files_, 1);
  bottom->addWidget(users_);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);
  rows->addLayout(top);
  rows->addLayout(bottom);
  rows->addWidget(status_text_);

  // Starting texts are NAT type 0's label, the unregistered domain text, zero transfers, zero
  // points, and 1 user and 1 file.
  SetNatType(0);
  SetDomain(QString());
  SetTransferCounts(0, 0);
  SetPoints(0);
  SetOnlineCounters(1, 1);
}

void TStatusStrip::SetStatusText(const QString& text) { status_text_->setText(text); }

QString TStatusStrip::StatusText() const { return status_text_->text(); }

void TStatusStrip::SetAccount(const QString& account) { account_->setText(account); }

void TStatusStrip::SetNick(const QString& nick, int status) {
  nick_->setText(nick);
  // The status number picks "Status/<name>.png". A status outside 0..4 gives an empty file name,
  // and the tooltip comes from the status's display text.
  nick_->setIcon(QIcon(QPixmap::fromImage(ResourceImage(StatusImageFile(status)))));
  nick_->setToolTip(QString::fromStdString(StatusDisplayText(status)));
}

void TStatusStrip::SetNatType(int nat_type) { nat_->setText(QString::fromStdString(NatTypeLabel(nat_type))); }

void TStatusStrip::SetDomain(const QString& address) {
  const bool registered = !address.isEmpty();
  domain_->setText(registered ? address : QStringLiteral("未注册岚川域名"));
  // A dynamic property, so a style sheet can tell a registered domain from an unregistered one.
  domain_->setProperty("registered", registered);
  // The registered and unregistered icons: the online and offline status pictures.
  domain_icon_->setPixmap(QPixmap::fromImage(ResourceImage(StatusImageFile(registered ? 1 : 0))));
  domain_icon_->setToolTip(registered ? QStringLiteral("PPP域名(单击即可访问)") : QStringLiteral("未注册PPP域名"));
}

// Only a left-button release counts, and only on the two domain labels. The base class's result is
// returned, so the event is never swallowed and the labels still handle it.
bool TStatusStrip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == domain_icon_) emit DomainIconClicked();
    if (watched == domain_) emit DomainClicked();
  }
  return QWidget::eventFilter(watched, event);
}

void TStatusStrip::SetTransferCounts(int downloads, int uploads) {
  downloads_->setText(QStringLiteral("下载：%1").arg(downloads));
  uploads_->setText(QStringLiteral("上传：%1").arg(uploads));
}

void TStatusStrip::SetDownloadFolder(const QString& folder) { download_folder_->setText(folder); }

void TStatusStrip::SetPoints(long long points) { points_->setText(QStringLiteral("积分：%1").arg(points)); }

void TStatusStrip::SetOnlineCounters(long long users, long long files) {
  files_->setText(QStringLiteral("共享音乐文件总数：%1 个").arg(files));
  // users_ stays hidden but is still kept up to date.
  users_->setText(QString::number(users));
}

}  // namespace corvane::app::ui
