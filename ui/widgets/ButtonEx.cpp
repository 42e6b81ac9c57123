#include "ui/widgets/ButtonEx.h"

#include <QAccessibleWidget>
#include <QConicalGradient>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "ui/widgets/Announce.h"

namespace vqx::ui {
namespace {

const QColor kPanel(0x25, 0x25, 0x25);
const QColor kEngraving(0x24, 0x24, 0x24);
const QColor kLampOff(0x2c, 0x09, 0x07);
const QColor kLampOn(0xff, 0x3c, 0x22);

// A pictogram in a square from -1 to 1, y pointing down: lines to engrave and areas to cut.
struct Pictogram {
  QPainterPath lines;
  QPainterPath areas;
};

QPainterPath Polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first) {
      path.moveTo(pt);
      first = false;
    } else {
      path.lineTo(pt);
    }
  }
  return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath path = Polyline(points);
  path.closeSubpath();
  return path;
}

// A shaft from `from` to `to` with an open head at `to`.
QPainterPath Arrow(QPointF from, QPointF to, qreal head) {
  QPainterPath path = Polyline({from, to});
  const QPointF d = to - from;
  const qreal len = std::hypot(d.x(), d.y());
  const QPointF u = d / len;
  const QPointF n(-u.y(), u.x());
  path.addPath(Polyline({to - u * head + n * head, to, to - u * head - n * head}));
  return path;
}

// A solid arrow: a broad shaft and a wide head, pointing right or left.
QPainterPath BlockArrow(qreal tail, qreal tip) {
  const qreal dir = tip > tail ? 1 : -1;
  const qreal neck = tip - dir * 0.55;
  return Polygon({{tail, -0.2},
                  {neck, -0.2},
                  {neck, -0.58},
                  {tip, 0},
                  {neck, 0.58},
                  {neck, 0.2},
                  {tail, 0.2}});
}

QPainterPath Folder(const QRectF& r) {
  const qreal tab = r.height() * 0.22;
  return Polygon({r.bottomLeft(),
                  {r.left(), r.top()},
                  {r.left() + r.width() * 0.38, r.top()},
                  {r.left() + r.width() * 0.48, r.top() + tab},
                  {r.right(), r.top() + tab},
                  r.bottomRight()});
}

