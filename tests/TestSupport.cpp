/*
 * Helpers the tests share: reading and writing files, a Unix socket that is bound but never
 * listens, the error log's text, a wait that turns the event loop until a condition holds or time
 * runs out, and a gtest check on the simulated preamp's refusals. WaitFor is how tests let queued
 * events and a simulated wire move on. NothingRefused first runs the preamp to idle, so messages
 * still on the wire are counted too.
 */
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "core/modMain.h"
#include "sim/SimulatedVqx.h"
#include "support/clsLogFile.h"

namespace vqx::test {

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, so a log that ClearLog removed gives an empty
  // LogText.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A fatal assertion here returns only from this helper; the calling test goes on unless it
  // checks for a fatal failure.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

int BoundUnixSocket(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path or longer is refused, so the zeroed address always keeps a zero
  // byte after the copied path.
  if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // When socket() fails, fd is already negative and is returned as it is; a failed bind closes the
  // socket before returning -1.
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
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
    // done is looked at before the deadline, so a condition that already holds wins even with ms
    // of 0.
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    // Blocks at most 5 ms for new events, so eachTurn and done run again soon even when nothing is
    // posted.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
}

::testing::AssertionResult NothingRefused(SimulatedVqx& preamp) {
  preamp.advanceTo(preamp.idleAt());
  const std::size_t refused = preamp.counters().refused;
  if (refused == 0) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "the preamp refused " << refused << " message(s):";
  // Its log keeps a bounded tail; the last few refusals say enough.
  int listed = 0;
  for (const SimulatedVqx::Received& r : preamp.log()) {
    // Only refused entries advance listed; after the eighth the rest are skipped, though the total
    // above counts them all.
    if (!r.refused || ++listed > 8) continue;
    failure << (listed > 1 ? ";" : "") << " " << r.bytes.size() << " bytes";
    if (r.bytes.size() == 137) failure << ", block " << int(r.bytes[6]);
    failure << " at " << r.time << " s";
  }
  return failure;
}

}  // namespace vqx::test
