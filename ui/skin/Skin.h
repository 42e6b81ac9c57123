#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QApplication;
class QMouseEvent;
class QWheelEvent;

namespace vqx::ui {

// The places where a picture of size `picture` is drawn to cover `area`: columns and rows from
// 0 in steps of the picture's size while the position is at most the area's extent. A picture
// without width or height covers nothing.
std::vector<QPoint> TilePositions(QSize picture, QSize area);
// Tiles `picture` over `area` at its own size.
void TileBackground(QPainter& painter, const QPixmap& picture, QSize area);

// Moves a window by its surface: a press of any mouse button on one of the attached widgets,
// then a move of the mouse with that button held. A top-level window dragged with the left button
// asks the window system to move it; where the window system will not (no window manager), for
// the other buttons and for windows inside the main window, the window follows the mouse until
// the button comes up, wherever that is seen, or the window is hidden or loses the activation.
class DragWindow : public QObject {
 public:
  // `procedure` and `module` name the handler in the error log ("Form.MouseDown", "frmAbout").
  static void Attach(QWidget* surface, QWidget* window, const char* procedure, const char* module);
  // Readies a move from a press event that a window handles itself.
  static void Begin(QWidget* window, QMouseEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DragWindow(QWidget* window, const char* procedure, const char* module, QObject* parent);
  QWidget* m_window;
  const char* m_procedure;
  const char* m_module;
};

// Hands a turn of the mouse wheel over a list's rows to the list's bar, as a new event: a sent
// one would go to the bar alone and never back up to the window.
void PassWheel(QWheelEvent* event, QWidget* bar);

// The base of every skinned window: no title bar, the patch strip's picture tiled over it as
// its background (`Image1`), a dark rounded panel inside, and dragging by its surface.
class SkinnedWindow : public QWidget {
  Q_OBJECT
 public:
  SkinnedWindow(QWidget* parent, const char* module, Qt::WindowFlags flags = {});
  QPixmap Image1;
  const char* module() const { return m_module; }
  // Whether the window draws the rounded panel over its background.
  void setPanel(bool on) { m_panel = on; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const char* m_module;
  bool m_panel = true;
};

// A picture box that keeps what is drawn into it.
class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent = nullptr) : QWidget(parent) {}
  QImage& image() { return m_image; }
  void setImage(const QImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
};

// Scrolls the picture of a picture box sideways by a few pixels a step; what leaves one edge
// comes back at the other.
class clsPicBar {
 public:
  PictureBox* PicBox() const { return m_box; }
  void setPicBox(PictureBox* box) { m_box = box; }
  int16_t Incrementor = 0;
  int32_t PicDir = 1;
  bool ReDraw = false;
  void BGScroll();

 private:
  PictureBox* m_box = nullptr;
};

}  // namespace vqx::ui

namespace vqx::ui {

// The look of the standard controls the windows use (scroll bars, text boxes, lists), so that
// nothing shows the toolkit's default grey.
QString SkinStyleSheet();
// Gives the standard controls that look wherever they are made, as an application style sheet
// of SkinStyleSheet() would, but only to the controls its rules can reach. Returns the watcher
// that does it, which the application owns; controls made after it is gone keep Qt's look.
QObject* ApplySkinStyle(QApplication& app);

}  // namespace vqx::ui
