#include "ui/skin/Skin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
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

// A move by a window's surface. From the press it only waits: it starts when the mouse travels
// with the button held, so a click never starts one (a window system asked to move a window after
// its button already came up moves it until the next click). Then either the window system moves
// the window, or the window follows the mouse here until the button comes up.
struct ManualMove {
  QPointer<QWidget> window;
  QPointer<QObject> surface;  // where the press went, and the rest of the drag with it
  Qt::MouseButton button = Qt::NoButton;
  QPoint grab;  // the press, in global coordinates
  QPoint origin;
  bool following = false;
  bool systemAsked = false;
};
ManualMove g_move;

// Watches the whole program while a move waits or runs: what ends it may go anywhere (the
// release to another widget or to a pop-up, a move that comes with the button already up, the
// window hidden, another window activated).
class MoveWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

MoveWatch& moveWatch() {
  // Never destroyed: the application may still hold it in its list while the program ends.
  static auto* watch = new MoveWatch;
  return *watch;
}

void endMove() {
  g_move = {};
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(&moveWatch());
}

void beginMove(QObject* surface, QWidget* window, QMouseEvent* e) {
  endMove();
  g_move.window = window;
  g_move.surface = surface;
  g_move.button = e->button();
  g_move.grab = e->globalPosition().toPoint();
  g_move.origin = window->pos();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(&moveWatch());
}

void follow(QMouseEvent* e) {
  QWidget* w = g_move.window;
  QPoint to = g_move.origin + (e->globalPosition().toPoint() - g_move.grab);
  if (!w->isWindow() && w->parentWidget()) {
    // A window inside the main window stays where it can be grabbed again.
    const QRect room = w->parentWidget()->rect();
    to.setX(std::clamp(to.x(), room.left() - w->width() + 40, room.right() - 40));
    to.setY(std::clamp(to.y(), room.top(), room.bottom() - 20));
  }
  w->move(to);
}

// A move of the mouse on the surface with the move's button held.
void drag(QMouseEvent* e) {
  QWidget* w = g_move.window;
  if (!g_move.following) {
    if ((e->globalPosition().toPoint() - g_move.grab).manhattanLength() <
        QApplication::startDragDistance()) {
      return;
    }
    g_move.following = true;
    w->raise();
    follow(e);
    return;
  }
  // The window system's move keeps the mouse where the last event saw it in the window: handed
  // over only from the event after the window caught up, the spot that was grabbed stays under
  // the mouse. Its move follows the left button only (it would wait for a left release that never
  // comes), so the other buttons move the window here.
  if (!g_move.systemAsked && g_move.button == Qt::LeftButton && w->isWindow() &&
      w->windowHandle()) {
    g_move.systemAsked = true;
    if (w->windowHandle()->startSystemMove()) {
      endMove();
      return;
    }
  }
  follow(e);
}

bool MoveWatch::eventFilter(QObject* watched, QEvent* event) {
  if (!g_move.window) {
    endMove();
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseMove: {
      // Mouse events come twice, to the window system's window and then to the widget; the
      // widget's is the one to read.
      if (!watched->isWidgetType()) return false;
      auto* e = static_cast<QMouseEvent*>(event);
      if (!(e->buttons() & g_move.button)) {
        // The button came up where we did not see it.
        endMove();
        return false;
      }
      if (watched != g_move.surface) return false;
      drag(e);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!watched->isWidgetType()) return false;
      // The surface took the press, so it takes the release too; anywhere else it goes on.
      const bool own = watched == g_move.surface;
      endMove();
      return own;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Another press starts afresh (the surface's own filter comes after this one).
      if (watched->isWidgetType()) endMove();
      return false;
    case QEvent::Hide:
      if (watched == g_move.window || !g_move.window->isVisible()) endMove();
      return false;
    case QEvent::WindowDeactivate:
      if (watched == g_move.window->window()) endMove();
      return false;
    case QEvent::ApplicationStateChange:
      if (QGuiApplication::applicationState() != Qt::ApplicationActive) endMove();
      return false;
    case QEvent::UngrabMouse:
      endMove();
      return false;
    default:
      return false;
  }
}

}  // namespace

void DragWindow::Begin(QWidget* window, QMouseEvent* event) {
  beginMove(window, window, event);
}

DragWindow::DragWindow(QWidget* window, const char* procedure, const char* module, QObject* parent)
    : QObject(parent), m_window(window), m_procedure(procedure), m_module(module) {}

void DragWindow::Attach(QWidget* surface, QWidget* window, const char* procedure,
                        const char* module) {
  surface->installEventFilter(new DragWindow(window, procedure, module, surface));
}

bool DragWindow::eventFilter(QObject* watched, QEvent* event) {
  // The rest of a move is watched program-wide, once it has begun here.
  if (event->type() != QEvent::MouseButtonPress) return false;
  auto* e = static_cast<QMouseEvent*>(event);
  ErrorTrap(m_procedure, m_module, [&] { beginMove(watched, m_window, e); });
  return true;
}

