/*
 * Paints two LEDs, each followed by its word, side by side. The constructor gives each LED a child
 * widget whose geometry is its area, and paintLed reads that geometry back. pulse lights an LED
 * and starts its single-shot timer. expire then either restarts the timer for another flash, if a
 * message came meanwhile, or turns the LED dark. Only a change between dark and lit asks for a
 * repaint.
 */
#include "ui/widgets/ActivityLamp.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRadialGradient>

namespace vqx::ui {

namespace {

constexpr int kLed = 10;
constexpr int kGap = 4;
constexpr int kHeight = 16;
constexpr int kBetween = 7;

// The constructor, sizeHint and paintEvent all use this bold 7-point font, so the widths that are
// measured match the text that is painted.
QFont labelFont(const QFont& base) {
  QFont f = base;
  f.setBold(true);
  f.setPointSizeF(7);
  return f;
}

// Each LED with its word after it.
int partWidth(const QFontMetrics& metrics, const QString& label) {
  return kLed + kGap + metrics.horizontalAdvance(label);
}

const QString& inLabel() {
  static const QString text = QStringLiteral("IN");
  return text;
}

const QString& outLabel() {
  static const QString text = QStringLiteral("OUT");
  return text;
}

}  // namespace

ActivityLamp::ActivityLamp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("lampActivity"));
  setAccessibleName(QStringLiteral("MIDI activity"));
  // The lamp sits on a strip that drags its window; presses go through to it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  const QFontMetrics metrics(labelFont(font()));
  const int inWidth = partWidth(metrics, inLabel());
  // OUT starts after IN's width plus kBetween. A part is kLed + kGap + the word's advance, so an
  // IN word 16 pixels wide gives IN a width of 30 and puts OUT at x = 37.
  const struct {
    Led* led;
    const char* name;
    const char* spoken;
    const char* description;
    QRect area;
  } parts[] = {
      {&m_in, "lampIn", "MIDI In", "Lights while MIDI messages arrive",
       QRect(0, 0, inWidth, kHeight)},
      {&m_out, "lampOut", "MIDI Out", "Lights while MIDI messages are sent",
       QRect(inWidth + kBetween, 0, partWidth(metrics, outLabel()), kHeight)},
  };
  for (const auto& p : parts) {
    Led& led = *p.led;
    led.place = new QWidget(this);
    led.place->setObjectName(QString::fromLatin1(p.name));
    led.place->setAccessibleName(QString::fromLatin1(p.spoken));
    led.place->setAccessibleDescription(QString::fromLatin1(p.description));
    led.place->setAttribute(Qt::WA_TransparentForMouseEvents);
    led.place->setGeometry(p.area);
    led.timer.setSingleShot(true);
    led.timer.setInterval(kFlashMs);
    // `led` is m_in or m_out, members of this widget, so it lives as long as the timer that calls
    // back into it.
    connect(&led.timer, &QTimer::timeout, this, [this, &led] { expire(led); });
  }
  // Sized at once, so the lamp has its full width even when no layout places it.
  resize(sizeHint());
}

QSize ActivityLamp::sizeHint() const {
  const QFontMetrics metrics(labelFont(font()));
  return {partWidth(metrics, inLabel()) + kBetween + partWidth(metrics, outLabel()), kHeight};
}

void ActivityLamp::pulse(Led& led) {
  // While lit, a message only asks for one more flash: a flood costs a flag, not a repaint.
  if (led.lit) {
    led.again = true;
    return;
  }
  led.lit = true;
  led.timer.start();
  // The whole pair: a lit LED's glow reaches past its own part.
  update();
}

void ActivityLamp::expire(Led& led) {
  // A steady stream keeps the LED lit. After the last message, the flash it fell into restarts
  // once and then expires, so the LED goes dark 100 to 200 ms later.
  if (led.again) {
    led.again = false;
    led.timer.start();
    return;
  }
  led.lit = false;
  update();
}

void ActivityLamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(labelFont(font()));
  paintLed(painter, m_in, inLabel());
  paintLed(painter, m_out, outLabel());
}

void ActivityLamp::paintLed(QPainter& painter, const Led& led, const QString& label) {
  // Only the left edge and width come from the child; the vertical placement comes from kHeight.
  const QRect area = led.place->geometry();
  // With kHeight 16 and kLed 10, the bezel's top is 3.5 and its size is 9, so its centre sits at y
  // = 8 and the lens radius is 9/2 − 1.4 = 3.1.
  const QRectF bezel(area.left() + 0.5, (kHeight - kLed) / 2.0 + 0.5, kLed - 1, kLed - 1);
  const QPointF c = bezel.center();
  if (led.lit) {
    // The glow spills a little past the lens, as a lit LED's does on a dark panel.
    QRadialGradient halo(c, kLed * 0.9);
    halo.setColorAt(0.5, QColor(255, 40, 20, 70));
    halo.setColorAt(1, QColor(255, 40, 20, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(c, kLed * 0.9, kLed * 0.9);
  }
  QLinearGradient chrome(bezel.topLeft(), bezel.bottomLeft());
  chrome.setColorAt(0, QColor(0xd0, 0xd0, 0xd0));
  chrome.setColorAt(0.5, QColor(0x60, 0x60, 0x60));
  chrome.setColorAt(1, QColor(0x20, 0x20, 0x20));
  painter.setPen(QPen(QColor(0, 0, 0, 160), 0.6));
  painter.setBrush(chrome);
  painter.drawEllipse(bezel);
  const qreal lens = bezel.width() / 2 - 1.4;
  QRadialGradient glass(c, lens);
  if (led.lit) {
    glass.setColorAt(0, QColor(255, 210, 180));
    glass.setColorAt(0.4, QColor(255, 40, 20));
    glass.setColorAt(1, QColor(150, 0, 0));
  } else {
    glass.setColorAt(0, QColor(110, 20, 18));
    glass.setColorAt(1, QColor(45, 6, 6));
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(glass);
  painter.drawEllipse(c, lens, lens);
  painter.setPen(led.lit ? QColor(0xff, 0xc0, 0x80) : QColor(Qt::white));
  // The word's box starts past the LED and the gap, and fills the rest of the part.
  painter.drawText(QRect(area.left() + kLed + kGap, 0, area.width() - kLed - kGap, kHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
}

}  // namespace vqx::ui
