/*
 * Draws a seven-segment read-out of two or three digits and exposes it to screen readers.
 * shownText turns the value into one character per digit, glassRect and geometry size the glass
 * and the digits from the widget's rectangle, and segmentPolygon places each slanted bar.
 * paintEvent then sorts the bars into lit and unlit paths through SegmentsOf. setValue, setDigits
 * and setCaption repaint and raise accessibility events, and the accessible class reads the same
 * shownText, caption and range that the painter and the setters use.
 */
#include "ui/widgets/DigitalDisplay.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/widgets/Announce.h"

namespace vqx::ui {
namespace {

constexpr int kMinDigits = 2;
constexpr int kMaxDigits = 3;
constexpr int kSegments = 7;

// The forward lean of the digits, as tangent: about seven degrees, like the real tubes.
constexpr qreal kSlant = 0.12;

const QColor kBezelTop(0x34, 0x34, 0x34);
const QColor kBezelBottom(0x18, 0x18, 0x18);
const QColor kBezelEdge(0x05, 0x05, 0x05);
const QColor kGlassTop(0x22, 0x09, 0x07);
const QColor kGlassBottom(0x10, 0x04, 0x03);
const QColor kUnlit(0x3a, 0x10, 0x0c);
const QColor kLit(0xff, 0x30, 0x1c);
const QColor kLitCore(0xff, 0x8a, 0x6a);

// Which of the segments a..g (bits 0..6) make up a character.
int SegmentsOf(QChar c) {
  switch (c.unicode()) {
    case '0':
      return 0b0111111;
    case '1':
      return 0b0000110;
    case '2':
      return 0b1011011;
    case '3':
      return 0b1001111;
    case '4':
      return 0b1100110;
    case '5':
      return 0b1101101;
    case '6':
      return 0b1111101;
    case '7':
      return 0b0000111;
    case '8':
      return 0b1111111;
    case '9':
      return 0b1101111;
    case '-':
      return 0b1000000;
    default:
      return 0;
  }
}

// What a screen reader finds: a read-only text named by the caption and what the digits read,
// with the number as its value.
class AccessibleDigitalDisplay : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleDigitalDisplay(DigitalDisplay* display)
      : QAccessibleWidget(display, QAccessible::StaticText) {}

  // The name joins the caption and the trimmed reading: caption "Volume" with value 5 on two
  // digits reads " 5", so the name becomes "Volume 5". Without a caption the name is the reading
  // alone.
  QString text(QAccessible::Text t) const override {
    const QString shown = display()->shownText().trimmed();
    switch (t) {
      case QAccessible::Name: {
        const QString caption = display()->caption();
        return caption.isEmpty() ? shown : caption + QLatin1Char(' ') + shown;
      }
      case QAccessible::Value:
        return shown;
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
  }

  // Handing out the value interface lets screen readers read the number and its range through
  // currentValue and the functions below it.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override { return display()->value(); }
  // The number comes from the window; the display only shows it.
  void setCurrentValue(const QVariant&) override {}
  // The range follows the digit count, for example -9..99 on two digits.
  QVariant maximumValue() const override { return display()->maximumShown(); }
  QVariant minimumValue() const override { return display()->minimumShown(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  DigitalDisplay* display() const { return static_cast<DigitalDisplay*>(widget()); }
};

// Only DigitalDisplay gets this class; returning nullptr leaves every other class to the remaining
// factories.
QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(DigitalDisplay::staticMetaObject.className())) {
    return new AccessibleDigitalDisplay(static_cast<DigitalDisplay*>(object));
  }
  return nullptr;
}

}  // namespace

// Digits outside 2..3 are clamped, so shownText and the range helpers can count on two or three.
DigitalDisplay::DigitalDisplay(QWidget* parent, int digits)
    : QWidget(parent), digits_(std::clamp(digits, kMinDigits, kMaxDigits)) {
  // The static initializer runs once per process, on the first display built, so the factory is
  // installed only once however many displays exist.
  static const bool accessible = (QAccessible::installFactory(AccessibleFactory), true);
  Q_UNUSED(accessible);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DigitalDisplay::setDigits(int digits) {
  digits = std::clamp(digits, kMinDigits, kMaxDigits);
  if (digits == digits_) return;
  // The reading is taken before the change so that a screen reader hears of it only when the
  // digits read differently. For example, 150 going from three digits to two turns into "--".
  const QString before = shownText().trimmed();
  digits_ = digits;
  updateGeometry();
  update();
  if (shownText().trimmed() != before) Announce(this, QAccessible::NameChanged);
}

void DigitalDisplay::setValue(int value) {
  // Only a real change is announced: the windows tie a display and a scroll bar to each
  // other, and an echo of the same value must end the round trip there.
  if (value == value_) return;
  value_ = value;
  update();
  // The value and name events are built only while an assistive tool is listening; Change is
  // emitted either way.
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(this, value_);
    QAccessible::updateAccessibility(&changed);
    Announce(this, QAccessible::NameChanged);
  }
  emit Change();
}

void DigitalDisplay::setCaption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  Announce(this, QAccessible::NameChanged);
}