Pictogram PictogramFor(ButtonEx::Picture picture) {
  using P = ButtonEx::Picture;
  Pictogram g;
  switch (picture) {
    case P::None:
      break;
    case P::Standby: {
      // The power sign: a ring broken at the top with a bar through the gap.
      QPainterPath ring;
      const QRectF round(-0.82, -0.72, 1.64, 1.64);
      ring.arcMoveTo(round, 90 + 32);
      ring.arcTo(round, 90 + 32, 360 - 64);
      g.lines.addPath(ring);
      g.lines.addPath(Polyline({{0, -0.98}, {0, -0.12}}));
      break;
    }
    case P::Exit:
      // A door frame left open, with the way out.
      g.lines.addPath(Polyline(
          {{0.2, -0.42}, {0.2, -0.9}, {-0.8, -0.9}, {-0.8, 0.9}, {0.2, 0.9}, {0.2, 0.42}}));
      g.lines.addPath(Arrow({-0.3, 0}, {0.95, 0}, 0.36));
      break;
    case P::Store:
      // Into the preamp's memory: an arrow dropping into a tray.
      g.lines.addPath(Polyline({{-0.88, 0.25}, {-0.88, 0.88}, {0.88, 0.88}, {0.88, 0.25}}));
      g.lines.addPath(Arrow({0, -0.95}, {0, 0.42}, 0.4));
      break;
    case P::Save:
      // A diskette: the case with its clipped corner, the shutter and the label.
      g.lines.addPath(
          Polygon({{-0.86, -0.86}, {0.56, -0.86}, {0.86, -0.56}, {0.86, 0.86}, {-0.86, 0.86}}));
      g.areas.addRect(QRectF(-0.46, -0.86, 0.84, 0.52));
      g.lines.addPath(Polyline({{-0.5, 0.86}, {-0.5, 0.16}, {0.5, 0.16}, {0.5, 0.86}}));
      break;
    case P::Load:
      // An open folder.
      g.lines.addPath(Polyline({{-0.62, -0.05}, {-0.62, -0.3}, {0.72, -0.3}, {0.72, -0.05}}));
      g.lines.addPath(
          Polyline({{-0.92, 0.8}, {-0.92, -0.75}, {-0.42, -0.75}, {-0.3, -0.58}, {-0.05, -0.58}}));
      g.lines.addPath(Polygon({{-0.92, 0.8}, {-0.62, 0.05}, {0.98, 0.05}, {0.7, 0.8}}));
      break;
    case P::Import:
      // Into the program: an arrow entering a bracket that opens towards it.
      g.lines.addPath(Polyline({{0.3, -0.85}, {0.88, -0.85}, {0.88, 0.85}, {0.3, 0.85}}));
      g.lines.addPath(Arrow({-0.98, 0}, {0.52, 0}, 0.4));
      break;
    case P::Export:
      g.lines.addPath(Polyline({{-0.3, -0.85}, {-0.88, -0.85}, {-0.88, 0.85}, {-0.3, 0.85}}));
      g.lines.addPath(Arrow({-0.52, 0}, {0.98, 0}, 0.4));
      break;
    case P::Up:
      // One place up the list: an arrow over a short bar.
      g.lines.addPath(Arrow({0, 0.62}, {0, -0.95}, 0.42));
      g.lines.addPath(Polyline({{-0.7, 0.88}, {0.7, 0.88}}));
      break;
    case P::Down:
      g.lines.addPath(Arrow({0, -0.62}, {0, 0.95}, 0.42));
      g.lines.addPath(Polyline({{-0.7, -0.88}, {0.7, -0.88}}));
      break;
    case P::Midi: {
      // The five-pin DIN socket seen from the front, key notch at the bottom.
      g.lines.addEllipse(QPointF(0, 0), 0.9, 0.9);
      for (int i = 0; i < 5; ++i) {
        const qreal a = std::numbers::pi * (i / 4.0);
        g.areas.addEllipse(QPointF(0.56 * std::cos(a), -0.56 * std::sin(a) + 0.12), 0.13, 0.13);
      }
      g.areas.addRect(QRectF(-0.14, 0.56, 0.28, 0.3));
      break;
    }
    case P::Sort:
      for (int i = 0; i < 3; ++i) {
        g.areas.addRect(QRectF(-0.95, -0.72 + i * 0.6, 0.55 + i * 0.45, 0.3));
      }
      g.lines.addPath(Arrow({0.72, -0.9}, {0.72, 0.82}, 0.3));
      break;
    case P::Board: {
      // A stretch of keyboard: five white keys, three black.
      g.lines.addRect(QRectF(-0.95, -0.68, 1.9, 1.36));
      const qreal key = 1.9 / 5;
      for (int i = 1; i < 5; ++i) {
        g.lines.addPath(Polyline({{-0.95 + i * key, 0.1}, {-0.95 + i * key, 0.68}}));
      }
      for (int i : {1, 2, 4}) {
        g.areas.addRect(QRectF(-0.95 + i * key - 0.13, -0.68, 0.26, 0.8));
      }
      break;
    }
    case P::RealTime:
      // A bolt: edits reach the preamp the moment they are made.
      g.areas.addPath(Polygon(
          {{0.32, -1.0}, {-0.6, 0.14}, {-0.04, 0.14}, {-0.34, 1.0}, {0.62, -0.18}, {0.06, -0.18}}));
      break;
    case P::About:
      g.areas.addEllipse(QPointF(0.02, -0.68), 0.19, 0.19);
      g.lines.addPath(Polyline({{-0.3, -0.22}, {0.06, -0.22}, {0.06, 0.82}}));
      g.lines.addPath(Polyline({{-0.34, 0.82}, {0.46, 0.82}}));
      break;
    case P::Options: {
      // A gear with eight teeth round a hole.
      QPainterPath gear;
      constexpr int kTeeth = 8;
      for (int i = 0; i < kTeeth * 4; ++i) {
        const qreal a = 2 * std::numbers::pi * (i - 0.5) / (kTeeth * 4);
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? 0.98 : 0.7;
        const QPointF pt(r * std::cos(a), r * std::sin(a));
        if (i == 0) {
          gear.moveTo(pt);
        } else {
          gear.lineTo(pt);
        }
      }
      gear.closeSubpath();
      gear.addEllipse(QPointF(0, 0), 0.3, 0.3);
      gear.setFillRule(Qt::OddEvenFill);
      g.areas.addPath(gear);
      break;
    }
    case P::Path:
      // A folder and the folder below it: where the files are kept.
      g.lines.addPath(Folder(QRectF(-0.95, -0.92, 0.95, 0.66)));
      g.lines.addPath(Polyline({{-0.62, -0.26}, {-0.62, 0.55}, {-0.06, 0.55}}));
      g.lines.addPath(Folder(QRectF(0.02, 0.22, 0.95, 0.66)));
      break;
    case P::Proceed:
    case P::Ok:
      g.lines.addPath(Polyline({{-0.8, 0.04}, {-0.26, 0.6}, {0.84, -0.62}}));
      break;
    case P::Cancel:
    case P::Close:
      g.lines.addPath(Polyline({{-0.66, -0.66}, {0.66, 0.66}}));
      g.lines.addPath(Polyline({{0.66, -0.66}, {-0.66, 0.66}}));
      break;
    case P::Send:
      // Out of the MIDI socket and away to the preamp.
      g.lines.addEllipse(QPointF(-0.56, 0), 0.4, 0.4);
      g.areas.addEllipse(QPointF(-0.56, 0), 0.12, 0.12);
      g.areas.addPath(BlockArrow(-0.02, 1.0));
      break;
    case P::Undo:
    case P::Redo: {
      // A hook back over the top, its head at the left (undo) or the right (redo).
      const qreal m = picture == P::Undo ? 1 : -1;
      QPainterPath hook;
      hook.moveTo(0.72 * m, 0.66);
      hook.cubicTo(0.72 * m, -0.5, -0.12 * m, -0.52, -0.58 * m, -0.12);
      g.lines.addPath(hook);
      g.lines.addPath(Polyline({{-0.3 * m, -0.58}, {-0.62 * m, -0.1}, {-0.1 * m, 0.06}}));
      break;
    }
    case P::Recent: {
      // A clock face: what was worked on lately.
      g.lines.addEllipse(QPointF(0, 0), 0.9, 0.9);
      g.lines.addPath(Polyline({{0, -0.58}, {0, 0}, {0.44, 0.26}}));
      break;
    }
    case P::Compare:
      // Two sheets side by side, one line on them differing.
      g.lines.addRect(QRectF(-0.95, -0.82, 0.8, 1.64));
      g.lines.addRect(QRectF(0.15, -0.82, 0.8, 1.64));
      g.lines.addPath(Polyline({{-0.78, -0.4}, {-0.32, -0.4}}));
      g.lines.addPath(Polyline({{0.32, -0.4}, {0.78, -0.4}}));
      g.areas.addRect(QRectF(-0.8, 0.05, 0.5, 0.3));
      g.areas.addRect(QRectF(0.3, 0.05, 0.5, 0.3));
      break;
    case P::Find:
      // A magnifying glass.
      g.lines.addEllipse(QPointF(-0.22, -0.22), 0.56, 0.56);
      g.lines.addPath(Polyline({{0.2, 0.2}, {0.88, 0.88}}));
      break;
    case P::Monitor:
      // A screen with a message going by on it.
      g.lines.addRect(QRectF(-0.95, -0.72, 1.9, 1.44));
      g.lines.addPath(Polyline({{-0.75, 0.2},
                                {-0.4, 0.2},
                                {-0.4, -0.4},
                                {-0.05, -0.4},
                                {-0.05, 0.2},
                                {0.3, 0.2},
                                {0.3, -0.4},
                                {0.75, -0.4}}));
      break;
    case P::Receive:
      // From the preamp, into the MIDI socket.
      g.lines.addEllipse(QPointF(-0.56, 0), 0.4, 0.4);
      g.areas.addEllipse(QPointF(-0.56, 0), 0.12, 0.12);
      g.areas.addPath(BlockArrow(1.0, 0.02));
      break;
  }
  return g;
}

