#include "ui/widgets/LiquidDisplay.h"

#include <QAccessibleWidget>
#include <QCache>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/widgets/Announce.h"
#include "ui/widgets/Glyphs5x7.h"

namespace vqx::ui {
namespace {

// A cell is the character with its row for tails, plus one dark column and one dark row
// before the next cell.
constexpr int kCellWidth = kGlyphColumns + 1;
constexpr int kCellHeight = kGlyphRowsWithTail + 1;
constexpr int kBorder = 1;  // logical pixels of recessed rim around the glass

const QColor kGlass(0x0d, 0x0b, 0x09);
const QColor kGlassTop(0x16, 0x13, 0x10);
const QColor kRimDark(0x00, 0x00, 0x00);
const QColor kRimLight(0x4a, 0x4a, 0x4a);

// Below this pitch (device pixels) the dots cannot keep whole pixels: each becomes a square
// filling its whole pitch, so the strokes of a letter join up and stay readable.
constexpr qreal kSmallPitch = 2.0;
// Up to this pitch the dots are snapped to whole device pixels so every dot comes out the
// same size; above it, fractional positions are invisible and the pitch may fill the glass.
constexpr qreal kSnapPitch = 6.0;
// From this pitch on (device pixels) the dark column and row between two characters are wide
// enough that no pixel holds dots of both: each character can then be filled on its own.
constexpr qreal kSeparatePitch = 1.25;

bool isWhole(qreal v) {
  return v == std::floor(v);
}

QColor Mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object);

}  // namespace

// What a screen reader finds: a read-only text named by the caption and the rows, which it can
// also read character by character and line by line. A display that takes the focus offers the
// press action.
class AccessibleLiquidDisplay : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleLiquidDisplay(LiquidDisplay* display)
      : QAccessibleWidget(display, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name && t != QAccessible::Value) return QAccessibleWidget::text(t);
    // One line for the name: rows run on as a sentence, the list's padding goes.
    QStringList shown;
    for (int r = 1; r <= display()->rows(); ++r) {
      const QString row = display()->rowText(r).simplified();
      if (!row.isEmpty()) shown.append(row);
    }
    const QString caption = display()->caption();
    if (t == QAccessible::Name && !caption.isEmpty()) shown.prepend(caption);
    return shown.join(QLatin1Char(' '));
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = display()->rows() > 1;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (display()->focusPolicy() & Qt::TabFocus) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& action) override {
    if (action != pressAction()) {
      QAccessibleWidget::doAction(action);
      return;
    }
    // Later, not inside the screen reader's call, which waits for its answer.
    if (display()->isEnabled() && (display()->focusPolicy() & Qt::TabFocus)) {
      QMetaObject::invokeMethod(display(), &LiquidDisplay::activate, Qt::QueuedConnection);
    }
  }

  // The text: the rows one after another, a line break between them. Nothing is selected and
  // there is no cursor to move.
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    return display()->allText().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(display()->allText().size()); }
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }
  void scrollToSubstring(int, int) override {}

  // The cell of the character at `offset`, on the screen; nothing for a line break or for a
  // character past the last column.
  QRect characterRect(int offset) const override {
    const QString all = display()->allText();
    if (offset < 0 || offset >= all.size() || all.at(offset) == QLatin1Char('\n')) return {};
    const int row = static_cast<int>(all.left(offset).count(QLatin1Char('\n')));
    const int column = offset - static_cast<int>(all.lastIndexOf(QLatin1Char('\n'), offset) + 1);
    if (column >= display()->columns()) return {};
    const qreal pitch = display()->dotPitch();
    const QPointF topLeft = display()->matrixRect().topLeft() +
                            QPointF(column * kCellWidth * pitch, row * kCellHeight * pitch);
    const QRectF cell(topLeft, QSizeF(kGlyphColumns * pitch, kGlyphRowsWithTail * pitch));
    return QRect(display()->mapToGlobal(cell.topLeft().toPoint()), cell.size().toSize());
  }

  int offsetAtPoint(const QPoint& point) const override {
    const qreal pitch = display()->dotPitch();
    if (pitch <= 0) return -1;
    const QPointF at = QPointF(display()->mapFromGlobal(point)) - display()->matrixRect().topLeft();
    const int row = static_cast<int>(std::floor(at.y() / (kCellHeight * pitch)));
    const int column = static_cast<int>(std::floor(at.x() / (kCellWidth * pitch)));
    if (row < 0 || row >= display()->rows() || column < 0 || column >= display()->columns()) {
      return -1;
    }
    const QString line = display()->rowText(row + 1);
    if (column >= line.size()) return -1;
    int offset = column;
    for (int r = 1; r <= row; ++r) offset += static_cast<int>(display()->rowText(r).size()) + 1;
    return offset;
  }

 private:
  LiquidDisplay* display() const { return static_cast<LiquidDisplay*>(widget()); }
};

