#pragma once
// Brings a window to the foreground even while another program holds the focus;
// the windowed front end implements it for each top-level window.

namespace corvane::app {

class WindowRaiser {
 public:
  virtual ~WindowRaiser() = default;
  // Shows the window above the others and gives it the focus. UI thread only.
  virtual void BringToFront() = 0;
};

}  // namespace corvane::app
