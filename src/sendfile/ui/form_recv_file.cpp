/*
 * A non-modal window asking whether to accept a friend's offered file. Refusing, the timer running
 * out and the end of accepting all call close(), and WA_DeleteOnClose then deletes the window, so
 * nothing may keep a pointer to it. Accepting stops the timer and checks through
 * actions_.sender_in_group that the sender is still listed. It then asks for a save path inside
 * actions_.save_folder and hands the offer and the final path to actions_.download. Whether
 * anything happens after Accept therefore rests entirely on the callbacks in Actions.
 */
#include "sendfile/ui/form_recv_file.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/user_dialogs.h"
#include "sendfile/file_offer.h"

namespace corvane::sendfile::ui {
namespace {

// The text is taken as UTF-8, matching the std::string values used here.
QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kWidth = 360;
constexpr int kHeight = 130;

}  // namespace

TFormRecvFile::TFormRecvFile(Offer offer, Actions actions, app::ui::UserDialogs& dialogs, QWidget* owner)
    : TSkinForm(owner), offer_(std::move(offer)), actions_(std::move(actions)), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TFormRecvFile"));
  setWindowTitle(QStringLiteral("接受文件..."));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  question_ = new QLabel(Q(OfferQuestion(offer_.nick_name, offer_.user_name, offer_.sender_path, offer_.size)), this);
  question_->setObjectName(QStringLiteral("lbSendCap"));
  question_->setWordWrap(true);
  // Remote text is shown as it is, never as markup or a link.
  question_->setTextFormat(Qt::PlainText);
  auto* accept = new QPushButton(QStringLiteral("接受(&O)"), this);
  accept->setObjectName(QStringLiteral("btnAccept"));
  auto* refuse = new QPushButton(QStringLiteral("拒绝(&C)"), this);
  refuse->setObjectName(QStringLiteral("btnRefuse"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(accept);
  buttons->addWidget(refuse);
  auto* column = new QVBoxLayout(this);
  column->addWidget(question_, 1);
  column->addLayout(buttons);
  setFixedSize(kWidth, kHeight);
  // The window is centred on the primary screen's free area; with no screen it stays where it was
  // placed.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  time_out_ = new QTimer(this);
  time_out_->setObjectName(QStringLiteral("tmrTimeOut"));
  time_out_->setSingleShot(true);
  time_out_->setInterval(kTimeOutMs);
  // Timing out acts like refusing: the window closes and nothing is downloaded.
  connect(time_out_, &QTimer::timeout, this, &QWidget::close);
  time_out_->start();

  connect(accept, &QPushButton::clicked, this, &TFormRecvFile::AcceptOffer);
  connect(refuse, &QPushButton::clicked, this, &QWidget::close);
}

void TFormRecvFile::AcceptOffer() {
  // The timer is stopped first so it cannot close the window while the message or save dialog is
  // open.
  time_out_->stop();
  // A missing callback is treated as if the sender had gone.
  if (!actions_.sender_in_group || !actions_.sender_in_group(offer_.user_name)) {
    dialogs_.ShowMessage(this,
                         QStringLiteral("好友: ") + Q(offer_.nick_name) + QStringLiteral("(") + Q(offer_.user_name) +
                             QStringLiteral(")已下线,不能再接受"),
                         QStringLiteral("不能接受"), app::ui::MessageIcon::kInformation);
    close();
    return;
  }
  const std::string name = OfferedFileName(offer_.sender_path);
  const QString extension = Q(ExtensionOf(name));
  // For ".mp3" the filter reads "*.mp3文件 (*.mp3)"; a name without an extension gives "(*)", which
  // matches every file.
  const QString filter = QStringLiteral("*") + extension + QStringLiteral("文件 (*") + extension + QStringLiteral(")");
  const QString chosen =
      dialogs_.SaveFile(this, QString(), Q((actions_.save_folder / name).string()), filter);
  // An empty result means the dialog was cancelled. SavePathFor adds the offered extension when
  // the user's choice lacks it.
  if (!chosen.isEmpty() && actions_.download)
    actions_.download(offer_, SavePathFor(chosen.toStdString(), name));
  close();
}

}  // namespace corvane::sendfile::ui
