#pragma once

#include <QPointer>
#include <QWidget>

namespace vqx::ui {

// For a window of which one at a time may be open. Current() is the one open, or null.
// OpenOrRaise shows the one open, or the one `make` makes when none is, and brings it to the
// front; a window's own static Open(...) does that with what a new one needs. A window is the one
// open from its constructor until it leaves in its closeEvent, or else until it is deleted; after
// that the next Open makes a new one instead of raising it.
template <class Window>
class SingleWindow {
 public:
  // Where the keyboard goes when the window comes up.
  enum class Keyboard {
    Stays,      // where it was
    ToWindow,   // into the window, within the window it lives in
    Activates,  // into the window, which becomes the active one
  };

  static Window* Current() { return s_current.data(); }

  template <class Make>
  static Window* OpenOrRaise(Make&& make, Keyboard keyboard = Keyboard::Activates) {
    Window* window = Current();
    if (!window) window = make();
    window->show();
    window->raise();
    if (keyboard == Keyboard::ToWindow) window->setFocus();
    if (keyboard == Keyboard::Activates) window->activateWindow();
    return window;
  }

 protected:
  // From the window's constructor.
  static void becomeCurrent(Window* window) { s_current = window; }
  // From its closeEvent.
  static void leave(Window* window) {
    if (s_current == window) s_current = nullptr;
  }

 private:
  static inline QPointer<Window> s_current;
};

}  // namespace vqx::ui
