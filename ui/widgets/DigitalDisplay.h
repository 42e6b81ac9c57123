#pragma once

#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace vqx::ui {

// The red seven-segment LED read-out behind a dark bezel, as on the preamp's knobs: two or
// three digits, right-aligned, with a minus sign in front of negative numbers.
class DigitalDisplay : public QWidget {
  Q_OBJECT

 public:
  explicit DigitalDisplay(QWidget* parent = nullptr, int digits = 2);

  int digits() const { return digits_; }
  void setDigits(int digits);
  int value() const { return value_; }
  void setValue(int value);

  // What the digits read, one character a digit: '0'..'9', '-' or a blank. A number that
  // does not fit shows a dash in every digit, so a wrong value never passes for a right one.
  QString shownText() const;
  // The smallest and largest number the digits can show.
  int minimumShown() const;
  int maximumShown() const;

  // The label the window prints over the display ("Volume"). Screen readers name the display
  // by it and the number it reads ("Volume 10"); an accessible name set on the display counts
  // as the caption.
  void setCaption(const QString& caption);
  QString caption() const;

  // Where digit `index` (0 = leftmost) and its segments are drawn, in logical pixels.
  // Segments run a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
  QRectF digitRect(int index) const;
  QPolygonF segmentPolygon(int index, int segment) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void Change();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Geometry {
    qreal left = 0;  // upright left edge of the leftmost digit
    qreal top = 0;
    qreal digitWidth = 0;
    qreal digitHeight = 0;
    qreal advance = 0;  // from one digit's left edge to the next
    qreal thickness = 0;
  };
  Geometry geometry() const;
  QRectF glassRect() const;

  int digits_;
  int value_ = 0;
  QString m_caption;
};

}  // namespace vqx::ui
