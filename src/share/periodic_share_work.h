#pragma once
// The share and transfer work of the main window's two-minute timer: every
// tick retries the stalled downloads when "AutoDown" is on; every fifth tick
// saves the download list; on the fifth tick, when "AutoCheckFiles" is on, a
// draw of 0 to 4 that comes out 2 refreshes every shared folder, which
// happens at most once in a run (ten minutes after start, by chance).
// Threads: UI thread.

namespace corvane::share {

struct TickWork {
  bool retry_stalled = false;
  bool save_download_list = false;
  bool refresh_shares = false;
};

class PeriodicShareWork {
 public:
  static constexpr int kTickMs = 120000;
  static constexpr int kSaveEvery = 5;
  static constexpr int kRefreshTick = 5;
  static constexpr int kRefreshDraw = 2;

  // `draw` is a random number from 0 to 4, read only on the refresh tick.
  TickWork Tick(bool auto_redownload, bool auto_check_files, int draw);

 private:
  int ticks_ = 0;
};

}  // namespace corvane::share
