#pragma once
// TMprisService: the player on the session bus as an MPRIS2 media player
// ("org.mpris.MediaPlayer2.corvane", object /org/mpris/MediaPlayer2), so the
// desktop's media keys, panel widgets and playerctl drive the strip. Calls
// from the bus run the strip's own operations; every change of the strip is
// announced with PropertiesChanged. Without a session bus it stays silent.
// UI thread only; the player form must outlive it.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace corvane::media::ui {

class TPlayerForm;

class TMprisService final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.corvane";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

  // `raise` shows the main window ("Raise" from the desktop).
  TMprisService(TPlayerForm& player, std::function<void()> raise, QObject* parent = nullptr);
  ~TMprisService() override;

  // True when the service name is held on the session bus.
  bool Registered() const { return !service_.isEmpty(); }
  const QString& ServiceName() const { return service_; }

  TPlayerForm& Form() { return player_; }
  void Raise() const;

  QString PlaybackStatus() const;
  QVariantMap Metadata() const;
  double Volume() const;
  qlonglong PositionUs() const;

 private:
  void AnnounceChanges();

  TPlayerForm& player_;
  std::function<void()> raise_;
  QString service_;
  QVariantMap last_;  // what was last announced
};

// org.mpris.MediaPlayer2
class TMprisRoot final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit TMprisRoot(TMprisService& service);
  bool CanQuit() const { return false; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return QStringLiteral("Corvane"); }
  QString DesktopEntry() const { return QStringLiteral("corvane"); }
  QStringList SupportedUriSchemes() const { return {}; }
  QStringList SupportedMimeTypes() const { return {}; }

 public slots:
  void Raise() { service_.Raise(); }
  void Quit() {}

 private:
  TMprisService& service_;
};

// org.mpris.MediaPlayer2.Player
class TMprisPlayer final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanControl)
  Q_PROPERTY(bool CanGoPrevious READ CanControl)
  Q_PROPERTY(bool CanPlay READ CanControl)
  Q_PROPERTY(bool CanPause READ CanControl)
  Q_PROPERTY(bool CanSeek READ CanControl)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  explicit TMprisPlayer(TMprisService& service);
  QString PlaybackStatus() const { return service_.PlaybackStatus(); }
  double Rate() const { return 1.0; }
  QVariantMap Metadata() const { return service_.Metadata(); }
  double Volume() const { return service_.Volume(); }
  void SetVolume(double volume);
  qlonglong Position() const { return service_.PositionUs(); }
  bool CanControl() const { return true; }

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offset_us);
  void SetPosition(const QDBusObjectPath& track, qlonglong position_us);
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position_us);

 private:
  TMprisService& service_;
};

}  // namespace corvane::media::ui