namespace {

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(LiquidDisplay::staticMetaObject.className())) {
    return new AccessibleLiquidDisplay(static_cast<LiquidDisplay*>(object));
  }
  return nullptr;
}

}  // namespace

LiquidDisplay::LiquidDisplay(QWidget* parent, int columns, int rows)
    : QWidget(parent),
      columns_(std::clamp(columns, kMinColumns, kMaxColumns)),
      rows_(std::clamp(rows, 1, kMaxRows)),
      lit_(0xff, 0xa0, 0x28) {
  static const bool accessible = (QAccessible::installFactory(AccessibleFactory), true);
  Q_UNUSED(accessible);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LiquidDisplay::setColumns(int columns) {
  columns = std::clamp(columns, kMinColumns, kMaxColumns);
  if (columns == columns_) return;
  columns_ = columns;
  updateGeometry();
  update();
}

void LiquidDisplay::setRows(int rows) {
  rows = std::clamp(rows, 1, kMaxRows);
  if (rows == this->rows()) return;
  const QString before = allText();
  while (this->rows() < rows) rows_.append(QString());
  while (this->rows() > rows) rows_.removeLast();
  updateGeometry();
  textChanged(before);
}

void LiquidDisplay::setText(const QString& text) {
  const QString before = allText();
  if (rows() == 1) {
    rows_[0] = text.section(QLatin1Char('\n'), 0, 0);
  } else {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int r = 0; r < rows(); ++r) rows_[r] = r < lines.size() ? lines[r] : QString();
  }
  textChanged(before);
}

void LiquidDisplay::setRowText(int row, int /*unused*/, const QString& text) {
  if (row < 1 || row > rows()) return;
  if (rows_[row - 1] == text) return;
  const QString before = allText();
  rows_[row - 1] = text;
  textChanged(before);
}

QString LiquidDisplay::rowText(int row) const {
  return row >= 1 && row <= rows() ? rows_[row - 1] : QString();
}

void LiquidDisplay::clear() {
  const QString before = allText();
  for (QString& r : rows_) r.clear();
  textChanged(before);
}

void LiquidDisplay::textChanged(const QString& before) {
  update();
  if (!QAccessible::isActive()) return;
  const QString after = allText();
  if (after == before) return;
  QAccessibleTextUpdateEvent updated(this, 0, before, after);
  QAccessible::updateAccessibility(&updated);
  Announce(this, QAccessible::NameChanged);
}

void LiquidDisplay::setCaption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  Announce(this, QAccessible::NameChanged);
}

QString LiquidDisplay::caption() const {
  return m_caption.isEmpty() ? accessibleName() : m_caption;
}

void LiquidDisplay::setLitColor(const QColor& c) {
  if (!c.isValid() || c == lit_) return;
  lit_ = c;
  update();
}

LiquidDisplay::Layout LiquidDisplay::layoutFor(qreal dpr) const {
  const qreal width = std::max(0, this->width() - 2 * kBorder) * dpr;
  const qreal height = std::max(0, this->height() - 2 * kBorder) * dpr;
  // The last cell's dark column and the last row's dark line fall outside the matrix.
  const int dotsAcross = columns_ * kCellWidth - 1;
  const int dotsDown = rows() * kCellHeight - 1;
  const qreal fit = std::min(width / dotsAcross, height / dotsDown);

  Layout l;
  if (fit < kSmallPitch) {
    l.pitch = fit;
  } else if (fit < kSnapPitch) {
    l.pitch = std::floor(fit);
  } else {
    // Big dots glow; a dot's room all round keeps the glow off the rim.
    l.pitch = std::max(kSnapPitch, std::min(width / (dotsAcross + 2), height / (dotsDown + 2)));
  }
  const qreal spareX = width - dotsAcross * l.pitch;
  const qreal spareY = height - dotsDown * l.pitch;
  // Left-aligned like the hardware, with at most a dot's room from the rim.
  l.left = std::min(spareX / 2, l.pitch);
  l.top = spareY / 2;
  if (l.pitch >= kSmallPitch && l.pitch < kSnapPitch) {
    l.left = std::floor(l.left);
    l.top = std::floor(l.top);
  }
  l.left += kBorder * dpr;
  l.top += kBorder * dpr;
  return l;
}