// What a screen reader finds: a push button (a check box when it latches) named by its caption,
// with the press action.
class AccessibleButtonEx : public QAccessibleWidget {
 public:
  explicit AccessibleButtonEx(ButtonEx* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::Role role() const override {
    return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.pressed = button()->isDown();
    if (button()->isCheckable()) {
      s.checkable = true;
      s.checked = button()->isChecked();
    }
    return s;
  }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    if (!button()->accessibleName().isEmpty()) return button()->accessibleName();
    if (!button()->caption().isEmpty()) return button()->caption();
    return ButtonEx::pictureName(button()->picture());
  }

  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action != pressAction()) {
      QAccessibleWidget::doAction(action);
      return;
    }
    // Later, not inside the screen reader's call: the click may open a modal dialog, and the
    // reader waits for its answer.
    if (button()->isEnabled()) {
      QMetaObject::invokeMethod(button(), &QAbstractButton::click, Qt::QueuedConnection);
    }
  }

 private:
  ButtonEx* button() const { return static_cast<ButtonEx*>(widget()); }
};

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(ButtonEx::staticMetaObject.className())) {
    return new AccessibleButtonEx(static_cast<ButtonEx*>(object));
  }
  return nullptr;
}

}  // namespace

ButtonEx::ButtonEx(QWidget* parent, Picture picture)
    : QAbstractButton(parent), picture_(picture), background_(kPanel) {
  static const bool accessible = (QAccessible::installFactory(AccessibleFactory), true);
  Q_UNUSED(accessible);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A click takes the focus too: the patch name box keeps what was typed when it loses the
  // focus, so a click on Store must end the edit before Store reads the name.
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, &ButtonEx::Click);
}

