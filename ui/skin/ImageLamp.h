#pragma once

#include <QPixmap>
#include <QWidget>

namespace vqx::ui {

// An image control: shows a picture (a lamp) and reports clicks on it.
class ImageLamp : public QWidget {
  Q_OBJECT
 public:
  explicit ImageLamp(QWidget* parent = nullptr);
  void setPicture(const QPixmap& picture);
  const QPixmap& picture() const { return m_picture; }
  // Whether the lit picture is shown; for tests and for reading a lamp back.
  bool isLit() const;

 signals:
  void Click();
  void DblClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPixmap m_picture;
};

}  // namespace vqx::ui
