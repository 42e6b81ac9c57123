#include "ui/widgets/SkinBar.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vqx::ui {
namespace {

const QColor kGroove(0x10, 0x10, 0x10);
const QColor kBorder(0x00, 0x00, 0x00);
const QColor kThumbEdge(0x05, 0x05, 0x05);
const QColor kThumbDisabled(0x3a, 0x3a, 0x3a);
const QColor kArrowTop(0x3e, 0x3e, 0x3e);
const QColor kArrowBottom(0x1c, 0x1c, 0x1c);
const QColor kArrowPressed(0x18, 0x18, 0x18);
const QColor kGlyph(0xd8, 0xd8, 0xd8);
const QColor kGlyphDisabled(0x5a, 0x5a, 0x5a);

constexpr qreal kRadius = 4;
// Six pixels are enough to take with the mouse and leave a strip bar twenty-one places.
constexpr int kThumb = 6;
// One notch of a mouse wheel, in the eighths of a degree Qt counts in.
constexpr int kNotch = 120;
// A held press steps once, waits, then steps quickly, as the toolkit's scroll bars do.
constexpr int kRepeatDelay = 500;
constexpr int kRepeatInterval = 50;

QAbstractSlider::SliderAction actionOf(SkinBar::Part part) {
  switch (part) {
    case SkinBar::Part::LowerArrow:
      return QAbstractSlider::SliderSingleStepSub;
    case SkinBar::Part::RaiseArrow:
      return QAbstractSlider::SliderSingleStepAdd;
    case SkinBar::Part::LowerPage:
      return QAbstractSlider::SliderPageStepSub;
    case SkinBar::Part::RaisePage:
      return QAbstractSlider::SliderPageStepAdd;
    case SkinBar::Part::None:
    case SkinBar::Part::Thumb:
      break;
  }
  return QAbstractSlider::SliderNoAction;
}

}  // namespace

namespace {

// The bar as a screen reader meets it: a slider whose value is the one the panel shows.
class AccessibleSkinBar : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleSkinBar(SkinBar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(shown(bar()->value()));
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return shown(bar()->value()); }
  void setCurrentValue(const QVariant& value) override {
    bar()->setValue(value.toInt() + bar()->shownOffset());
  }
  QVariant maximumValue() const override { return shown(bar()->maximum()); }
  QVariant minimumValue() const override { return shown(bar()->minimum()); }
  QVariant minimumStepSize() const override { return bar()->singleStep(); }

 private:
  SkinBar* bar() const { return static_cast<SkinBar*>(widget()); }
  int shown(int value) const { return value - bar()->shownOffset(); }
};

QAccessibleInterface* accessibleBar(const QString& className, QObject* object) {
  if (className == QLatin1String("vqx::ui::SkinBar") && object && object->isWidgetType()) {
    return new AccessibleSkinBar(static_cast<SkinBar*>(object));
  }
  return nullptr;
}

}  // namespace

SkinBar::SkinBar(Qt::Orientation orientation, QWidget* parent) : QAbstractSlider(parent) {
  static const bool kReadable = [] {
    QAccessible::installFactory(accessibleBar);
    return true;
  }();
  Q_UNUSED(kReadable);
  setOrientation(orientation);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(orientation == Qt::Horizontal
                    ? QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed)
                    : QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum));
  // The slider's own repeat moves page steps through the style's stop-over-slider rule, with
  // a press value only the toolkit's scroll bars and sliders keep; the bar repeats itself.
  connect(&m_repeat, &QTimer::timeout, this, &SkinBar::repeatStep);
}

int SkinBar::length() const {
  return orientation() == Qt::Horizontal ? width() : height();
}

int SkinBar::arrowLength() const {
  const int thickness = orientation() == Qt::Horizontal ? height() : width();
  return std::max(1, std::min(thickness / 2, length() / 5));
}

int SkinBar::thumbLength() const {
  return std::clamp(length() - 2 * arrowLength(), 1, kThumb);
}

int SkinBar::travel() const {
  return std::max(0, length() - 2 * arrowLength() - thumbLength());
}

int SkinBar::thumbStart(int position) const {
  const qint64 range = qint64(maximum()) - minimum();
  if (range <= 0) return arrowLength();
  const qint64 from =
      std::clamp(qint64(position), qint64(minimum()), qint64(maximum())) - minimum();
  return arrowLength() + static_cast<int>(std::lround(double(from) * travel() / double(range)));
}

int SkinBar::along(const QPoint& pos) const {
  // Upright bars count from the bottom: the value rises toward the top.
  return orientation() == Qt::Horizontal ? pos.x() : height() - 1 - pos.y();
}

QRect SkinBar::span(int from, int size) const {
  if (orientation() == Qt::Horizontal) return QRect(from, 0, size, height());
  return QRect(0, height() - from - size, width(), size);
}

QRect SkinBar::grooveRect() const {
  return span(arrowLength(), length() - 2 * arrowLength());
}

QRect SkinBar::partRect(Part part) const {
  const int arrow = arrowLength();
  const int start = thumbStart(sliderPosition());
  const int end = start + thumbLength();
  switch (part) {
    case Part::LowerArrow:
      return span(0, arrow);
    case Part::RaiseArrow:
      return span(length() - arrow, arrow);
    case Part::LowerPage:
      return span(arrow, start - arrow);
    case Part::RaisePage:
      return span(end, length() - arrow - end);
    case Part::Thumb:
      return span(start, thumbLength());
    case Part::None:
      break;
  }
  return QRect();
}

SkinBar::Part SkinBar::partAt(const QPoint& pos) const {
  if (!rect().contains(pos)) return Part::None;
  const int at = along(pos);
  const int start = thumbStart(sliderPosition());
  if (at < arrowLength()) return Part::LowerArrow;
  if (at >= length() - arrowLength()) return Part::RaiseArrow;
  if (at < start) return Part::LowerPage;
  if (at >= start + thumbLength()) return Part::RaisePage;
  return Part::Thumb;
}

QSize SkinBar::sizeHint() const {
  return orientation() == Qt::Horizontal ? QSize(43, 17) : QSize(17, 57);
}

QSize SkinBar::minimumSizeHint() const {
  return orientation() == Qt::Horizontal ? QSize(20, 10) : QSize(10, 20);
}

void SkinBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool horizontal = orientation() == Qt::Horizontal;
  const QRectF whole = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

  painter.setPen(QPen(kBorder, 1));
  painter.setBrush(kGroove);
  painter.drawRoundedRect(whole, kRadius, kRadius);
  paintArrow(painter, Part::LowerArrow);
  paintArrow(painter, Part::RaiseArrow);

  // The thumb stands clear of the groove's rim across the bar, and is lit from above (or
  // from the left on an upright bar) like the knobs' metal.
  const QRectF thumb = horizontal ? QRectF(thumbRect()).adjusted(0.5, 1.5, -0.5, -1.5)
                                  : QRectF(thumbRect()).adjusted(1.5, 0.5, -1.5, -0.5);
  QLinearGradient metal(thumb.topLeft(), horizontal ? thumb.bottomLeft() : thumb.topRight());
  metal.setColorAt(0.0, QColor(0xe6, 0xe6, 0xe6));
  metal.setColorAt(0.45, QColor(0xa0, 0xa0, 0xa0));
  metal.setColorAt(0.55, QColor(0x7a, 0x7a, 0x7a));
  metal.setColorAt(1.0, QColor(0x3c, 0x3c, 0x3c));
  painter.setPen(QPen(kThumbEdge, 1));
  painter.setBrush(isEnabled() ? QBrush(metal) : QBrush(kThumbDisabled));
  painter.drawRoundedRect(thumb, 1.5, 1.5);

  if (m_focusMark.shown(*this)) {
    QPainterPath outline;
    outline.addRoundedRect(whole, kRadius, kRadius);
    FocusMark::draw(painter, outline, 1);
  }
}

void SkinBar::paintArrow(QPainter& painter, Part arrow) const {
  const bool horizontal = orientation() == Qt::Horizontal;
  const QRectF button = QRectF(partRect(arrow)).adjusted(1.5, 1.5, -1.5, -1.5);
  if (button.width() <= 0 || button.height() <= 0) return;
  QLinearGradient face(button.topLeft(), button.bottomLeft());
  face.setColorAt(0, kArrowTop);
  face.setColorAt(1, kArrowBottom);
  painter.setPen(QPen(kBorder, 1));
  painter.setBrush(m_pressed == arrow ? QBrush(kArrowPressed) : QBrush(face));
  painter.drawRoundedRect(button, 2, 2);

  // A triangle pointing out of the bar's end, drawn pointing right and turned into place.
  const qreal depth = (horizontal ? button.width() : button.height()) * 0.55;
  const qreal half = std::min(depth, (horizontal ? button.height() : button.width()) * 0.3);
  QPainterPath glyph;
  glyph.moveTo(depth / 2, 0);
  glyph.lineTo(-depth / 2, -half);
  glyph.lineTo(-depth / 2, half);
  glyph.closeSubpath();
  const bool raise = arrow == Part::RaiseArrow;
  const qreal turn = horizontal ? (raise ? 0 : 180) : (raise ? -90 : 90);
  QTransform place;
  place.translate(button.center().x(), button.center().y());
  place.rotate(turn);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isEnabled() ? kGlyph : kGlyphDisabled);
  painter.drawPath(place.map(glyph));
}