void ButtonEx::setPicture(Picture p) {
  if (p == picture_) return;
  picture_ = p;
  update();
  Announce(this, QAccessible::NameChanged);
}

void ButtonEx::setCaption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  Announce(this, QAccessible::NameChanged);
}

QString ButtonEx::pictureName(Picture p) {
  switch (p) {
    case Picture::None:
      return QString();
    case Picture::Store:
      return QStringLiteral("Store");
    case Picture::Standby:
      return QStringLiteral("Standby");
    case Picture::Exit:
      return QStringLiteral("Exit");
    case Picture::Close:
      return QStringLiteral("Close");
    case Picture::Proceed:
      return QStringLiteral("Proceed");
    case Picture::Cancel:
      return QStringLiteral("Cancel");
    case Picture::Load:
      return QStringLiteral("Load");
    case Picture::Save:
      return QStringLiteral("Save");
    case Picture::Import:
      return QStringLiteral("Import");
    case Picture::Export:
      return QStringLiteral("Export");
    case Picture::Midi:
      return QStringLiteral("MIDI");
    case Picture::Sort:
      return QStringLiteral("Sort");
    case Picture::Board:
      return QStringLiteral("Board");
    case Picture::RealTime:
      return QStringLiteral("Real time");
    case Picture::About:
      return QStringLiteral("About");
    case Picture::Options:
      return QStringLiteral("Options");
    case Picture::Path:
      return QStringLiteral("Path");
    case Picture::Send:
      return QStringLiteral("Send");
    case Picture::Receive:
      return QStringLiteral("Receive");
    case Picture::Ok:
      return QStringLiteral("OK");
    case Picture::Up:
      return QStringLiteral("Up");
    case Picture::Down:
      return QStringLiteral("Down");
    case Picture::Undo:
      return QStringLiteral("Undo");
    case Picture::Redo:
      return QStringLiteral("Redo");
    case Picture::Recent:
      return QStringLiteral("Recent");
    case Picture::Compare:
      return QStringLiteral("Compare");
    case Picture::Find:
      return QStringLiteral("Find");
    case Picture::Monitor:
      return QStringLiteral("Monitor");
  }
  return QString();
}

