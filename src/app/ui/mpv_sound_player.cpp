/*
 * Plays event sounds through one libmpv handle made in the constructor with audio-only, idle
 * options. If the handle fails to start it is destroyed and left null, and then every PlayFile
 * just beeps. PlayFile queues an asynchronous "loadfile … replace". libmpv's thread then calls
 * WakeUp, which posts DrainEvents to the object's thread, and DrainEvents reads queued events
 * until none is left. A failed command reply or end-file event becomes a beep where it failed,
 * plus a PlaybackEnded signal. The destructor clears the wake-up callback before it destroys the
 * handle.
 */
#include "app/ui/mpv_sound_player.h"

#include <mpv/client.h>

#include <QApplication>
#include <clocale>
#include <system_error>

namespace corvane::app::ui {

MpvSoundPlayer::MpvSoundPlayer(const QString& audio_output, std::function<void()> beep,
                               QObject* parent)
    : QObject(parent), beep_(std::move(beep)) {
  // libmpv refuses to start under a locale that writes numbers with a comma;
  // QApplication sets the user's locale, so numbers go back to "C" here.
  std::setlocale(LC_NUMERIC, "C");
  mpv_ = mpv_create();
  if (mpv_ == nullptr) return;
  const QByteArray ao = audio_output.toUtf8();
  mpv_set_option_string(mpv_, "ao", ao.constData());
  mpv_set_option_string(mpv_, "vo", "null");
  mpv_set_option_string(mpv_, "video", "no");
  mpv_set_option_string(mpv_, "audio-display", "no");
  mpv_set_option_string(mpv_, "terminal", "no");
  // With "idle" the player keeps running with no file loaded, so the handle stays usable between
  // sounds.
  mpv_set_option_string(mpv_, "idle", "yes");
  if (mpv_initialize(mpv_) < 0) {
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
    return;
  }
  // This is set only after a successful initialize, so no callback is ever registered for a handle
  // destroyed above.
  mpv_set_wakeup_callback(mpv_, &MpvSoundPlayer::WakeUp, this);
}

MpvSoundPlayer::~MpvSoundPlayer() {
  if (mpv_ == nullptr) return;
  // After this no wake-up comes; one already queued dies with this QObject.
  mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
  mpv_terminate_destroy(mpv_);
}

void MpvSoundPlayer::PlayFile(const std::filesystem::path& file) {
  std::error_code error;
  // The error_code overload makes a missing or unreadable path simply return false instead of
  // throwing, so it beeps.
  if (mpv_ == nullptr || !std::filesystem::is_regular_file(file, error)) {
    Beep();
    return;
  }
  const std::string path = file.string();
  const char* command[] = {"loadfile", path.c_str(), "replace", nullptr};
  // "replace" stops a sound still playing. That file's end-file event still arrives, so
  // PlaybackEnded fires for it as well.
  if (mpv_command_async(mpv_, 0, command) < 0) Beep();
}

void MpvSoundPlayer::Beep() {
  if (beep_) {
    beep_();
  } else {
    QApplication::beep();
  }
}

void MpvSoundPlayer::WakeUp(void* context) {
  // The call is queued, so DrainEvents runs later on the object's own thread, never inside
  // libmpv's callback.
  QMetaObject::invokeMethod(static_cast<MpvSoundPlayer*>(context), &MpvSoundPlayer::DrainEvents,
                            Qt::QueuedConnection);
}

void MpvSoundPlayer::DrainEvents() {
  while (mpv_ != nullptr) {
    // A timeout of 0 returns at once, with MPV_EVENT_NONE once the queue is empty, and that ends
    // the loop.
    const mpv_event* event = mpv_wait_event(mpv_, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    if (event->event_id == MPV_EVENT_COMMAND_REPLY && event->error < 0) {
      // The file could not even be queued.
      Beep();
      emit PlaybackEnded(true);
    } else if (event->event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<const mpv_event_end_file*>(event->data);
      const bool failed = end->reason == MPV_END_FILE_REASON_ERROR;
      if (failed) Beep();
      emit PlaybackEnded(failed);
    }
  }
}

}  // namespace corvane::app::ui