qreal LiquidDisplay::dotPitch() const {
  return layoutFor(devicePixelRatioF()).pitch / devicePixelRatioF();
}

QRectF LiquidDisplay::matrixRect() const {
  const qreal dpr = devicePixelRatioF();
  const Layout l = layoutFor(dpr);
  return QRectF(l.left / dpr, l.top / dpr, (columns_ * kCellWidth - 1) * l.pitch / dpr,
                (rows() * kCellHeight - 1) * l.pitch / dpr);
}

QSize LiquidDisplay::sizeHint() const {
  // Three logical pixels a dot reads comfortably on an ordinary screen.
  const int pitch = 3;
  return QSize((columns_ * kCellWidth + 1) * pitch + 2 * kBorder,
               (rows() * kCellHeight + 1) * pitch + 2 * kBorder);
}

QSize LiquidDisplay::minimumSizeHint() const {
  return QSize(columns_ * kCellWidth + 2 * kBorder, rows() * kCellHeight + 2 * kBorder);
}

void LiquidDisplay::paintEvent(QPaintEvent* /*event*/) {
  // Drawing a line of dots costs about a millisecond and a list shows twenty of them; the
  // same picture comes back often (scrolling, undo and redo), so finished pictures are kept,
  // shared by every display, by what decides each pixel of them.
  static QCache<QString, QImage> pictures(4 * 1024);  // cost in KiB
  QPainter p(this);
  // The ratio of what is painted on: the screen's, or a picture's when the display is grabbed
  // or rendered into an image of its own.
  const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  const qreal dpr = target ? target->devicePixelRatio() : devicePixelRatioF();
  const QString key = QStringLiteral("%1x%2@%3:%4:%5:%6:")
                          .arg(width())
                          .arg(height())
                          .arg(dpr)
                          .arg(columns_)
                          .arg(isEnabled() ? 1 : 0)
                          .arg(lit_.rgba()) +
                      rows_.join(QChar(0x2028));
  if (const QImage* picture = pictures.object(key)) {
    p.drawImage(0, 0, *picture);
  } else {
    QImage painted(qRound(width() * dpr), qRound(height() * dpr),
                   QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(dpr);
    painted.fill(Qt::transparent);
    {
      QPainter into(&painted);
      drawPicture(into, dpr);
    }
    // A copy: an image that was painted on keeps its paint engine, and the engine's buffers
    // are many times the picture itself.
    auto made = std::make_unique<QImage>(painted.copy());
    p.drawImage(0, 0, *made);
    // Drawn before it goes in: the cache throws away at once a picture bigger than itself.
    const int cost = std::max<int>(1, static_cast<int>(made->sizeInBytes() / 1024));
    pictures.insert(key, made.release(), cost);
  }
  if (m_focusMark.shown(*this)) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8), 2, 2);
    FocusMark::draw(p, outline);
  }
}

