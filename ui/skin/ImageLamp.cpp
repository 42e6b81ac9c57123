/*
 * A widget that paints a pixmap centred and turns left clicks, left double clicks and unmodified
 * Space, Return or Enter into its Click and DblClick signals. Whether it is lit is read from the
 * pixmap itself by comparing it with the cached lit lamp picture, and setPicture announces changes
 * of that to assistive tools. Screen readers reach it through an accessible interface that a
 * factory, installed by the first lamp built, hands out for this class.
 */
#include "ui/skin/ImageLamp.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/skin/Artwork.h"
#include "ui/widgets/Announce.h"

namespace vqx::ui {

namespace {

// What a screen reader finds: a check box, checked while lit. A lamp that takes clicks offers
// the press action; one that only shows a state (it lets the mouse through) does not.
class AccessibleImageLamp : public QAccessibleWidget {
 public:
  explicit AccessibleImageLamp(ImageLamp* lamp) : QAccessibleWidget(lamp, QAccessible::CheckBox) {}

  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? lamp()->caption() : QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = lamp()->isLit();
    s.readOnly = !pressable();
    return s;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (pressable()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& action) override {
    if (action != pressAction()) {
      QAccessibleWidget::doAction(action);
      return;
    }
    // Later, not inside the screen reader's call, which waits for its answer.
    if (pressable() && lamp()->isEnabled()) {
      // Queued, so Click is emitted from the event loop after this returns. A disabled or
      // mouse-transparent lamp ignores the request.
      QMetaObject::invokeMethod(lamp(), &ImageLamp::Click, Qt::QueuedConnection);
    }
  }

 private:
  ImageLamp* lamp() const { return static_cast<ImageLamp*>(widget()); }
  bool pressable() const { return !lamp()->testAttribute(Qt::WA_TransparentForMouseEvents); }
};

// Matches the exact class name, so every other class, including subclasses with their own
// meta-object, gets nullptr and falls back to other factories.
QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(ImageLamp::staticMetaObject.className())) {
    return new AccessibleImageLamp(static_cast<ImageLamp*>(object));
  }
  return nullptr;
}

}  // namespace

ImageLamp::ImageLamp(QWidget* parent) : QWidget(parent) {
  // The comma expression installs the factory once, at the first lamp built, however many lamps
  // follow.
  static const bool accessible = (QAccessible::installFactory(AccessibleFactory), true);
  Q_UNUSED(accessible);
  setCursor(Qt::PointingHandCursor);
}

void ImageLamp::setPicture(const QPixmap& picture) {
  // The lit state is read before and after the change. An event goes out only when it flipped and
  // a screen reader is listening.
  const bool wasLit = isLit();
  m_picture = picture;
  update();
  if (isLit() != wasLit && QAccessible::isActive()) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

bool ImageLamp::isLit() const {
  // Compares identity, not appearance: only a pixmap sharing the cached lit picture's data counts,
  // so a separately drawn look-alike reads as unlit.
  return m_picture.cacheKey() == art::Lamp(true).cacheKey();
}

void ImageLamp::setCaption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  Announce(this, QAccessible::NameChanged);
}

QString ImageLamp::caption() const {
  return m_caption.isEmpty() ? accessibleName() : m_caption;
}

void ImageLamp::paintEvent(QPaintEvent*) {
  if (m_picture.isNull()) return;
  QPainter painter(this);
  // The lamps are drawn once, for the sharpest screen; anywhere else the picture is scaled,
  // and scaled smoothly it keeps its round edge.
  const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : this;
  if (!qFuzzyCompare(target->devicePixelRatio(), m_picture.devicePixelRatio())) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
  }
  const QSizeF size = m_picture.deviceIndependentSize();
  const QPointF centre = QRectF(rect()).center();
  painter.drawPixmap(centre - QPointF(size.width() / 2, size.height() / 2), m_picture);
  if (m_focusMark.shown(*this)) {
    // The ring radius is half the smaller side less 0.8, which keeps the ring within the widget.
    const qreal radius = std::min(width(), height()) / 2.0 - 0.8;
    QPainterPath ring;
    ring.addEllipse(centre, radius, radius);
    FocusMark::draw(painter, ring);
  }
}

void ImageLamp::mousePressEvent(QMouseEvent* event) {
  // Other buttons are ignored, so the press goes on to the parent.
  if (event->button() == Qt::LeftButton) {
    emit Click();
    event->accept();
  } else {
    event->ignore();
  }
}

void ImageLamp::mouseDoubleClickEvent(QMouseEvent* event) {
  // Accepted for every button, so no double click reaches the parent.
  if (event->button() == Qt::LeftButton) emit DblClick();
  event->accept();
}

void ImageLamp::keyPressEvent(QKeyEvent* event) {
  m_focusMark.keyPressed();
  update();
  const int key = event->key();
  const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
  // These keys held with Control, Alt or Meta are left to the base class; Shift is not checked.
  if (!press || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Auto-repeat is accepted but does not click, so holding Space gives one click.
  if (!event->isAutoRepeat()) emit Click();
  event->accept();
}

void ImageLamp::focusInEvent(QFocusEvent* event) {
  m_focusMark.focusIn(event);
  QWidget::focusInEvent(event);
}

}  // namespace vqx::ui
