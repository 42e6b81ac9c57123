/*
 * Tracks whether the focus came from the keyboard, and paints the mark. A control feeds focusIn
 * from its focus handler and asks shown while painting, which needs both that flag and real focus.
 */
#include "ui/widgets/FocusMark.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace vqx::ui {

void FocusMark::focusIn(const QFocusEvent* event) {
  switch (event->reason()) {
    case Qt::MouseFocusReason:
      m_byKeyboard = false;
      break;
    case Qt::ActiveWindowFocusReason:
    // These reasons keep the flag as it was, so a control coming back with its window shows what
    // it showed before.
    case Qt::PopupFocusReason:
      break;
    default:
      m_byKeyboard = true;
      break;
  }
}

bool FocusMark::shown(const QWidget& control) const {
  return m_byKeyboard && control.hasFocus();
}

void FocusMark::draw(QPainter& painter, const QPainterPath& outline, qreal width) {
  // save and restore leave the caller's pen, brush and render hints untouched.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kFocusMarkColor, width));
  painter.drawPath(outline);
  painter.restore();
}

}  // namespace vqx::ui
