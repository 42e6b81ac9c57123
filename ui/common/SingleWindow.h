#pragma once

#include <QPointer>

namespace vqx::ui {

// For a window of which one at a time may be open. Current() is the one open, or null. The
// window's own static Open(...), given what a new one needs, shows the one open or makes one,
// and brings it to the front. A window is the one open from its constructor until it closes;
// after that the next Open makes a new one instead of raising it.
template <class Window>
class SingleWindow {
 public:
  static Window* Current() { return s_current.data(); }

 protected:
  // From the window's constructor.
  static void becomeCurrent(Window* window) { s_current = window; }
  // From its closeEvent.
  static void leave(Window* window) {
    if (s_current == window) s_current = nullptr;
  }
  // The one open, or the one `make` makes, shown and raised; with `activate` it also takes the
  // keyboard.
  template <class Make>
  static Window* OpenOrRaise(Make&& make, bool activate = true) {
    Window* window = Current();
    if (!window) window = make();
    window->show();
    window->raise();
    if (activate) window->activateWindow();
    return window;
  }

 private:
  static inline QPointer<Window> s_current;
};

}  // namespace vqx::ui
