/*
 * Puts the player form on the D-Bus session bus under the two MPRIS2 interfaces. The constructor
 * creates the two adaptors as children of the service, registers the object path, claims the
 * well-known name or a per-process fallback, and then follows the form's PlayerChanged signal.
 * Property reads from the adaptors come back to the service, which reads the form's Player logic
 * and its engine; transport calls from the bus go straight to that logic. AnnounceChanges compares
 * status, metadata and volume with what it last sent and emits PropertiesChanged with only the
 * entries that differ.
 */
#include "media/ui/mpris_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <algorithm>
#include <unistd.h>

#include "media/ui/player_form.h"

namespace corvane::media::ui {
namespace {

// Sent as the first argument of PropertiesChanged, naming the interface whose properties changed.
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// The one track id: the strip plays one clip at a time and keeps no list here.
constexpr const char* kTrackPath = "/org/corvane/track/current";

// Shortcut from an adaptor's service to the Player behind its form.
Player& Logic(TMprisService& service) { return service.Form().Logic(); }

}  // namespace

TMprisService::TMprisService(TPlayerForm& player, std::function<void()> raise, QObject* parent)
    : QObject(parent), player_(player), raise_(std::move(raise)) {
  // The adaptors belong to this object and answer for it on the bus.
  new TMprisRoot(*this);
  new TMprisPlayer(*this);
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus, or when the path cannot be registered, service_ stays empty, no change
  // is followed, and AnnounceChanges and the destructor do nothing.
  if (!bus.isConnected()) return;
  if (!bus.registerObject(QLatin1String(kObjectPath), this)) return;
  // A second copy of the client takes a name of its own.
  const QString name = QLatin1String(kServiceName);
  // The plain name is tried first; when another process holds it, the name with ".instance" and
  // this process id is tried, e.g. pid 4321 gives "org.mpris.MediaPlayer2.corvane.instance4321".
  // If both fail, service_ stays empty and the signal below is still connected, but
  // AnnounceChanges returns at once.
  for (const QString& candidate : QStringList{name, name + QStringLiteral(".instance%1").arg(getpid())}) {
    if (bus.registerService(candidate)) {
      service_ = candidate;
      break;
    }
  }
  connect(&player_, &TPlayerForm::PlayerChanged, this, &TMprisService::AnnounceChanges);
  // The first call fills last_ with the starting state, so later calls compare against it.
  AnnounceChanges();
}

TMprisService::~TMprisService() {
  // When no name was taken, nothing is released here.
  if (service_.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(service_);
  bus.unregisterObject(QLatin1String(kObjectPath));
}

void TMprisService::Raise() const {
  if (raise_) raise_();
}

QString TMprisService::PlaybackStatus() const {
  switch (player_.Logic().State()) {
    case PlayState::kPlaying: return QStringLiteral("Playing");
    case PlayState::kPaused: return QStringLiteral("Paused");
    // kStopped falls through to the single "Stopped" return below.
    case PlayState::kStopped: break;
  }
  return QStringLiteral("Stopped");
}

QVariantMap TMprisService::Metadata() const {
  Player& logic = player_.Logic();
  QVariantMap metadata;
  metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QLatin1String(kTrackPath))));
  metadata.insert(QStringLiteral("xesam:title"), QString::fromStdString(logic.Shown().title));
  // The engine's length is multiplied by 1000 for MPRIS microseconds, so 215000 becomes 215000000;
  // a length of zero or less leaves mpris:length out.
  const std::int64_t length = logic.Engine().Length();
  if (length > 0) metadata.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(length) * 1000);
  const PlayList& list = player_.List();
  // Artist and album come from the marked item only when Marked lies inside the list and radio
  // mode is off; an empty field is left out rather than sent empty.
  if (list.Marked() >= 0 && list.Marked() < list.Count() && !logic.RadioMode()) {
    const TAMusic& item = list.Items()[static_cast<std::size_t>(list.Marked())];
    if (!item.artist.empty()) {
      metadata.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(item.artist)});
    }
    if (!item.album.empty()) metadata.insert(QStringLiteral("xesam:album"), QString::fromStdString(item.album));
  }
  return metadata;
}

// The engine volume is divided by 100, so 75 is reported as 0.75.
double TMprisService::Volume() const { return player_.Logic().Engine().Volume() / 100.0; }

qlonglong TMprisService::PositionUs() const {
  return static_cast<qlonglong>(player_.Logic().Engine().Position()) * 1000;
}

void TMprisService::AnnounceChanges() {
  if (service_.isEmpty()) return;
  const QVariantMap now{{QStringLiteral("PlaybackStatus"), PlaybackStatus()},
                        {QStringLiteral("Metadata"), Metadata()},
                        {QStringLiteral("Volume"), Volume()}};
  QVariantMap changed;
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    // A key missing from last_ reads as an empty QVariant, so the first call announces all three
    // properties.
    if (last_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  // last_ is replaced even when nothing changed, so it always holds the latest state.
  last_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kObjectPath),
                                                   QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  // The arguments are the interface name, the changed properties and an empty list of invalidated
  // properties.
  signal << QLatin1String(kPlayerInterface) << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

TMprisRoot::TMprisRoot(TMprisService& service) : QDBusAbstractAdaptor(&service), service_(service) {}

TMprisPlayer::TMprisPlayer(TMprisService& service) : QDBusAbstractAdaptor(&service), service_(service) {}

void TMprisPlayer::SetVolume(double volume) {
  Player& logic = Logic(service_);
  // The bus value is clamped to 0..1 and then scaled by 1000 for the file backend and by 100
  // otherwise, so 0.5 stores 500 or 50.
  const int scale = logic.Backend() == BackendRole::kFile ? 1000 : 100;
  logic.SetStoredVolume(static_cast<int>(std::clamp(volume, 0.0, 1.0) * scale));
}

void TMprisPlayer::Next() { Logic(service_).Next(); }
void TMprisPlayer::Previous() { Logic(service_).Previous(); }
void TMprisPlayer::Pause() { Logic(service_).Pause(); }
void TMprisPlayer::Stop() { Logic(service_).Stop(); }
void TMprisPlayer::Play() { Logic(service_).Play(); }

void TMprisPlayer::PlayPause() {
  Player& logic = Logic(service_);
  if (logic.State() == PlayState::kPlaying) {
    logic.Pause();
  } else {
    logic.Play();
  }
}

void TMprisPlayer::Seek(qlonglong offset_us) {
  Player& logic = Logic(service_);
  // offset_us is cut to milliseconds and the target clamped between 0 and the length, e.g.
  // position 10000 with offset -20000000 gives -10000 and then 0; Seeked reports the clamped
  // target in microseconds.
  const std::int64_t target = std::clamp<std::int64_t>(logic.Engine().Position() + offset_us / 1000, 0,
                                                       logic.Engine().Length());
  logic.SeekTo(target);
  emit Seeked(static_cast<qlonglong>(target) * 1000);
}

void TMprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position_us) {
  const std::int64_t length = Logic(service_).Engine().Length();
  // The call is ignored unless the track id is the one fixed path and the position lies between 0
  // and the length; Seeked then echoes the requested microseconds.
  if (track.path() != QLatin1String(kTrackPath) || position_us < 0 || position_us / 1000 > length) return;
  Logic(service_).SeekTo(position_us / 1000);
  emit Seeked(position_us);
}

}  // namespace corvane::media::ui
