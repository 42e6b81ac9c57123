#include "ui/common/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <deque>

namespace vqx::ui {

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

}  // namespace vqx::ui