void SkinBar::mousePressEvent(QMouseEvent* event) {
  // Taken whatever the button: a press on a bar never reaches the window and drags it.
  event->accept();
  if (event->button() != Qt::LeftButton || m_pressed != Part::None) return;
  const QPoint pos = event->position().toPoint();
  const Part part = partAt(pos);
  if (part == Part::None) return;
  m_pressed = part;
  m_pointer = pos;
  if (part == Part::Thumb) {
    m_grab = along(pos) - thumbStart(sliderPosition());
    m_pressAlong = along(pos);
    m_pressValue = sliderPosition();
    setSliderDown(true);
  } else {
    triggerAction(actionOf(part));
    followPointer();
  }
  update();
}

void SkinBar::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (m_pressed == Part::None) return;
  m_pointer = event->position().toPoint();
  if (m_pressed != Part::Thumb) {
    followPointer();
    return;
  }
  if (travel() <= 0) return;
  // Back where it was taken (or moved only across the bar), the thumb holds the value it had:
  // where several values share a pixel, the pixel alone would pick another.
  if (along(m_pointer) == m_pressAlong) {
    setSliderPosition(m_pressValue);
    return;
  }
  const int offset = std::clamp(along(m_pointer) - m_grab - arrowLength(), 0, travel());
  const double range = double(maximum()) - minimum();
  const double value = minimum() + std::round(offset * range / travel());
  setSliderPosition(static_cast<int>(std::clamp(value, double(minimum()), double(maximum()))));
}

void SkinBar::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) endPress();
}

void SkinBar::wheelEvent(QWheelEvent* event) {
  event->accept();
  const QPoint turn = event->angleDelta();
  // Qt counts a turn to the right as negative; the bar rises with a turn up or right.
  int delta = turn.y() - turn.x();
  // Where the system reverses the wheel, the bar still follows the wheel's own direction.
  if (event->inverted()) delta = -delta;
  m_wheelRest += delta;
  const int notches = m_wheelRest / kNotch;
  m_wheelRest -= notches * kNotch;
  for (int i = 0; i < std::abs(notches); ++i) {
    triggerAction(notches > 0 ? SliderSingleStepAdd : SliderSingleStepSub);
  }
}

void SkinBar::keyPressEvent(QKeyEvent* event) {
  m_focusMark.keyPressed();
  update();
  QAbstractSlider::keyPressEvent(event);
}

void SkinBar::focusInEvent(QFocusEvent* event) {
  m_focusMark.focusIn(event);
  QAbstractSlider::focusInEvent(event);
}

void SkinBar::hideEvent(QHideEvent* event) {
  // A hidden bar gets no release: whatever was pressed ends here.
  endPress();
  QAbstractSlider::hideEvent(event);
}

void SkinBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) endPress();
  QAbstractSlider::changeEvent(event);
}

void SkinBar::sliderChange(SliderChange change) {
  QAbstractSlider::sliderChange(change);
  if (change == SliderValueChange) followPointer();
}

void SkinBar::followPointer() {
  if (m_pressed == Part::None || m_pressed == Part::Thumb) return;
  if (partAt(m_pointer) != m_pressed) {
    m_repeat.stop();
  } else if (!m_repeat.isActive()) {
    m_repeat.start(kRepeatDelay);
  }
}

void SkinBar::repeatStep() {
  m_repeat.setInterval(kRepeatInterval);
  triggerAction(actionOf(m_pressed));
}

void SkinBar::endPress() {
  const Part was = m_pressed;
  if (was == Part::None) return;
  m_pressed = Part::None;
  m_repeat.stop();
  if (was == Part::Thumb) setSliderDown(false);
  update();
}

}  // namespace vqx::ui