void ButtonEx::setToggle(bool on) {
  setCheckable(on);
  update();
}

int ButtonEx::value() const {
  if (isCheckable()) return isChecked() ? 1 : 0;
  return value_;
}

void ButtonEx::setValue(int v) {
  if (isCheckable()) {
    setChecked(v != 0);
    return;
  }
  if (v == value_) return;
  value_ = v;
  update();
}

bool ButtonEx::isLit() const {
  return isCheckable() ? isChecked() : value_ != 0;
}

void ButtonEx::setBackgroundColor(const QColor& c) {
  if (!c.isValid() || c == background_) return;
  background_ = c;
  update();
}

QSize ButtonEx::sizeHint() const {
  return QSize(38, 43);
}

QSize ButtonEx::minimumSizeHint() const {
  return QSize(20, 20);
}

bool ButtonEx::hitButton(const QPoint& pos) const {
  // The round cap and its washer; the panel corners around it do not press the button.
  const QPointF c = QRectF(rect()).center();
  const qreal r = std::min(width(), height()) / 2.0;
  return std::hypot(pos.x() + 0.5 - c.x(), pos.y() + 0.5 - c.y()) <= r;
}

void ButtonEx::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), background_);

  const QPointF c = QRectF(rect()).center();
  const qreal washer = std::min(width(), height()) / 2.0 - 1.5;
  if (washer <= 2) return;
  const qreal lampOuter = washer * 0.88;
  const qreal lampInner = washer * 0.76;
  const qreal cap = washer * 0.72;
  const bool down = isDown() || (isCheckable() && isChecked());
  const bool pressed = isDown();

  // The hole in the panel the button sits in.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 110));
  p.drawEllipse(c + QPointF(0, 0.8), washer + 1.2, washer + 1.2);

  // The chrome washer: brushed metal catches the light in bands round the circle.
  QConicalGradient chrome(c, 60);
  chrome.setColorAt(0.0, QColor(0xf4, 0xf4, 0xf4));
  chrome.setColorAt(0.13, QColor(0x9a, 0x9a, 0x9a));
  chrome.setColorAt(0.3, QColor(0xd8, 0xd8, 0xd8));
  chrome.setColorAt(0.5, QColor(0x6e, 0x6e, 0x6e));
  chrome.setColorAt(0.68, QColor(0xc4, 0xc4, 0xc4));
  chrome.setColorAt(0.85, QColor(0x84, 0x84, 0x84));
  chrome.setColorAt(1.0, QColor(0xf4, 0xf4, 0xf4));
  p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1));
  p.setBrush(chrome);
  p.drawEllipse(c, washer, washer);

  // The lamp ring between washer and cap.
  QPainterPath ring;
  ring.addEllipse(c, lampOuter, lampOuter);
  ring.addEllipse(c, lampInner, lampInner);
  ring.setFillRule(Qt::OddEvenFill);
  const bool lit = isLit() && isEnabled();
  if (lit) {
    QRadialGradient glow(c, washer);
    const qreal in = lampInner / washer;
    const qreal out = lampOuter / washer;
    glow.setColorAt(in - 0.1, QColor(0xff, 0x20, 0x10, 0));
    glow.setColorAt((in + out) / 2, QColor(0xff, 0x20, 0x10, 170));
    glow.setColorAt(1.0, QColor(0xff, 0x20, 0x10, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, washer, washer);
    QRadialGradient lamp(c, lampOuter);
    lamp.setColorAt(lampInner / lampOuter, QColor(0xb0, 0x10, 0x06));
    lamp.setColorAt((1 + lampInner / lampOuter) / 2, kLampOn);
    lamp.setColorAt(1.0, QColor(0xb0, 0x10, 0x06));
    p.setBrush(lamp);
  } else {
    QRadialGradient lamp(c, lampOuter);
    lamp.setColorAt(lampInner / lampOuter, kLampOff.darker(160));
    lamp.setColorAt((1 + lampInner / lampOuter) / 2, kLampOff.lighter(140));
    lamp.setColorAt(1.0, kLampOff.darker(160));
    p.setBrush(lamp);
  }
  p.setPen(QPen(QColor(0x08, 0x08, 0x08), 0.8));
  p.drawPath(ring);

  // The cap. Light falls from the upper left; pushed in, the cap's dish faces the other way.
  const QPointF shift = pressed ? QPointF(0.4, 0.6) : QPointF(0, 0);
  const QPointF capCentre = c + shift;
  QLinearGradient face(capCentre - QPointF(cap, cap), capCentre + QPointF(cap, cap));
  if (down) {
    face.setColorAt(0, QColor(0x7c, 0x7c, 0x7c));
    face.setColorAt(0.55, QColor(0xb4, 0xb4, 0xb4));
    face.setColorAt(1, QColor(0xe2, 0xe2, 0xe2));
  } else {
    face.setColorAt(0, QColor(0xfc, 0xfc, 0xfc));
    face.setColorAt(0.5, QColor(0xc8, 0xc8, 0xc8));
    face.setColorAt(1, QColor(0x86, 0x86, 0x86));
  }
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 0.9));
  p.setBrush(face);
  p.drawEllipse(capCentre, cap, cap);
  if (!down) {
    // The polished dome's highlight.
    QRadialGradient shine(capCentre + QPointF(-cap * 0.25, -cap * 0.45), cap * 0.7);
    shine.setColorAt(0, QColor(255, 255, 255, 150));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(capCentre, cap - 0.8, cap - 0.8);
  }
  if (underMouse() && isEnabled() && !pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(capCentre, cap, cap);
  }

  p.save();
  p.translate(capCentre);
  p.scale(cap * 0.6, cap * 0.6);
  drawPicture(p);
  p.restore();

  if (!isEnabled()) {
    // Out of use: the whole button sinks back into the panel.
    QColor veil = background_;
    veil.setAlpha(130);
    p.setPen(Qt::NoPen);
    p.setBrush(veil);
    p.drawEllipse(c, washer + 0.5, washer + 0.5);
  }

  if (m_focusMark.shown(*this)) {
    // Round the washer, in the hole's shadow, where the panel is dark whatever the lamp shows.
    QPainterPath ring;
    ring.addEllipse(c, washer + 0.6, washer + 0.6);
    FocusMark::draw(p, ring);
  }
}

void ButtonEx::keyPressEvent(QKeyEvent* event) {
  m_focusMark.keyPressed();
  update();
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // Enter presses at once, as a click does; held down, it presses only once.
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void ButtonEx::focusInEvent(QFocusEvent* event) {
  m_focusMark.focusIn(event);
  QAbstractButton::focusInEvent(event);
}

void ButtonEx::drawPicture(QPainter& p) const {
  const Pictogram g = PictogramFor(picture_);
  if (g.lines.isEmpty() && g.areas.isEmpty()) return;
  const qreal unit = 1.0 / p.transform().m11();
  const qreal width = 0.24;
  // An engraved line is a dark groove with a lit lower lip, so draw the lip first, a pixel
  // further down.
  for (const auto& [offset, colour] :
       {std::pair{QPointF(0, unit * 0.9), QColor(255, 255, 255, 150)},
        std::pair{QPointF(0, 0), kEngraving}}) {
    p.save();
    p.translate(offset);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(g.lines);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(g.areas);
    p.restore();
  }
}

}  // namespace vqx::ui
