#pragma once

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include "ui/widgets/FocusMark.h"

class QPainter;

namespace vqx::ui {

// The amber dot-matrix character display of the preamp's own front panel, used for patch
// names, the patch list and messages. Each character sits in a 5x7 cell with a dark column
// and row between cells; the dots keep one pitch, as large as the widget allows.
// A display that the window lets take the keyboard focus (its focus policy) acts as a
// control: Space is a click, Enter a double click, and a light outline shows the focus.
class LiquidDisplay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinColumns = 2;
  static constexpr int kMaxColumns = 36;
  static constexpr int kMaxRows = 8;

  explicit LiquidDisplay(QWidget* parent = nullptr, int columns = 16, int rows = 1);

  int columns() const { return columns_; }
  void setColumns(int columns);
  int rows() const { return static_cast<int>(rows_.size()); }
  void setRows(int rows);

  // Row 1. Setting it replaces the whole display: with more than one row, each line of the
  // text goes to the next row, and rows the text does not reach are cleared.
  QString text() const { return rows_.front(); }
  void setText(const QString& text);
  // Rows count from 1. The middle argument is the character position of the old display
  // control, which always wrote whole rows; it is accepted and ignored.
  void setRowText(int row, int unused, const QString& text);
  QString rowText(int row) const;
  void clear();
  // Every row, one line each.
  QString allText() const { return rows_.join(QLatin1Char('\n')); }

  // The label the window prints beside the display ("Patch Name"). Screen readers name the
  // display by it and the text it shows ("Patch Name Clean Lead"); an accessible name set on
  // the display counts as the caption.
  void setCaption(const QString& caption);
  QString caption() const;

  void setLitColor(const QColor& c);
  QColor litColor() const { return lit_; }

  // Where the dots land, in logical pixels: the distance from one dot to the next, and the
  // area of all cells. Windows use these to line other controls up with the glass.
  qreal dotPitch() const;
  QRectF matrixRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void Click();
  void DblClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class AccessibleLiquidDisplay;
  // Repaints and tells a screen reader, when the rows no longer read `before`.
  void textChanged(const QString& before);
  // What Enter and a screen reader's press do: what a double click does.
  void activate();
  struct Layout {
    qreal pitch = 0;  // device pixels
    qreal left = 0;
    qreal top = 0;
  };
  Layout layoutFor(qreal dpr) const;
  // Draws the glass and the dots at `dpr` device pixels a logical pixel; paintEvent shows it
  // from a cache of finished pictures.
  void drawPicture(QPainter& p, qreal dpr) const;

  int columns_;
  QStringList rows_;
  QColor lit_;
  QString m_caption;
  FocusMark m_focusMark;
};

}  // namespace vqx::ui