void LiquidDisplay::drawPicture(QPainter& p, qreal dpr) const {
  // Recessed glass: a dark rim above and left, a faint light edge below and right.
  const QRectF glass = QRectF(rect()).adjusted(kBorder, kBorder, -kBorder, -kBorder);
  QLinearGradient sheen(glass.topLeft(), glass.bottomLeft());
  sheen.setColorAt(0, kGlassTop);
  sheen.setColorAt(0.45, kGlass);
  sheen.setColorAt(1, kGlass);
  p.fillRect(rect(), kRimLight);
  p.fillRect(QRectF(0, 0, width() - kBorder, height() - kBorder), kRimDark);
  p.fillRect(glass, sheen);

  const Layout l = layoutFor(dpr);
  if (l.pitch <= 0) return;

  // Everything below is placed in device pixels so small dots land on whole pixels.
  p.scale(1 / dpr, 1 / dpr);
  p.setClipRect(QRectF(glass.topLeft() * dpr, glass.size() * dpr));

  const bool small = l.pitch < kSmallPitch;
  const bool snapped = !small && l.pitch < kSnapPitch;
  // Snapped dots leave a dark pixel between them once they are big enough to spare it.
  const qreal dot = small     ? l.pitch
                    : snapped ? (l.pitch >= 3 ? l.pitch - 1 : l.pitch)
                              : l.pitch * 0.8;
  const qreal inset = (l.pitch - dot) / 2;
  const qreal corner = snapped || small ? 0 : dot * 0.3;
  // A glow needs room between the dots; on small ones it would only blur the letters.
  const bool glows = l.pitch >= 4 && isEnabled();

  // Dark dots drawn edge to edge would merge into a slab, so tiny ones are kept fainter.
  const QColor unlitColour = Mix(kGlass, lit_, (isEnabled() ? 0.13 : 0.07) * (dot < 3 ? 0.75 : 1));
  const QColor litColour = isEnabled() ? lit_ : Mix(kGlass, lit_, 0.45);

  // The rasterizer's cost grows much faster than the number of dots in one path: a line of
  // thirty characters filled at once takes several times longer than its characters filled
  // one by one, and its path alone ran to megabytes on the eight-line displays. Filled a
  // character at a time where no pixel is shared between characters, the picture comes out
  // the same to the bit; each pixel still sees the unlit dots, the glow and the lit dots in
  // that order.
  const bool byCharacter = l.pitch >= kSeparatePitch;
  // Snapped dots on glass that starts on a whole device pixel are squares of whole pixels (a
  // half-pixel inset rounds as the rasterizer rounds it): filled one by one they cover exactly
  // the pixels the path would, without the path's cost.
  const QTransform toDevice = p.combinedTransform();
  const bool squares = snapped && toDevice.type() <= QTransform::TxTranslate &&
                       isWhole(l.left + toDevice.dx()) && isWhole(l.top + toDevice.dy());
  QPainterPath litDots;
  QPainterPath unlitDots;
  QPainterPath halo;
  std::vector<QRect> litSquares;
  std::vector<QRect> unlitSquares;
  halo.setFillRule(Qt::WindingFill);
  QColor glow = lit_;
  glow.setAlphaF(0.16f);
  p.setPen(Qt::NoPen);
  const auto fill = [&] {
    p.setRenderHint(QPainter::Antialiasing, !snapped);
    p.fillPath(unlitDots, unlitColour);
    for (const QRect& d : unlitSquares) p.fillRect(d, unlitColour);
    if (!halo.isEmpty()) {
      // The light spreading in the glass around a lit dot, kept faint so letters stay sharp.
      // Winding fill paints where halos overlap only once.
      p.setRenderHint(QPainter::Antialiasing, true);
      p.fillPath(halo, glow);
      p.setRenderHint(QPainter::Antialiasing, !snapped);
    }
    p.fillPath(litDots, litColour);
    for (const QRect& d : litSquares) p.fillRect(d, litColour);
    unlitDots.clear();
    halo.clear();
    litDots.clear();
    unlitSquares.clear();
    litSquares.clear();
  };
  for (int r = 0; r < rows(); ++r) {
    const QList<uint> text = rows_[r].normalized(QString::NormalizationForm_C).toUcs4();
    for (int c = 0; c < columns_; ++c) {
      const Glyph5x7Rows* g = c < text.size() ? &Glyph5x7OrBox(text[c]) : nullptr;
      for (int gy = 0; gy < kGlyphRowsWithTail; ++gy) {
        for (int gx = 0; gx < kGlyphColumns; ++gx) {
          const qreal x = l.left + (c * kCellWidth + gx) * l.pitch + inset;
          const qreal y = l.top + (r * kCellHeight + gy) * l.pitch + inset;
          const QRectF d(x, y, dot, dot);
          const bool on = g != nullptr && GlyphDot(*g, gx, gy);
          QPainterPath& into = on ? litDots : unlitDots;
          if (squares) {
            (on ? litSquares : unlitSquares).push_back(d.toRect());
          } else if (corner > 0) {
            into.addRoundedRect(d, corner, corner);
          } else {
            into.addRect(d);
          }
          if (on && glows) {
            halo.addEllipse(d.center(), l.pitch * 0.75, l.pitch * 0.75);
          }
        }
      }
      if (byCharacter) fill();
    }
  }
  if (!byCharacter) fill();
}

void LiquidDisplay::mousePressEvent(QMouseEvent* event) {
  event->accept();
  emit Click();
}

void LiquidDisplay::mouseDoubleClickEvent(QMouseEvent* event) {
  // Not passed on to the base class, which would turn it into a second press and Click.
  event->accept();
  emit DblClick();
}

void LiquidDisplay::keyPressEvent(QKeyEvent* event) {
  m_focusMark.keyPressed();
  update();
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Space:
      if (!event->isAutoRepeat()) emit Click();
      event->accept();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!event->isAutoRepeat()) activate();
      event->accept();
      break;
    default:
      QWidget::keyPressEvent(event);
      break;
  }
}

void LiquidDisplay::activate() {
  // A double click of the mouse reports its first press as a click too.
  emit Click();
  emit DblClick();
}

void LiquidDisplay::focusInEvent(QFocusEvent* event) {
  m_focusMark.focusIn(event);
  QWidget::focusInEvent(event);
}

void LiquidDisplay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

}  // namespace vqx::ui
