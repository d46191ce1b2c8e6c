/*
 * Counts ticks and turns the settings and the draw into the current tick's work; because the
 * counter only grows, the refresh test can pass on the fifth tick alone.
 */
#include "share/periodic_share_work.h"

namespace corvane::share {

TickWork PeriodicShareWork::Tick(bool auto_redownload, bool auto_check_files, int draw) {
  ++ticks_;
  TickWork work;
  work.retry_stalled = auto_redownload;
  work.save_download_list = ticks_ % kSaveEvery == 0;
  work.refresh_shares = ticks_ == kRefreshTick && auto_check_files && draw == kRefreshDraw;
  return work;
}

}  // namespace corvane::share
