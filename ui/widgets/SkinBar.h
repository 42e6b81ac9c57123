#pragma once

#include <QAbstractSlider>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include "ui/widgets/FocusMark.h"

namespace vqx::ui {

// A value bar in the panel's look: a dark groove, a small metal thumb and an arrow button at
// each end. It is built for the tiny bars of the strips (43 by 17 pixels), where a toolkit
// scroll bar leaves its thumb no room to travel: the arrows and the thumb are narrow, so each
// value has a place of its own. The value rises to the right, and on an upright bar upward:
// the top arrow raises it, as on a fader. The wheel, the arrow keys, Page Up/Down and
// Home/End work on it, and screen readers see it as a slider.
class SkinBar : public QAbstractSlider {
  Q_OBJECT

 public:
  // The parts of the bar, named by what a press on them does.
  enum class Part { None, LowerArrow, RaiseArrow, LowerPage, RaisePage, Thumb };

  explicit SkinBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  // Where each part stands now, in the bar's own coordinates. The groove runs between the
  // arrows; the thumb lies in it, at the lower arrow for the minimum.
  QRect partRect(Part part) const;
  QRect thumbRect() const { return partRect(Part::Thumb); }
  QRect grooveRect() const;
  // The part under `pos`, None outside the bar.
  Part partAt(const QPoint& pos) const;
  // Whether a held press on an arrow or in the groove is stepping the bar.
  bool isRepeating() const { return m_repeat.isActive(); }

  // What the panel shows for a value is the value less this offset (the tone controls show
  // 1..13 as -6..+6); screen readers read and set the shown value.
  void setShownOffset(int offset) { m_shownOffset = offset; }
  int shownOffset() const { return m_shownOffset; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void sliderChange(SliderChange change) override;

 private:
  // Lengths along the bar, in pixels, counted from its lower end (left, or bottom).
  int length() const;
  int arrowLength() const;
  int thumbLength() const;
  int travel() const;
  int thumbStart(int position) const;
  int along(const QPoint& pos) const;
  // The rectangle of the stretch [from, from + size) along the bar, across its whole width.
  QRect span(int from, int size) const;

  void paintArrow(QPainter& painter, Part arrow) const;
  // Keeps an arrow or groove press repeating while the pointer stays on the part it pressed:
  // a page press stops once the thumb has reached the pointer.
  void followPointer();
  void repeatStep();
  void endPress();

  Part m_pressed = Part::None;
  QPoint m_pointer;
  // Where the thumb was taken, from its lower edge along the bar.
  int m_grab = 0;
  // The press on the thumb: where along the bar, and the value the bar had.
  int m_pressAlong = 0;
  int m_pressValue = 0;
  // Wheel turns smaller than a notch, kept until they add up to one.
  int m_wheelRest = 0;
  int m_shownOffset = 0;
  QTimer m_repeat;
  FocusMark m_focusMark;
};

}  // namespace vqx::ui
