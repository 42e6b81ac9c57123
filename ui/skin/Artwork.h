#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The program's own pictures, all drawn here in code: the textured background the skinned
// windows tile, the dark rounded panels, the LED lamps, the logo and the splash gradient.
// Pictures come out at the screen's pixel ratio so they stay crisp on high-dpi screens.
namespace vqx::ui::art {

inline const QColor kPanel(0x25, 0x25, 0x25);
inline const QColor kTitle(255, 192, 128);
inline const QColor kLabel(Qt::white);

// The background picture of the patch strip, which every skinned window tiles: a dark tolex
// weave that repeats without a seam. 1245 by 1455 twips.
const QPixmap& BackgroundPicture();
// A dark grey rounded panel with a thin bevel, as the strips and windows carry.
void Panel(QPainter& painter, const QRectF& rect, qreal radius = 9);
// The red LED lamp, lit or unlit, for the channel and Bass Shift lamps.
const QPixmap& Lamp(bool lit);
// The program's badge: "VQX" in the amp's orange on a dark plate.
QPixmap Logo(const QSize& size);
// A picture of the preamp's front, for the About window.
QPixmap Front(const QSize& size);
// A colour band that repeats seamlessly from its right edge to its left, for the splash bar.
QImage Gradient(const QSize& size, qreal ratio);
QIcon AppIcon();
// White bold caption text, as the labels on the panels use it.
QFont CaptionFont(qreal points = 8);

}  // namespace vqx::ui::art
