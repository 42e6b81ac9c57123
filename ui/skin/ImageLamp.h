#pragma once

#include <QPixmap>
#include <QWidget>

#include "ui/widgets/FocusMark.h"

namespace vqx::ui {

// An image control: shows a picture (a lamp) and reports clicks on it. Screen readers find it
// as a check box named by its caption and checked while the lamp is lit. A lamp that the window
// lets take the keyboard focus (its focus policy) is pressed by Space and Enter as by a click,
// and a light ring shows the focus.
class ImageLamp : public QWidget {
  Q_OBJECT
 public:
  explicit ImageLamp(QWidget* parent = nullptr);
  void setPicture(const QPixmap& picture);
  const QPixmap& picture() const { return m_picture; }
  // Whether the lit picture is shown; for tests and for reading a lamp back.
  bool isLit() const;

  // The label the window prints by the lamp ("OD1"): its name for screen readers. An
  // accessible name set on the lamp counts as the caption.
  void setCaption(const QString& caption);
  QString caption() const;

 signals:
  void Click();
  void DblClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  QPixmap m_picture;
  QString m_caption;
  FocusMark m_focusMark;
};

}  // namespace vqx::ui
