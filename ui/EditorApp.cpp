#include "ui/EditorApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>

#include <deque>

#include "ui/mdiMain.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Skin.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/windows/frmAbout.h"
#include "ui/windows/frmAboutControls.h"
#include "ui/windows/frmCompare.h"
#include "ui/windows/frmFind.h"
#include "ui/windows/frmHelp.h"
#include "ui/windows/frmMIDIMonitor.h"
#include "ui/windows/frmMappingStore.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmTools.h"
#include "ui/windows/frmWarning.h"

namespace vqx::ui {

void ApplySkin(QApplication& app) {
  app.setFont(art::CaptionFont(9));
  QPalette palette;
  palette.setColor(QPalette::Window, art::kPanel);
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Base, QColor(0x14, 0x14, 0x14));
  palette.setColor(QPalette::Text, art::kTitle);
  palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
  palette.setColor(QPalette::ButtonText, Qt::white);
  palette.setColor(QPalette::Highlight, QColor(0x5a, 0x2a, 0x08));
  palette.setColor(QPalette::HighlightedText, art::kTitle);
  app.setPalette(palette);
  ApplySkinStyle(app);
}

namespace {

// Watches a window for its first paint. The paint event of the window itself comes before its
// children are painted and the frame is handed over: what waits for the first frame runs when the
// event loop is back, after all of that.
class FirstPaintWatch : public QObject {
 public:
  explicit FirstPaintWatch(QWidget* window) : QObject(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_painted) {
      m_painted = true;
      watched->removeEventFilter(this);
      QMetaObject::invokeMethod(
          this, [this] { painted(); }, Qt::QueuedConnection);
    }
    return false;
  }
  virtual void painted() = 0;

 private:
  bool m_painted = false;
};

class FirstPaint : public FirstPaintWatch {
 public:
  FirstPaint(QWidget* window, QElapsedTimer started, std::function<void(qint64)> done)
      : FirstPaintWatch(window), m_started(started), m_done(std::move(done)) {}

 protected:
  void painted() override {
    const qint64 ms = m_started.elapsed();
    auto done = std::move(m_done);
    deleteLater();
    done(ms);
  }

 private:
  QElapsedTimer m_started;
  std::function<void(qint64)> m_done;
};

// What waits for a window's first frame. Found again by its name among the window's children.
class FirstPaintWork : public FirstPaintWatch {
 public:
  static constexpr int kLimitMs = 1000;

  explicit FirstPaintWork(QWidget* window) : FirstPaintWatch(window) {
    setObjectName(QStringLiteral("FirstPaintWork"));
    QTimer::singleShot(kLimitMs, this, [this] { due(); });
  }
  static FirstPaintWork* of(QWidget* window) {
    return window->findChild<FirstPaintWork*>(QStringLiteral("FirstPaintWork"),
                                              Qt::FindDirectChildrenOnly);
  }
  // Work given after the first frame waits for nothing but the event loop.
  void add(std::function<void()> work) {
    m_work.push_back(std::move(work));
    if (m_due) {
      QMetaObject::invokeMethod(
          this, [this] { runAll(); }, Qt::QueuedConnection);
    }
  }
  // Also from inside a work that needs the ones before it: the rest runs then, in order.
  void runAll() {
    while (!m_work.empty()) {
      auto work = std::move(m_work.front());
      m_work.pop_front();
      work();
    }
  }

 protected:
  void painted() override { due(); }

 private:
  void due() {
    m_due = true;
    runAll();
  }

  std::deque<std::function<void()>> m_work;
  bool m_due = false;
};

}  // namespace

void ReportFirstPaint(QWidget* window, QElapsedTimer started, std::function<void(qint64)> done) {
  new FirstPaint(window, started, std::move(done));
}

void AfterFirstPaint(QWidget* window, std::function<void()> work) {
  FirstPaintWork* waiting = FirstPaintWork::of(window);
  if (!waiting) waiting = new FirstPaintWork(window);
  waiting->add(std::move(work));
}

void FinishFirstPaintWork(QWidget* window) {
  if (FirstPaintWork* waiting = FirstPaintWork::of(window)) waiting->runAll();
}

bool OpenAtStart(mdiMain& main, const QString& name) {
  // A window opened before the frame was first painted sees the MIDI devices all the same.
  FinishFirstPaintWork(&main);
  if (name == QLatin1String("about")) {
    auto* about = new frmAbout(&main);
    about->show();
    about->raise();
    about->setFocus();
  } else if (name == QLatin1String("keyword")) {
    auto* about = new frmAbout(&main);
    about->show();
    for (const int key : {Qt::Key_K, Qt::Key_B, Qt::Key_W}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(about, &press);
    }
  } else if (name == QLatin1String("help")) {
    frmHelp::Show(&main);
  } else if (name == QLatin1String("warning")) {
    auto* warning = new frmWarning(&main);
    warning->setAttribute(Qt::WA_DeleteOnClose);
    warning->open();
  } else if (name == QLatin1String("about-buttonex")) {
    (new frmAboutButtonEx(&main))->open();
  } else if (name == QLatin1String("about-digitaldisplay")) {
    (new frmAboutDigitalDisplay(&main))->open();
  } else if (name == QLatin1String("about-liquiddisplay")) {
    (new frmAboutLiquidDisplay(&main))->open();
  } else if (name == QLatin1String("tools-options")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnOption->click();
  } else if (name == QLatin1String("tools-import")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnImport->click();
  } else if (name == QLatin1String("tools-export")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnExport->click();
  } else if (name == QLatin1String("store")) {
    (new frmPatchStore(&main, main.context()))->open();
  } else if (name == QLatin1String("sort")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnSort->click();
  } else if (name == QLatin1String("mapping")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnMIDIMapping->click();
  } else if (name == QLatin1String("mapping-entry")) {
    (new frmMappingStore(&main, 13, main.context().library().MappingTable()[13]))->open();
  } else if (name == QLatin1String("receive")) {
    main.showReceive();
  } else if (name == QLatin1String("send")) {
    main.showSend();
  } else if (name == QLatin1String("realtime")) {
    main.EnterRealTime();
  } else if (name == QLatin1String("board")) {
    main.showBoard();
  } else if (name == QLatin1String("compare")) {
    frmCompare::Open(main.context(), &main);
  } else if (name == QLatin1String("find")) {
    frmFind::Open(main.context(), &main);
  } else if (name == QLatin1String("monitor")) {
    frmMIDIMonitor::Open(main.context(), &main);
  } else {
    return false;
  }
  return true;
}

}  // namespace vqx::ui
