#include "ui/widgets/LiquidDisplay.h"

#include <QCache>
#include <QImage>

#include <memory>

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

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

QColor Mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

LiquidDisplay::LiquidDisplay(QWidget* parent, int columns, int rows)
    : QWidget(parent),
      columns_(std::clamp(columns, kMinColumns, kMaxColumns)),
      rows_(std::clamp(rows, 1, kMaxRows)),
      lit_(0xff, 0xa0, 0x28) {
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
  while (this->rows() < rows) rows_.append(QString());
  while (this->rows() > rows) rows_.removeLast();
  updateGeometry();
  update();
}

void LiquidDisplay::setText(const QString& text) {
  if (rows() == 1) {
    rows_[0] = text.section(QLatin1Char('\n'), 0, 0);
  } else {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int r = 0; r < rows(); ++r) rows_[r] = r < lines.size() ? lines[r] : QString();
  }
  update();
}

void LiquidDisplay::setRowText(int row, int /*unused*/, const QString& text) {
  if (row < 1 || row > rows()) return;
  if (rows_[row - 1] == text) return;
  rows_[row - 1] = text;
  update();
}

QString LiquidDisplay::rowText(int row) const {
  return row >= 1 && row <= rows() ? rows_[row - 1] : QString();
}

void LiquidDisplay::clear() {
  for (QString& r : rows_) r.clear();
  update();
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
  const qreal dpr = devicePixelRatioF();
  const QString key = QStringLiteral("%1x%2@%3:%4:%5:%6:")
                          .arg(width())
                          .arg(height())
                          .arg(dpr)
                          .arg(columns_)
                          .arg(isEnabled() ? 1 : 0)
                          .arg(lit_.rgba()) +
                      rows_.join(QChar(0x2028));
  QPainter p(this);
  if (const QImage* picture = pictures.object(key)) {
    p.drawImage(0, 0, *picture);
    return;
  }
  QImage painted(qRound(width() * dpr), qRound(height() * dpr),
                 QImage::Format_ARGB32_Premultiplied);
  painted.setDevicePixelRatio(dpr);
  painted.fill(Qt::transparent);
  {
    QPainter into(&painted);
    render(into);
  }
  // A copy: an image that was painted on keeps its paint engine, and the engine's buffers are
  // many times the picture itself.
  auto picture = std::make_unique<QImage>(painted.copy());
  p.drawImage(0, 0, *picture);
  const int cost = std::max<int>(1, static_cast<int>(picture->sizeInBytes() / 1024));
  pictures.insert(key, picture.release(), cost);
}

void LiquidDisplay::render(QPainter& p) const {
  const qreal dpr = devicePixelRatioF();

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

  QPainterPath litDots;
  QPainterPath unlitDots;
  QPainterPath halo;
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
          if (corner > 0) {
            into.addRoundedRect(d, corner, corner);
          } else {
            into.addRect(d);
          }
          if (on && glows) {
            halo.addEllipse(d.center(), l.pitch * 0.75, l.pitch * 0.75);
          }
        }
      }
    }
  }

  p.setPen(Qt::NoPen);
  p.setRenderHint(QPainter::Antialiasing, !snapped);
  p.fillPath(unlitDots, unlitColour);
  if (!halo.isEmpty()) {
    // The light spreading in the glass around a lit dot, kept faint so letters stay sharp.
    // Winding fill paints where halos overlap only once.
    QColor glow = lit_;
    glow.setAlphaF(0.16f);
    p.setRenderHint(QPainter::Antialiasing, true);
    halo.setFillRule(Qt::WindingFill);
    p.fillPath(halo, glow);
    p.setRenderHint(QPainter::Antialiasing, !snapped);
  }
  p.fillPath(litDots, litColour);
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

void LiquidDisplay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

}  // namespace vqx::ui
