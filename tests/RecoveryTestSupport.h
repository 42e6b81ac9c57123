#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "context/EditorContext.h"
#include "files/modFileHandling.h"
#include "tests/ProcessLimits.h"
#include "tests/TestSupport.h"

namespace vqx::test {

// The recovery folder emptied: no copy of an earlier test is offered in the next.
inline void ClearRecoveryFolder() {
  QDir(EditorContext::RecoveryFolder()).removeRecursively();
}

inline QString RecoveryPath(const QString& id, const QString& ending) {
  return EditorContext::RecoveryFolder() + QStringLiteral("/recovery-") + id + ending;
}

// What an editor that was killed leaves in the recovery folder: its copy of `patches`, the
// companion naming `libraryFile`, and its lock file, which nobody holds any longer (a stale
// lock). The copy dates from `keptAt` when given. Gives the copy's path.
inline QString LeaveCopyOfKilledEditor(const QString& id, const PatchLibraryTable& patches,
                                       const MappingTableTable& mapping, const QString& libraryFile,
                                       const QDateTime& keptAt = {}) {
  QDir().mkpath(EditorContext::RecoveryFolder());
  const QString copy = RecoveryPath(id, QStringLiteral(".vqx"));
  EXPECT_TRUE(WriteLibraryFile(copy, patches, mapping));
  WriteFile(copy + QStringLiteral(".name"), libraryFile.toUtf8());
  WriteFile(RecoveryPath(id, QStringLiteral(".lock")), "4242\n");
  if (keptAt.isValid()) {
    QFile file(copy);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(keptAt, QFileDevice::FileModificationTime));
  }
  return copy;
}

// Another process that holds a lock file as a running editor does, until it is killed with
// SIGKILL, as a crash or kill -9 ends an editor. The child makes only system calls.
class LockHoldingProcess {
 public:
  explicit LockHoldingProcess(const QString& lockFile) {
    const QByteArray path = QFile::encodeName(lockFile);
    int ready[2];
    if (pipe(ready) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
      const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) _exit(1);
      for (;;) pause();
    }
    ::close(ready[1]);
    char ok = 'n';
    if (m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y') m_holding = true;
    ::close(ready[0]);
  }
  ~LockHoldingProcess() { kill(); }
  LockHoldingProcess(const LockHoldingProcess&) = delete;
  LockHoldingProcess& operator=(const LockHoldingProcess&) = delete;

  bool holding() const { return m_holding; }
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_holding = false;
  }

 private:
  pid_t m_pid = -1;
  bool m_holding = false;
};

}  // namespace vqx::test
