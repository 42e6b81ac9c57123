#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace vqx {
class SimulatedVqx;
}

namespace vqx::test {

// A folder of the test's own, removed when it goes.
class TempDir {
 public:
  QString path(const QString& name = {}) const {
    return name.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + name;
  }

 private:
  QTemporaryDir m_dir;
};

QByteArray ReadFile(const QString& path);
// A Unix stream socket bound to `path` (as bytes), listening to nobody: what a server that was
// killed leaves behind, or one that is about to listen. The caller closes it.
int BoundUnixSocket(const QByteArray& path);
void WriteFile(const QString& path, const QByteArray& bytes);

// The error log's content, and a fresh empty log for the next check.
QString LogText();
void ClearLog();

// Runs the event loop until `done` holds or `ms` have passed, and says whether it held.
// `eachTurn` runs before every look at `done` (to move a simulated wire on, say).
bool WaitFor(const std::function<bool()>& done, int ms = 5000,
             const std::function<void()>& eachTurn = {});

// Lets whatever is still on the simulated preamp's wire come through, then holds when the
// preamp took every message addressed to it; otherwise it names those it refused. The preamp
// refuses what it is not known to take, so this is how a test finds out that the editor put
// something new on the wire.
::testing::AssertionResult NothingRefused(SimulatedVqx& preamp);

}  // namespace vqx::test

// Readable failure messages for Qt's texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (const QString& s : l) *os << " \"" << s.toStdString() << '"';
  *os << " }";
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
  *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE
