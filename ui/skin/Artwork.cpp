/*
 * Draws the program's pictures with QPainter at run time, at the application's device pixel ratio
 * so they map onto physical pixels. The helper canvas() makes a transparent pixmap of logical size
 * times ratio with that ratio set, so all drawing uses logical coordinates. The background, the
 * two lamp pictures and the icon are drawn once on first call into function-local statics and
 * returned from then on. Logo, Front, Gradient and CaptionFont build a new result on each call.
 * Panel draws into the caller's painter and restores its state, and AppIcon reuses it for the
 * icon's plate.
 */
#include "ui/skin/Artwork.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>

#include "ui/skin/Twips.h"

namespace vqx::ui::art {

namespace {

// The GUI application reports the highest ratio among its screens. With no application, or only a
// QCoreApplication, the ratio is 1. Ratios below 1 are raised to 1.
qreal ratio() {
  const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app ? std::max<qreal>(1.0, app->devicePixelRatio()) : 1.0;
}

// A small integer hash: the same grain on every run, so screenshots compare.
uint32_t hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

QPixmap canvas(const QSize& logical) {
  const qreal r = ratio();
  // The pixel size is logical size times ratio, rounded: 100×40 at ratio 1.5 gives 150×60. A new
  // pixmap's contents are undefined, hence the transparent fill.
  QPixmap pixmap(QSize(qRound(logical.width() * r), qRound(logical.height() * r)));
  pixmap.setDevicePixelRatio(r);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

const QPixmap& BackgroundPicture() {
  // Built on the first call only and kept for the program's life; every caller gets the same
  // pixmap.
  static const QPixmap picture = [] {
    const QSize logical(Tw(1245), Tw(1455));
    const qreal r = ratio();
    QImage image(QSize(qRound(logical.width() * r), qRound(logical.height() * r)),
                 QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // Tolex: a fine diagonal weave with grain. Both the weave period and the grain wrap at
    // the picture's edges, so the tiles meet without a seam.
    const int period = std::max(2, qRound(3 * r));
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) {
        // The parity of two diagonal band indices gives a checked diagonal weave. Adding h*period
        // keeps x−y+h*period positive, because y < h and period ≥ 2. The division therefore rounds
        // down rather than toward zero, and the band along the x=y diagonal is not twice as wide.
        const int weave = ((x + y) / period + (x - y + h * period) / period) % 2;
        const int grain =
            static_cast<int>(hash(static_cast<uint32_t>(x % w), static_cast<uint32_t>(y % h)) % 9) -
            4;
        // Grain is hash % 9 − 4, so −4..4. The grey is 24, plus 5 on one weave parity, plus grain:
        // 20 to 33, with blue one higher.
        const int v = 24 + weave * 5 + grain;
        line[x] = qRgb(v, v, v + 1);
      }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // With the ratio set, deviceIndependentSize returns the logical size, which is the step
    // TileBackground tiles by.
    pixmap.setDevicePixelRatio(r);
    return pixmap;
  }();
  return picture;
}

void Panel(QPainter& painter, const QRectF& rect, qreal radius) {
  // State is saved and restored, so the caller's pen, brush and render hints survive the call.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A drop shadow under the panel, then the panel with a light top edge and a dark bottom edge.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 120));
  // The shadow is the same rounded shape shifted 1.5 down at alpha 120, so it shows only below the
  // face.
  painter.drawRoundedRect(rect.translated(0, 1.5), radius, radius);
  QLinearGradient face(rect.topLeft(), rect.bottomLeft());
  face.setColorAt(0, kPanel.lighter(118));
  face.setColorAt(0.08, kPanel);
  face.setColorAt(1, kPanel.darker(112));
  painter.setBrush(face);
  QLinearGradient edge(rect.topLeft(), rect.bottomLeft());
  edge.setColorAt(0, QColor(0x4a, 0x4a, 0x4a));
  edge.setColorAt(1, QColor(0x10, 0x10, 0x10));
  painter.setPen(QPen(QBrush(edge), 1));
  // Inset by half a pixel so the 1-wide outline runs along the rect's edge pixels and stays inside
  // the rect.
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.restore();
}

const QPixmap& Lamp(bool lit) {
  static const auto draw = [](bool on) {
    const QSize size(Tw(330), Tw(300));
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(size.width(), size.height()) - 4.0;
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    // Chrome bezel.
    QLinearGradient bezel(c.x(), c.y() - d / 2, c.x(), c.y() + d / 2);
    bezel.setColorAt(0, QColor(0xd0, 0xd0, 0xd0));
    bezel.setColorAt(0.5, QColor(0x60, 0x60, 0x60));
    bezel.setColorAt(1, QColor(0x20, 0x20, 0x20));
    p.setPen(QPen(QColor(0, 0, 0, 160), 0.8));
    p.setBrush(bezel);
    p.drawEllipse(c, d / 2, d / 2);
    // The lens stops 2.2 short of the bezel's radius, leaving a chrome ring around it.
    const qreal lens = d / 2 - 2.2;
    if (on) {
      QRadialGradient glow(c, lens);
      glow.setColorAt(0, QColor(255, 200, 170));
      glow.setColorAt(0.35, QColor(255, 40, 20));
      glow.setColorAt(1, QColor(150, 0, 0));
      p.setBrush(glow);
    } else {
      QRadialGradient dark(c, lens);
      dark.setColorAt(0, QColor(110, 20, 18));
      dark.setColorAt(1, QColor(45, 6, 6));
      p.setBrush(dark);
    }
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, lens, lens);
    // The highlight on the lens.
    QRadialGradient shine(c + QPointF(-lens / 3, -lens / 3), lens / 1.6);
    shine.setColorAt(0, QColor(255, 255, 255, on ? 170 : 90));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawEllipse(c, lens, lens);
    return pixmap;
  };
  // Both states are drawn on the first call, at that call's ratio, and kept. The same pixmap
  // objects come back by reference every time, which is what lets ImageLamp tell a lit lamp by
  // cache key.
  static const QPixmap onPicture = draw(true);
  static const QPixmap offPicture = draw(false);
  return lit ? onPicture : offPicture;
}

QPixmap Logo(const QSize& size) {
  QPixmap pixmap = canvas(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF plate(1, 1, size.width() - 2, size.height() - 2);
  QLinearGradient metal(plate.topLeft(), plate.bottomLeft());
  metal.setColorAt(0, QColor(0x3c, 0x3c, 0x3c));
  metal.setColorAt(1, QColor(0x12, 0x12, 0x12));
  p.setBrush(metal);
  p.setPen(QPen(QColor(kTitle.red(), kTitle.green(), kTitle.blue(), 200), 1.2));
  p.drawRoundedRect(plate, plate.height() / 5, plate.height() / 5);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setItalic(true);
  // The text height is 62% of the plate's, in logical pixels since the pixmap carries the ratio;
  // 92% spacing pulls the letters closer.
  font.setPixelSize(qRound(plate.height() * 0.62));
  font.setLetterSpacing(QFont::PercentageSpacing, 92);
  p.setFont(font);
  QLinearGradient text(plate.topLeft(), plate.bottomLeft());
  text.setColorAt(0, QColor(255, 222, 170));
  text.setColorAt(1, QColor(235, 130, 40));
  p.setPen(QPen(QBrush(text), 1));
  p.drawText(plate, Qt::AlignCenter, QStringLiteral("VQX"));
  return pixmap;
}

QPixmap Front(const QSize& size) {
  // A preamp valve glowing in the dark: glass envelope, plates, getter flash and the orange
  // heater, on its socket.
  QPixmap pixmap = canvas(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = size.width();
  const qreal h = size.height();
  const qreal cx = w / 2;
  const qreal glassW = w * 0.46;
  const QRectF glass(cx - glassW / 2, h * 0.06, glassW, h * 0.72);

  // The glow behind the valve.
  QRadialGradient halo(QPointF(cx, h * 0.5), w * 0.55);
  halo.setColorAt(0, QColor(255, 120, 30, 90));
  halo.setColorAt(1, QColor(255, 80, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(QPointF(cx, h * 0.5), w * 0.55, w * 0.55);

  // Socket.
  const QRectF socket(cx - glassW * 0.62, glass.bottom() - 2, glassW * 1.24, h * 0.14);
  QLinearGradient bakelite(socket.topLeft(), socket.bottomLeft());
  bakelite.setColorAt(0, QColor(0x4a, 0x30, 0x22));
  bakelite.setColorAt(1, QColor(0x14, 0x0c, 0x08));
  p.setBrush(bakelite);
  p.setPen(QPen(QColor(0, 0, 0), 1));
  p.drawRoundedRect(socket, 4, 4);
  QLinearGradient chrome(socket.left(), 0, socket.right(), 0);
  chrome.setColorAt(0, QColor(0x70, 0x70, 0x70));
  chrome.setColorAt(0.4, QColor(0xf0, 0xf0, 0xf0));
  chrome.setColorAt(1, QColor(0x50, 0x50, 0x50));
  p.setBrush(chrome);
  p.drawRect(QRectF(socket.left() + 3, socket.top() + socket.height() * 0.45, socket.width() - 6,
                    socket.height() * 0.18));

  // Inside the glass: two plate structures, the heaters glowing between them, mica on top.
  const QRectF inner =
      glass.adjusted(glassW * 0.16, glass.height() * 0.22, -glassW * 0.16, -glass.height() * 0.12);
  // Each plate takes 45% of the inner width and the second starts at 55%, leaving a 10% gap. Each
  // plate carries its own heater glow at its centre.
  for (int side = 0; side < 2; ++side) {
    const QRectF plate(inner.left() + side * inner.width() * 0.55,
                       inner.top() + inner.height() * 0.1, inner.width() * 0.45,
                       inner.height() * 0.62);
    QLinearGradient metal(plate.topLeft(), plate.topRight());
    metal.setColorAt(0, QColor(0x2a, 0x2a, 0x2a));
    metal.setColorAt(0.5, QColor(0x6a, 0x6a, 0x6a));
    metal.setColorAt(1, QColor(0x22, 0x22, 0x22));
    p.setBrush(metal);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 0.8));
    p.drawRect(plate);
    QRadialGradient heater(QPointF(plate.center().x(), plate.center().y()), plate.width() * 0.4);
    heater.setColorAt(0, QColor(255, 230, 160));
    heater.setColorAt(0.35, QColor(255, 120, 20, 230));
    heater.setColorAt(1, QColor(255, 60, 0, 0));
    p.setBrush(heater);
    p.setPen(Qt::NoPen);
    p.drawEllipse(plate.center(), plate.width() * 0.4, plate.height() * 0.3);
  }
  p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1.2));
  for (const qreal y : {inner.top(), inner.top() + inner.height() * 0.78}) {
    p.drawLine(QPointF(inner.left() - 2, y), QPointF(inner.right() + 2, y));
  }
  p.setPen(QPen(QColor(0x90, 0x90, 0x90), 0.8));
  // Five leads at 10%, 30%, 50%, 70% and 90% of the inner width run from 90% of the inner height
  // down to the glass bottom.
  for (int k = 0; k < 5; ++k) {
    const qreal x = inner.left() + inner.width() * (0.1 + 0.2 * k);
    p.drawLine(QPointF(x, inner.bottom() - inner.height() * 0.1), QPointF(x, glass.bottom()));
  }

  // The glass, with the silver getter flash at its top and a highlight down one side.
  QPainterPath envelope;
  // An x radius of half the glass width rounds the top and bottom fully. The envelope is drawn
  // last with translucent fills, so the parts inside show through.
  envelope.addRoundedRect(glass, glassW / 2, glassW / 2.6);
  QLinearGradient getter(glass.topLeft(),
                         QPointF(glass.left(), glass.top() + glass.height() * 0.2));
  getter.setColorAt(0, QColor(0xc8, 0xc8, 0xd0, 230));
  getter.setColorAt(0.7, QColor(0x70, 0x70, 0x80, 140));
  getter.setColorAt(1, QColor(255, 255, 255, 10));
  p.setBrush(getter);
  p.setPen(QPen(QColor(255, 255, 255, 110), 1.2));
  p.drawPath(envelope);
  QLinearGradient shine(glass.topLeft(), glass.topRight());
  shine.setColorAt(0.08, QColor(255, 255, 255, 0));
  shine.setColorAt(0.18, QColor(255, 255, 255, 110));
  shine.setColorAt(0.3, QColor(255, 255, 255, 0));
  p.setBrush(shine);
  p.setPen(Qt::NoPen);
  p.drawPath(envelope);
  return pixmap;
}

QImage Gradient(const QSize& size, qreal r) {
  // Unlike the cached pictures, this takes its ratio from the caller. The image memory is not
  // cleared first; the opaque band is painted over the whole logical area.
  QImage image(QSize(qRound(size.width() * r), qRound(size.height() * r)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(r);
  QPainter p(&image);
  // Ends and middle share a colour, so the band wraps around without a seam as it scrolls.
  QLinearGradient band(0, 0, size.width(), 0);
  band.setColorAt(0.0, QColor(60, 8, 4));
  band.setColorAt(0.25, QColor(235, 90, 20));
  band.setColorAt(0.5, QColor(255, 210, 140));
  band.setColorAt(0.75, QColor(235, 90, 20));
  band.setColorAt(1.0, QColor(60, 8, 4));
  p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), band);
  QLinearGradient gloss(0, 0, 0, size.height());
  gloss.setColorAt(0, QColor(255, 255, 255, 70));
  gloss.setColorAt(0.5, QColor(255, 255, 255, 0));
  gloss.setColorAt(1, QColor(0, 0, 0, 80));
  p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), gloss);
  return image;
}

QIcon AppIcon() {
  // Drawn once: the program and its windows share the one icon.
  static const QIcon shared = [] {
    QIcon icon;
    // One pixmap per listed size, each without a device ratio, so QIcon picks among them by pixel
    // size.
    for (const int side : {16, 32, 48, 64, 128}) {
      QPixmap pixmap(side, side);
      pixmap.fill(Qt::transparent);
      QPainter p(&pixmap);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF r(0.5, 0.5, side - 1, side - 1);
      Panel(p, r, side / 5.0);
      const qreal lamp = side * 0.16;
      QRadialGradient glow(QPointF(side * 0.78, side * 0.24), lamp);
      glow.setColorAt(0, QColor(255, 200, 170));
      glow.setColorAt(0.4, QColor(255, 40, 20));
      glow.setColorAt(1, QColor(150, 0, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(glow);
      p.drawEllipse(QPointF(side * 0.78, side * 0.24), lamp, lamp);
      QFont font(QStringLiteral("DejaVu Sans"));
      font.setBold(true);
      font.setItalic(true);
      font.setPixelSize(std::max(6, qRound(side * 0.42)));
      p.setFont(font);
      p.setPen(kTitle);
      // The text rect's top moves down a quarter of the side, e.g. 8 units at 32, so the centred
      // text sits below the lamp.
      p.drawText(r.adjusted(0, side * 0.25, 0, 0), Qt::AlignCenter, QStringLiteral("VQX"));
      icon.addPixmap(pixmap);
    }
    return icon;
  }();
  return shared;
}

QFont CaptionFont(qreal points) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

}  // namespace vqx::ui::art