QString DigitalDisplay::caption() const {
  // An empty caption falls back to the widget's accessible name, which is what lets a name set on
  // the display act as its caption.
  return m_caption.isEmpty() ? accessibleName() : m_caption;
}

int DigitalDisplay::minimumShown() const {
  // A minus sign takes a digit of its own.
  return 1 - static_cast<int>(std::pow(10, digits_ - 1));
}

int DigitalDisplay::maximumShown() const {
  // Two digits give 99 and three give 999.
  return static_cast<int>(std::pow(10, digits_)) - 1;
}

QString DigitalDisplay::shownText() const {
  // Widening to qint64 lets INT_MIN be negated without overflow.
  const qint64 v = value_;
  QString text = v < 0 ? QLatin1Char('-') + QString::number(-v) : QString::number(v);
  // A reading that is too long puts a dash in every digit, so -10 on two digits shows "--";
  // otherwise blanks pad on the left, so 7 shows " 7". Every result has exactly digits_
  // characters, which paintEvent relies on when it indexes it.
  if (text.size() > digits_) return QString(digits_, QLatin1Char('-'));
  return text.rightJustified(digits_, QLatin1Char(' '));
}

QRectF DigitalDisplay::glassRect() const {
  // The metal rim grows with the display but never gets thinner than two pixels.
  const qreal rim = std::max<qreal>(2, height() * 0.07);
  return QRectF(rect()).adjusted(rim, rim, -rim, -rim);
}

DigitalDisplay::Geometry DigitalDisplay::geometry() const {
  const QRectF glass = glassRect();

  Geometry g;
  g.digitHeight = glass.height() * 0.8;
  g.digitWidth = g.digitHeight * 0.56;
  qreal gap = g.digitWidth * 0.42;
  const qreal lean = g.digitHeight * kSlant;
  const qreal roomy = glass.width() * 0.9;
  const qreal wanted = digits_ * g.digitWidth + (digits_ - 1) * gap + lean;
  // The scale keeps the lean fixed and shrinks only widths and gaps, so the group then fills roomy
  // exactly. With wanted 29.5, lean 2.4 and roomy 20, scale = 17.6 / 27.1, about 0.65.
  if (wanted > roomy) {
    // A narrow window keeps the digits' height and makes them slimmer.
    const qreal scale = (roomy - lean) / (wanted - lean);
    g.digitWidth *= scale;
    gap *= scale;
  }
  g.advance = g.digitWidth + gap;
  // Bar thickness follows the digit width after any slimming but never drops below 1.2 pixels.
  g.thickness = std::max<qreal>(1.2, g.digitWidth * 0.21);
  // The width is recomputed after scaling. Including the lean centres the whole slanted group in
  // the glass, not just its upright feet.
  const qreal groupWidth = digits_ * g.digitWidth + (digits_ - 1) * gap + lean;
  g.left = glass.center().x() - groupWidth / 2;
  g.top = glass.center().y() - g.digitHeight / 2;
  return g;
}

QRectF DigitalDisplay::digitRect(int index) const {
  const Geometry g = geometry();
  // The width adds the lean so that the rectangle also covers the top of the slanted digit.
  return QRectF(g.left + index * g.advance, g.top, g.digitWidth + g.digitHeight * kSlant,
                g.digitHeight);
}

QPolygonF DigitalDisplay::segmentPolygon(int index, int segment) const {
  // Geometry is recomputed from the current size on every call, so the polygons follow a resize
  // without any cache.
  const Geometry g = geometry();
  const qreal w = g.digitWidth;
  const qreal h = g.digitHeight;
  const qreal t = g.thickness;
  const qreal half = t / 2;
  // A hair of dark glass between neighbouring segments, as between real LED bars.
  const qreal gap = std::max<qreal>(0.35, t * 0.12);

  // In both lambdas, corners 0 and 3 are the two pointed ends of a bar; paintEvent draws its core
  // line between them.
  const auto across = [&](qreal y) {
    return QPolygonF({QPointF(half + gap, y), QPointF(t + gap, y - half),
                      QPointF(w - t - gap, y - half), QPointF(w - half - gap, y),
                      QPointF(w - t - gap, y + half), QPointF(t + gap, y + half)});
  };
  const auto down = [&](qreal x, qreal y0, qreal y1) {
    return QPolygonF({QPointF(x, y0 + gap), QPointF(x + half, y0 + half + gap),
                      QPointF(x + half, y1 - half - gap), QPointF(x, y1 - gap),
                      QPointF(x - half, y1 - half - gap), QPointF(x - half, y0 + half + gap)});
  };

  QPolygonF upright;
  switch (segment) {
    case 0:
      upright = across(half);
      break;
    case 1:
      upright = down(w - half, half, h / 2);
      break;
    case 2:
      upright = down(w - half, h / 2, h - half);
      break;
    case 3:
      upright = across(h - half);
      break;
    case 4:
      upright = down(half, h / 2, h - half);
      break;
    case 5:
      upright = down(half, half, h / 2);
      break;
    case 6:
      upright = across(h / 2);
      break;
    default:
      // A segment outside 0..6 yields an empty polygon.
      return {};
  }
  const qreal x0 = g.left + index * g.advance;
  // The shear pivots on the bottom: y = h stays put and the top moves right by h * kSlant, which
  // is 2.4 pixels for 20-pixel digits.
  for (QPointF& pt : upright) pt = QPointF(x0 + pt.x() + (h - pt.y()) * kSlant, g.top + pt.y());
  return upright;
}

