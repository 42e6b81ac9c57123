// The yardstick for the editor's memory: a bare Qt Widgets window with a label and a button,
// shown, painted and closed after a second, measured the same way as `vqx-editor --walk`. What
// the editor needs above it is ours; what this needs is Qt's and the platform's.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("A bare Qt Widgets window")));
  layout->addWidget(new QPushButton(QStringLiteral("OK")));
  window.show();
  QTimer::singleShot(1000, &app, &QCoreApplication::quit);
  return QApplication::exec();
}
