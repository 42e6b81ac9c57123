#pragma once

#include <QColor>

class QFocusEvent;
class QPainter;
class QPainterPath;
class QWidget;

namespace vqx::ui {

// The light-orange outline of the skin that shows which control has the keyboard.
inline const QColor kFocusMarkColor(0xff, 0xc0, 0x80);

// Whether one of our controls shows its focus mark. A click that brings the focus shows none
// (the user sees what he clicked, and a ring left behind on every clicked button would only
// clutter the panel); any other focus shows it (Tab, a shortcut, the program, a window that
// opens), and so does any key pressed while the control has the focus. Coming back with its
// window, a control shows what it showed when the window was left.
class FocusMark {
 public:
  void focusIn(const QFocusEvent* event);
  void keyPressed() { m_byKeyboard = true; }
  bool shown(const QWidget& control) const;
  // Outlines `outline` in the mark's colour over what is already painted.
  static void draw(QPainter& painter, const QPainterPath& outline, qreal width = 1.6);

 private:
  bool m_byKeyboard = true;
};

}  // namespace vqx::ui