QSize DigitalDisplay::sizeHint() const {
  // This gives 43 x 29 for two digits and 60 x 29 for three.
  return QSize(9 + 17 * digits_, 29);
}

QSize DigitalDisplay::minimumSizeHint() const {
  return QSize(4 + 8 * digits_, 14);
}

void DigitalDisplay::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  const QRectF bezel(rect());
  const qreal radius = std::min<qreal>(4, bezel.height() * 0.14);

  QLinearGradient metal(bezel.topLeft(), bezel.bottomLeft());
  metal.setColorAt(0, kBezelTop);
  metal.setColorAt(1, kBezelBottom);
  p.setPen(QPen(kBezelEdge, 1));
  p.setBrush(metal);
  // Insetting by half a pixel puts the one-pixel edge on whole pixels inside the widget.
  p.drawRoundedRect(bezel.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

  const QRectF glass = glassRect();
  QLinearGradient filter(glass.topLeft(), glass.bottomLeft());
  filter.setColorAt(0, kGlassTop);
  filter.setColorAt(1, kGlassBottom);
  p.setPen(QPen(QColor(0, 0, 0), 1));
  p.setBrush(filter);
  p.drawRoundedRect(glass.adjusted(-0.5, -0.5, 0.5, 0.5), radius * 0.6, radius * 0.6);

  const QString shown = shownText();
  QPainterPath lit;
  QPainterPath unlit;
  // All bars go into just two paths so that each colour is filled once. shown has digits_
  // characters, so at(i) stays in range.
  for (int i = 0; i < digits_; ++i) {
    const int on = SegmentsOf(shown.at(i));
    for (int s = 0; s < kSegments; ++s) {
      QPainterPath& into = (on >> s) & 1 ? lit : unlit;
      into.addPolygon(segmentPolygon(i, s));
      into.closeSubpath();
    }
  }
  const qreal thickness = geometry().thickness;

  p.setPen(Qt::NoPen);
  // When the display is disabled both colours darken, but lit bars stay brighter than unlit ones,
  // so the reading survives.
  p.fillPath(unlit, isEnabled() ? kUnlit : kUnlit.darker(130));
  if (isEnabled()) {
    // Light bleeding into the red filter around the lit bars.
    QColor glow = kLit;
    glow.setAlphaF(0.22f);
    // The glow is stroked before the fill, so the fill covers the inner half of the stroke and
    // only the halo shows outside each bar.
    p.strokePath(lit, QPen(glow, thickness * 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(lit, kLit);
    // A hot line down the middle of each bar where the LED chips sit.
    QColor core = kLitCore;
    core.setAlphaF(0.55f);
    p.save();
    // The clip keeps the core line inside the lit bars, and restore drops the clip again before
    // the sheen is painted.
    p.setClipPath(lit);
    QPainterPath inner;
    for (int i = 0; i < digits_; ++i) {
      const int on = SegmentsOf(shown.at(i));
      for (int s = 0; s < kSegments; ++s) {
        if ((on >> s) & 1) {
          const QPolygonF poly = segmentPolygon(i, s);
          // The long axis of every segment runs between its first and fourth corner.
          inner.moveTo(poly[0]);
          inner.lineTo(poly[3]);
        }
      }
    }
    p.strokePath(inner,
                 QPen(core, std::max<qreal>(0.6, thickness * 0.28), Qt::SolidLine, Qt::FlatCap));
    p.restore();
  } else {
    p.fillPath(lit, kLit.darker(260));
  }

  // A faint reflection across the upper half of the glass.
  QLinearGradient sheen(glass.topLeft(), QPointF(glass.left(), glass.center().y()));
  sheen.setColorAt(0, QColor(255, 255, 255, 22));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  // The pen is still NoPen from the segment drawing, so the sheen gets no outline.
  p.setBrush(sheen);
  p.drawRoundedRect(glass.adjusted(0.5, 0.5, -0.5, -glass.height() / 2), radius * 0.6,
                    radius * 0.6);
}

void DigitalDisplay::changeEvent(QEvent* event) {
  // The colours depend on isEnabled, so a change in enabled state has to repaint.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

}  // namespace vqx::ui
