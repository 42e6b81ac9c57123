#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace vqx::ui {

// A round chrome push button, like a footswitch cap, set in the dark panel. It carries an
// engraved picture instead of a caption, and a red lamp ring around the cap that lights
// while a latching button is down or while the window marks the button as done.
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
    Redo
  };

  explicit ButtonEx(QWidget* parent = nullptr, Picture picture = Picture::None);

  void setPicture(Picture p);
  Picture picture() const { return picture_; }
  // A plain word for the picture ("Standby"), given to screen readers since there is no text.
  static QString pictureName(Picture p);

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

 private:
  void drawPicture(QPainter& p) const;

  Picture picture_;
  int value_ = 0;
  QColor background_;
};

}  // namespace vqx::ui
