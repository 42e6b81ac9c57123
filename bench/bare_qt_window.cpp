// The yardstick for the editor's memory and start-up: a bare Qt Widgets window with a label and a
// button. Without arguments it is shown, painted and closed after a second, measured the same way
// as `vqx-editor --walk`; with --first-paint it prints the milliseconds from main() to its first
// frame painted whole and quits, as `vqx-editor --first-paint` does. What the editor needs above
// it is ours; what this needs is Qt's and the platform's.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

// The editor's own report, repeated here so that both windows are timed at the same moment: the
// first frame painted whole and handed to the window system, when the event loop is back after
// the window's first paint event.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* window, QElapsedTimer started) : QObject(window), m_started(started) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_painted) {
      m_painted = true;
      watched->removeEventFilter(this);
      QMetaObject::invokeMethod(
          this,
          [this] {
            std::printf("%lld\n", static_cast<long long>(m_started.elapsed()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QElapsedTimer m_started;
  bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  QApplication app(argc, argv);
  const bool firstPaint = argc > 1 && std::strcmp(argv[1], "--first-paint") == 0;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("A bare Qt Widgets window")));
  layout->addWidget(new QPushButton(QStringLiteral("OK")));
  if (firstPaint) new FirstPaint(&window, started);
  window.show();
  if (!firstPaint) QTimer::singleShot(1000, &app, &QCoreApplication::quit);
  return QApplication::exec();
}
