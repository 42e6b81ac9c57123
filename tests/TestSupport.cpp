#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/modMain.h"
#include "support/clsLogFile.h"

namespace vqx::test {

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QString LogText() {
  return QString::fromUtf8(ReadFile(clsLogFile::LogPath()));
}

void ClearLog() {
  QFile::remove(clsLogFile::LogPath());
}

bool WaitFor(const std::function<bool()>& done, int ms, const std::function<void()>& eachTurn) {
  QDeadlineTimer deadline(ms);
  for (;;) {
    if (eachTurn) eachTurn();
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
}

}  // namespace vqx::test
