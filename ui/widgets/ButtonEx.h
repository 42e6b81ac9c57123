#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include "ui/widgets/FocusMark.h"

namespace vqx::ui {

// A round chrome push button, like a footswitch cap, set in the dark panel. It carries an
// engraved picture instead of a caption, and a red lamp ring around the cap that lights
// while a latching button is down or while the window marks the button as done. Space and
// Enter press it like a click; a light ring round the washer shows that it has the keyboard.
class ButtonEx : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Picture {
    None,
    Store,
    Standby,
    Exit,
    Close,
    Proceed,
    Cancel,
    Load,
    Save,
    Import,
    Export,
    Midi,
    Sort,
    Board,
    RealTime,
    About,
    Options,
    Path,
    Send,
    Receive,
    Ok,
    Up,
    Down,
    Undo,
    Redo,
    Recent,
    Compare,
    Find,
    Monitor
  };

  explicit ButtonEx(QWidget* parent = nullptr, Picture picture = Picture::None);

  void setPicture(Picture p);
  Picture picture() const { return picture_; }
  // A plain word for the picture ("Standby"): what a screen reader calls a button that the
  // window gave neither a caption nor an accessible name.
  static QString pictureName(Picture p);

  // The words the window prints beside the button ("Send Dump"): its name for screen readers,
  // unless the window set an accessible name of its own.
  void setCaption(const QString& caption);
  QString caption() const { return m_caption; }

  // A latching button stays down after a click until clicked again.
  void setToggle(bool on);
  bool isToggle() const { return isCheckable(); }

  // For a latching button, whether it is down (1) or up (0). For any other button a number
  // the window keeps with it; anything but 0 lights the lamp ring.
  int value() const;
  void setValue(int v);
  bool isLit() const;

  void setBackgroundColor(const QColor& c);
  QColor backgroundColor() const { return background_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void drawPicture(QPainter& p) const;

  Picture picture_;
  int value_ = 0;
  QColor background_;
  QString m_caption;
  FocusMark m_focusMark;
};

}  // namespace vqx::ui
