#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include "ui/skin/Artwork.h"

class QLabel;
class QWidget;

namespace vqx::ui {

// The words printed on a window's panel beside or under its controls. A press on one is a press
// on the window beneath, which drags it.
QLabel* Caption(QWidget* parent, const QString& text, const QRect& rect,
                const QColor& colour = art::kLabel, qreal points = 7.5,
                Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop, bool wrap = false);

}  // namespace vqx::ui
