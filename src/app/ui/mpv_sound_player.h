#pragma once
// Event sounds through one libmpv handle. Playback is asynchronous: PlayFile
// returns at once and a new sound replaces one still playing. The object lives
// on the UI thread; libmpv's own thread only wakes it with a queued call.

#include <QObject>
#include <QString>
#include <functional>

#include "app/sound_player.h"

struct mpv_handle;

namespace corvane::app::ui {

class MpvSoundPlayer final : public QObject, public SoundPlayer {
  Q_OBJECT

 public:
  // `audio_output` is libmpv's "ao" option: "auto" on the desktop, "null" where
  // nothing may be heard (tests). `beep` replaces the desktop beep when given.
  // Needs a QApplication.
  explicit MpvSoundPlayer(const QString& audio_output = QStringLiteral("auto"),
                          std::function<void()> beep = {}, QObject* parent = nullptr);
  ~MpvSoundPlayer() override;
  MpvSoundPlayer(const MpvSoundPlayer&) = delete;
  MpvSoundPlayer& operator=(const MpvSoundPlayer&) = delete;

  // Beeps instead when the file is missing, libmpv could not be started, the
  // file cannot be queued, or (later) it turns out unplayable.
  void PlayFile(const std::filesystem::path& file) override;
  void Beep() override;

 signals:
  // A file stopped playing: at its end, replaced, or `failed` to play.
  void PlaybackEnded(bool failed);

 private:
  static void WakeUp(void* context);  // libmpv's thread
  void DrainEvents();                 // UI thread

  mpv_handle* mpv_ = nullptr;  // null when libmpv could not be started
  std::function<void()> beep_;
};

}  // namespace corvane::app::ui
