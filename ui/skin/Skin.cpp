#include "ui/skin/Skin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "support/VqxError.h"
#include "ui/skin/Artwork.h"

namespace vqx::ui {

std::vector<QPoint> TilePositions(QSize picture, QSize area) {
  std::vector<QPoint> at;
  if (picture.width() <= 0 || picture.height() <= 0) return at;
  for (int x = 0; x <= area.width(); x += picture.width()) {
    for (int y = 0; y <= area.height(); y += picture.height()) at.emplace_back(x, y);
  }
  return at;
}

void TileBackground(QPainter& painter, const QPixmap& picture, QSize area) {
  const QSize size = picture.deviceIndependentSize().toSize();
  for (const QPoint& at : TilePositions(size, area)) painter.drawPixmap(at, picture);
}

namespace {

// The move in progress, for windows that follow the mouse themselves.
struct ManualMove {
  QWidget* window = nullptr;
  QPoint grab;  // the press, in global coordinates
  QPoint origin;
};
ManualMove g_move;

QPoint globalPoint(QMouseEvent* e) {
  return e->globalPosition().toPoint();
}

void follow(QMouseEvent* e) {
  QWidget* w = g_move.window;
  if (!w) return;
  QPoint to = g_move.origin + (globalPoint(e) - g_move.grab);
  if (!w->isWindow() && w->parentWidget()) {
    // A window inside the main window stays where it can be grabbed again.
    const QRect room = w->parentWidget()->rect();
    to.setX(std::clamp(to.x(), room.left() - w->width() + 40, room.right() - 40));
    to.setY(std::clamp(to.y(), room.top(), room.bottom() - 20));
  }
  w->move(to);
}

}  // namespace

void DragWindow::Begin(QWidget* window, QMouseEvent* event) {
  // The window system's move follows the left button only (it would wait for a left release
  // that never comes), so the other buttons move the window here.
  if (event->button() == Qt::LeftButton && window->isWindow() && window->windowHandle() &&
      window->windowHandle()->startSystemMove()) {
    return;
  }
  g_move = {window, globalPoint(event), window->pos()};
  window->raise();
}

DragWindow::DragWindow(QWidget* window, const char* procedure, const char* module, QObject* parent)
    : QObject(parent), m_window(window), m_procedure(procedure), m_module(module) {}

void DragWindow::Attach(QWidget* surface, QWidget* window, const char* procedure,
                        const char* module) {
  surface->installEventFilter(new DragWindow(window, procedure, module, surface));
}

bool DragWindow::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      ErrorTrap(m_procedure, m_module, [&] { Begin(m_window, e); });
      return true;
    }
    case QEvent::MouseMove:
      if (g_move.window == m_window) {
        follow(static_cast<QMouseEvent*>(event));
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (g_move.window == m_window && static_cast<QMouseEvent*>(event)->buttons() == 0) {
        g_move = {};
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

SkinnedWindow::SkinnedWindow(QWidget* parent, const char* module, Qt::WindowFlags flags)
    : QWidget(parent, flags), Image1(art::BackgroundPicture()), m_module(module) {
  DragWindow::Attach(this, this, "Form.MouseDown", module);
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
  ErrorTrap("Form.Paint", m_module, [&] {
    QPainter painter(this);
    TileBackground(painter, Image1, size());
    if (m_panel) art::Panel(painter, QRectF(rect()).adjusted(5, 5, -5, -5));
  });
}

void PictureBox::setImage(const QImage& image) {
  m_image = image;
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), m_image);
}

void clsPicBar::BGScroll() {
  if (!m_box || m_box->image().isNull()) return;
  QImage& image = m_box->image();
  // The step is given in pixels of the box; on a high-dpi screen the image has more.
  const int step = qRound(Incrementor * image.devicePixelRatio());
  const int width = image.width();
  const QImage picture = image.copy();
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const qreal r = image.devicePixelRatio();
  if (PicDir == 1) {
    painter.drawImage(QPointF(step / r, 0), picture);
    painter.drawImage(QPointF(0, 0), picture, QRectF(width - step, 0, step, picture.height()));
  } else {
    painter.drawImage(QPointF(-step / r, 0), picture);
    painter.drawImage(QPointF((width - step) / r, 0), picture);
  }
  painter.end();
  m_box->update();
}

}  // namespace vqx::ui

namespace vqx::ui {

QString SkinStyleSheet() {
  return QStringLiteral(R"(
QScrollBar { background: #101010; border: 1px solid #000000; border-radius: 4px; }
QScrollBar:horizontal { height: 17px; margin: 0px 15px 0px 15px; }
QScrollBar:vertical { width: 17px; margin: 15px 0px 15px 0px; }
QScrollBar::handle {
  border: 1px solid #050505; border-radius: 3px;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e6e6e6, stop:0.45 #a0a0a0,
                              stop:0.55 #7a7a7a, stop:1 #3c3c3c); }
QScrollBar::handle:horizontal { min-width: 12px; }
QScrollBar::handle:vertical {
  min-height: 18px;
  background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #e6e6e6, stop:0.45 #a0a0a0,
                              stop:0.55 #7a7a7a, stop:1 #3c3c3c); }
QScrollBar::handle:disabled { background: #3a3a3a; }
QScrollBar::add-line, QScrollBar::sub-line {
  border: 1px solid #000000; border-radius: 3px; subcontrol-origin: margin;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3e3e3e, stop:1 #1c1c1c); }
QScrollBar::add-line:horizontal { width: 14px; subcontrol-position: right; }
QScrollBar::sub-line:horizontal { width: 14px; subcontrol-position: left; }
QScrollBar::add-line:vertical { height: 14px; subcontrol-position: bottom; }
QScrollBar::sub-line:vertical { height: 14px; subcontrol-position: top; }
QScrollBar::left-arrow { image: url(:/skin/arrow-left.svg); width: 12px; height: 12px; }
QScrollBar::right-arrow { image: url(:/skin/arrow-right.svg); width: 12px; height: 12px; }
QScrollBar::up-arrow { image: url(:/skin/arrow-up.svg); width: 12px; height: 12px; }
QScrollBar::down-arrow { image: url(:/skin/arrow-down.svg); width: 12px; height: 12px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QLineEdit {
  background: #3a0606; color: #ff3020; font-weight: bold; border: 1px solid #000000;
  border-radius: 3px; selection-background-color: #ff3020; selection-color: #200000; }
QComboBox {
  background: #141414; color: #ffc080; border: 1px solid #000000; border-radius: 3px;
  padding: 1px 6px; font-weight: bold; }
QComboBox QAbstractItemView {
  background: #141414; color: #ffc080; selection-background-color: #5a2a08; }
QToolTip { background: #252525; color: #ffffff; border: 1px solid #ffc080; }
QMessageBox { background: #252525; }
QMessageBox QLabel { color: #ffffff; }
QMessageBox QPushButton, QDialog QPushButton {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a4a4a, stop:1 #202020);
  color: #ffffff; font-weight: bold; border: 1px solid #000000; border-radius: 4px;
  padding: 4px 16px; }
QMessageBox QPushButton:pressed, QDialog QPushButton:pressed { background: #181818; }
)");
}

}  // namespace vqx::ui