void PassWheel(QWheelEvent* event, QWidget* bar) {
  QWheelEvent turn(bar->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                   event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                   event->phase(), event->inverted(), event->source());
  QCoreApplication::sendEvent(bar, &turn);
  event->accept();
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

namespace {

// The skin's rules in their order, each with the controls it can reach. A control that gets the
// look is given only the rules that can match it or what it holds: the rest could not change a
// thing there, and each rule given costs every control it is given to.
enum Reach : unsigned {
  kScrollBars = 1,
  kLineEdits = 2,
  kComboBoxes = 4,
  kToolTips = 8,
  kMessageBoxes = 16,
  kDialogButtons = 32,
  kEverything = 63,
};

struct SkinRule {
  unsigned reach;
  const char* text;
};

constexpr SkinRule kSkinRules[] = {
    {kScrollBars | kComboBoxes, R"(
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
QScrollBar::add-page, QScrollBar::sub-page { background: none; })"},
    {kLineEdits | kComboBoxes, R"(
QLineEdit {
  background: #3a0606; color: #ff3020; font-weight: bold; border: 1px solid #000000;
  border-radius: 3px; selection-background-color: #ff3020; selection-color: #200000; })"},
    {kComboBoxes, R"(
QComboBox {
  background: #141414; color: #ffc080; border: 1px solid #000000; border-radius: 3px;
  padding: 1px 6px; font-weight: bold; }
QComboBox QAbstractItemView {
  background: #141414; color: #ffc080; selection-background-color: #5a2a08; })"},
    {kToolTips, R"(
QToolTip { background: #252525; color: #ffffff; border: 1px solid #ffc080; })"},
    {kMessageBoxes, R"(
QMessageBox { background: #252525; }
QMessageBox QLabel { color: #ffffff; })"},
    {kMessageBoxes | kDialogButtons, R"(
QMessageBox QPushButton, QDialog QPushButton {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a4a4a, stop:1 #202020);
  color: #ffffff; font-weight: bold; border: 1px solid #000000; border-radius: 4px;
  padding: 4px 16px; }
QMessageBox QPushButton:pressed, QDialog QPushButton:pressed { background: #181818; })"},
    {kEverything, R"(
QLineEdit:focus, QComboBox:focus, QScrollBar:focus,
QMessageBox QPushButton:focus, QDialog QPushButton:focus { border: 1px solid #ffc080; }
)"},
};

QString rulesReaching(unsigned reach) {
  QString sheet;
  for (const SkinRule& rule : kSkinRules) {
    if (rule.reach & reach) sheet += QLatin1String(rule.text);
  }
  return sheet;
}

template <typename Widget>
bool inside(const QWidget* w) {
  for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
    if (qobject_cast<const Widget*>(a)) return true;
  }
  return false;
}

// Which of the skin's rules can match `w` or what it holds; none for most of our windows, which
// draw themselves.
unsigned reachOf(const QWidget* w) {
  if (qobject_cast<const QScrollBar*>(w)) return kScrollBars;
  if (qobject_cast<const QLineEdit*>(w)) return kLineEdits;
  if (qobject_cast<const QComboBox*>(w)) return kComboBoxes;
  if (qobject_cast<const QAbstractItemView*>(w) && inside<QComboBox>(w)) return kComboBoxes;
  if (w->inherits("QTipLabel")) return kToolTips;
  if (qobject_cast<const QMessageBox*>(w)) return kEverything;
  if (qobject_cast<const QLabel*>(w) && inside<QMessageBox>(w)) return kEverything;
  if (qobject_cast<const QPushButton*>(w) && inside<QDialog>(w)) return kDialogButtons;
  return 0;
}

const char* const kSkinHolder = "vqxSkinHolder";

// Gives `w` the rules that reach it, as a style sheet of its own. A style sheet of the program's
// own on the way up outranks the skin, as it would outrank an application style sheet: the skin
// then goes above the highest of them, to the whole of that part of the window.
void giveSkin(QWidget* w, unsigned reach) {
  QWidget* highest = nullptr;
  for (QWidget* a = w; a; a = a->parentWidget()) {
    if (a->property(kSkinHolder).toBool()) return;
    if (!a->styleSheet().isEmpty()) highest = a;
  }
  QWidget* holder = w;
  QString sheet = rulesReaching(reach);
  if (highest) {
    sheet = rulesReaching(kEverything);
    holder = highest->parentWidget();
    if (!holder) {
      holder = highest;
      sheet += highest->styleSheet();
    }
  }
  holder->setProperty(kSkinHolder, true);
  holder->setStyleSheet(sheet);
}

// Watches every widget's polish, which comes once before it is first shown or measured, and
// every move to another parent: a button polished in a button box before the box went into a
// dialog is a dialog's button from then on.
class SkinScope : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Polish) {
      if (const unsigned reach = reachOf(w)) giveSkin(w, reach);
    } else if (event->type() == QEvent::ParentChange) {
      QList<QWidget*> moved = w->findChildren<QWidget*>();
      moved.prepend(w);
      for (QWidget* m : moved) {
        if (!m->testAttribute(Qt::WA_WState_Polished)) continue;
        if (const unsigned reach = reachOf(m)) giveSkin(m, reach);
      }
    }
    return false;
  }
};

}  // namespace

QString SkinStyleSheet() {
  return rulesReaching(kEverything);
}

QObject* ApplySkinStyle(QApplication& app) {
  // An application style sheet would put every widget through the style sheet machinery, which
  // costs each some kilobytes and its share of the start; the skin reaches a few dozen controls.
  auto* scope = new SkinScope(&app);
  app.installEventFilter(scope);
  return scope;
}

}  // namespace vqx::ui
