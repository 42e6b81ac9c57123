#include "ui/skin/ImageLamp.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/skin/Artwork.h"

namespace vqx::ui {

ImageLamp::ImageLamp(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
}

void ImageLamp::setPicture(const QPixmap& picture) {
  m_picture = picture;
  update();
}

bool ImageLamp::isLit() const {
  return m_picture.cacheKey() == art::Lamp(true).cacheKey();
}

void ImageLamp::paintEvent(QPaintEvent*) {
  if (m_picture.isNull()) return;
  QPainter painter(this);
  const QSizeF size = m_picture.deviceIndependentSize();
  painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                     m_picture);
}

void ImageLamp::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    emit Click();
    event->accept();
  } else {
    event->ignore();
  }
}

void ImageLamp::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DblClick();
  event->accept();
}

}  // namespace vqx::ui
