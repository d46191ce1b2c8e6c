#pragma once
// The program-wide interface font, chosen once at start-up and read by every
// window when it applies its font.

#include <string>

namespace corvane::app {

struct FontChoice {
  std::string name;
  int size = 0;  // points
};

// Version class of the desktop the font choice depends on. Always 0 here (the
// class whose default font is used as is).
int WindowsVersionClass();

// Chooses the interface font for this desktop and stores it program-wide: the
// installed CJK font "Noto Sans CJK SC", size 9. Run once at start-up, before
// any window reads InterfaceFont().
void DetectInterfaceFont();

// The stored choice; before DetectInterfaceFont the same default. Thread-safe.
FontChoice InterfaceFont();

}  // namespace corvane::app
