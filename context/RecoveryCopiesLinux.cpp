#include "context/RecoveryCopies.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "files/modFileHandling.h"
#include "support/FileName.h"
#include "support/Retried.h"
#include "support/VqxError.h"

namespace vqx {

namespace {

const QByteArray kPrefix = QByteArrayLiteral("recovery-");
const QByteArray kCopyEnd = QByteArrayLiteral(".vqx");
const QByteArray kNameEnd = QByteArrayLiteral(".vqx.name");
const QByteArray kLockEnd = QByteArrayLiteral(".lock");
// A companion names a file; no longer name is read from it.
constexpr qint64 kMaxNameBytes = 64 * 1024;

QString systemReason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

FileStatus failed(int number, const QString& text) {
  return {number, text};
}

// A file descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  int take() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

QByteArray fileOf(const QString& id, const QByteArray& ending) {
  return kPrefix + id.toLatin1() + ending;
}

// The ids are ours: letters, digits and '-', so that a name in the folder that holds anything
// else is no copy of ours.
bool isId(const QByteArray& id) {
  if (id.isEmpty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

QString newId() {
  return QStringLiteral("%1-%2")
      .arg(::getpid())
      .arg(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
}

// What stands at `name` in the folder, without following a link: true for a plain file of
// this user.
bool ownPlainFile(int folder, const QByteArray& name, struct stat* out = nullptr) {
  struct stat st {};
  if (fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (out) *out = st;
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool exists(int folder, const QByteArray& name) {
  struct stat st {};
  return fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the lock `fd` is still the file named `name` in the folder: a lock file removed (or
// replaced) after it was opened locks nothing.
bool stillNamed(int folder, const QByteArray& name, int fd) {
  struct stat named {};
  struct stat held {};
  return fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// The recovery folder, opened without following a link: this user's and private (0700). Made
// (with its parents) when missing if `create`. -1 with the reason when it cannot be used; -1
// with an empty reason when it is simply not there.
int openFolder(bool create, FileStatus& status) {
  const QString folder = RecoveryStore::Folder();
  const QString shown = QDir::toNativeSeparators(folder);
  const QByteArray path = NameBytes(folder);
  if (create) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
      status = failed(
          errno == ENOSPC ? err::kDiskFull : err::kPathFileAccess,
          QStringLiteral("The folder %1 cannot be made (%2)").arg(shown, systemReason(errno)));
      return -1;
    }
  }
  Fd fd(Retried(
      [&] { return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT && !create) {
      status = {};
      return -1;
    }
    if (error == ELOOP || error == ENOTDIR) {
      status = failed(err::kPathFileAccess,
                      QStringLiteral("%1 is a link or no folder; copies are kept only in a "
                                     "folder of the editor's own")
                          .arg(shown));
    } else {
      status = failed(
          err::kPathFileAccess,
          QStringLiteral("The folder %1 cannot be opened (%2)").arg(shown, systemReason(error)));
    }
    return -1;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) {
    status = failed(err::kPathFileAccess,
                    QStringLiteral("The folder %1 belongs to another user").arg(shown));
    return -1;
  }
  // The copies hold the user's work: nobody else may list or read them.
  if ((st.st_mode & 077) != 0 && fchmod(fd.get(), 0700) != 0) {
    status =
        failed(err::kPathFileAccess, QStringLiteral("The folder %1 cannot be made private (%2)")
                                         .arg(shown, systemReason(errno)));
    return -1;
  }
  status = {};
  return fd.take();
}

// The names in the folder.
std::vector<QByteArray> namesIn(int folder) {
  std::vector<QByteArray> names;
  const int copy = ::dup(folder);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

// Removes the files of copy `id` from the folder: the copy, its companion, temporaries a write
// cut short left, and last the lock, which the caller holds. Only plain files of this user go:
// anything else found at those names (a link put there) is left as it is.
void removeFiles(int folder, const QString& id) {
  const auto remove = [folder](const QByteArray& name) {
    if (ownPlainFile(folder, name)) unlinkat(folder, name.constData(), 0);
  };
  const QByteArray temporary = '.' + kPrefix + id.toLatin1() + '-';
  for (const QByteArray& name : namesIn(folder)) {
    // Ours ('.recovery-ID-...'), and those the file writer made beside them ('..recovery-...').
    if (name.startsWith(temporary) || name.startsWith('.' + temporary)) remove(name);
  }
  remove(fileOf(id, kCopyEnd));
  remove(fileOf(id, kNameEnd));
  remove(fileOf(id, kLockEnd));
}

// Puts a file at `name` in the folder that `write` writes: first as a new private file that
// this process made (never an existing one, never through a link), then renamed into place.
// Whatever stands at `name` that is not a plain file of this user is left alone and refused.
FileStatus placeFile(int folder, const QString& folderPath, const QString& id,
                     const QByteArray& name,
                     const std::function<FileStatus(const QString&)>& write) {
  const QString shown =
      QDir::toNativeSeparators(folderPath + QLatin1Char('/') + QString::fromLatin1(name));
  const auto refusedTarget = [&] {
    return failed(err::kPathFileAccess,
                  QStringLiteral("%1 is no plain file of the editor's own (a link, a folder or a "
                                 "file of another user); it is left alone")
                      .arg(shown));
  };
  if (exists(folder, name) && !ownPlainFile(folder, name)) return refusedTarget();
  QByteArray temporary;
  for (int attempt = 0; attempt < 100 && temporary.isEmpty(); ++attempt) {
    const QByteArray candidate = '.' + kPrefix + id.toLatin1() + '-' +
                                 QByteArray::number(QRandomGenerator::global()->generate(), 36) +
                                 ".tmp";
    const int fd = Retried([&] {
      return openat(folder, candidate.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (fd >= 0) {
      ::close(fd);
      temporary = candidate;
    } else if (errno != EEXIST) {
      const int error = errno;
      return failed(error == ENOSPC || error == EDQUOT ? err::kDiskFull : err::kPathFileAccess,
                    QStringLiteral("No file can be made in %1 (%2)")
                        .arg(QDir::toNativeSeparators(folderPath), systemReason(error)));
    }
  }
  if (temporary.isEmpty()) {
    return failed(
        err::kPathFileAccess,
        QStringLiteral("No file can be made in %1").arg(QDir::toNativeSeparators(folderPath)));
  }
  const auto dropTemporary = [&](FileStatus status) {
    unlinkat(folder, temporary.constData(), 0);
    return status;
  };
  // The temporary is a plain file of ours: the writer replaces it in the folder.
  const FileStatus written = write(folderPath + QLatin1Char('/') + QString::fromLatin1(temporary));
  if (!written.ok()) return dropTemporary(written);
  if (!ownPlainFile(folder, temporary)) {
    return dropTemporary(
        failed(err::kPathFileAccess, QStringLiteral("The copy written in %1 is gone")
                                         .arg(QDir::toNativeSeparators(folderPath))));
  }
  // Looked at again just before: whatever came meanwhile is not replaced either.
  if (exists(folder, name) && !ownPlainFile(folder, name)) return dropTemporary(refusedTarget());
  if (renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
    return dropTemporary(
        failed(err::kPathFileAccess,
               QStringLiteral("%1 cannot be replaced (%2)").arg(shown, systemReason(errno))));
  }
  fsync(folder);
  return {};
}

}  // namespace

// ---- a copy claimed

RecoveryCopy::RecoveryCopy(RecoveryCopy&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_id(std::move(other.m_id)),
      m_libraryFile(std::move(other.m_libraryFile)),
      m_keptAt(std::move(other.m_keptAt)),
      m_lock(std::exchange(other.m_lock, -1)) {}

RecoveryCopy& RecoveryCopy::operator=(RecoveryCopy&& other) noexcept {
  if (this != &other) {
    release();
    m_folder = std::move(other.m_folder);
    m_id = std::move(other.m_id);
    m_libraryFile = std::move(other.m_libraryFile);
    m_keptAt = std::move(other.m_keptAt);
    m_lock = std::exchange(other.m_lock, -1);
  }
  return *this;
}

RecoveryCopy::~RecoveryCopy() {
  release();
}

QString RecoveryCopy::path() const {
  return m_folder + QLatin1Char('/') + QString::fromLatin1(fileOf(m_id, kCopyEnd));
}

void RecoveryCopy::release() {
  if (m_lock >= 0) ::close(m_lock);
  m_lock = -1;
}

// ---- the store

RecoveryStore::RecoveryStore() : m_id(newId()) {}

RecoveryStore::~RecoveryStore() {
  if (m_lock >= 0) ::close(m_lock);
}

QString RecoveryStore::Folder() {
  // With the user's data, where the error log is unless VQX_LOG_DIR moves that.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath();
  return base + QStringLiteral("/Corvane Amplification/VQX-Editor/recovery");
}

QString RecoveryStore::ownCopy() const {
  return Folder() + QLatin1Char('/') + QString::fromLatin1(fileOf(m_id, kCopyEnd));
}

FileStatus RecoveryStore::takeLock(int folder) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) m_id = newId();
    const QByteArray name = fileOf(m_id, kLockEnd);
    // Made new, so that no lock another editor holds or left can become ours.
    Fd fd(Retried([&] {
      return openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    }));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      const int error = errno;
      return failed(error == ENOSPC || error == EDQUOT ? err::kDiskFull : err::kPathFileAccess,
                    QStringLiteral("No file can be made in %1 (%2)")
                        .arg(QDir::toNativeSeparators(Folder()), systemReason(error)));
    }
    // Another start that looked at the lock between its making and its locking found it free
    // and may have removed it: then it locks nothing, and another name is taken.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !stillNamed(folder, name, fd.get())) continue;
    // For a person looking at the folder: which process keeps the copy.
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    [[maybe_unused]] const ssize_t n = ::write(fd.get(), pid.constData(), pid.size());
    m_lock = fd.take();
    return {};
  }
  return failed(err::kPathFileAccess, QStringLiteral("No lock for the recovery copy can be had "
                                                     "in %1")
                                          .arg(QDir::toNativeSeparators(Folder())));
}

FileStatus RecoveryStore::keep(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                               const QString& libraryFile) {
  FileStatus status;
  const Fd folder(openFolder(true, status));
  if (folder.get() < 0) return status;
  // The lock first: a copy is never seen without the lock of the editor that keeps it. A lock
  // file removed meanwhile (the folder deleted under the running editor) locks nothing: another.
  if (m_lock >= 0 && !stillNamed(folder.get(), fileOf(m_id, kLockEnd), m_lock)) {
    ::close(m_lock);
    m_lock = -1;
  }
  if (m_lock < 0) {
    if (status = takeLock(folder.get()); !status.ok()) return status;
  }
  const QString folderPath = Folder();
  const QByteArray name = NameBytes(libraryFile);
  status = placeFile(folder.get(), folderPath, m_id, fileOf(m_id, kNameEnd),
                     [&](const QString& temporary) { return WriteWholeFile(temporary, name); });
  if (!status.ok()) return status;
  return placeFile(
      folder.get(), folderPath, m_id, fileOf(m_id, kCopyEnd),
      [&](const QString& temporary) -> FileStatus {
        const Outcome written = WriteLibraryFile(temporary, patches, mapping);
        if (written) return {};
        return {written.number ? written.number : err::kPathFileAccess, written.message};
      });
}

void RecoveryStore::drop() {
  if (m_lock < 0) return;  // no copy was ever kept
  FileStatus status;
  const Fd folder(openFolder(false, status));
  if (folder.get() >= 0) removeFiles(folder.get(), m_id);
  ::close(m_lock);
  m_lock = -1;
}

namespace {

// Versions before copies of their own kept one "recovery.vqx" (with "recovery.vqx.name") beside
// the recovery folder. A copy of that kind still there is the work of a run that crashed before
// the update: it moves into the folder under a name of its own, to be offered like any other.
// Only a plain file of this user moves; a link or anything else stays where it is, untouched.
void takeInOlderCopy(int folder) {
  const QByteArray above = NameBytes(QFileInfo(RecoveryStore::Folder()).absolutePath());
  const Fd parent(Retried(
      [&] { return ::open(above.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
  if (parent.get() < 0) return;
  const QByteArray older = QByteArrayLiteral("recovery.vqx");
  if (!ownPlainFile(parent.get(), older)) return;
  const QString id = QStringLiteral("older-") + newId();
  const QByteArray olderName = older + QByteArrayLiteral(".name");
  // The file it belonged to first, so that the copy is never offered without it when it has one.
  if (ownPlainFile(parent.get(), olderName)) {
    ::renameat(parent.get(), olderName.constData(), folder, fileOf(id, kNameEnd).constData());
  }
  ::renameat(parent.get(), older.constData(), folder, fileOf(id, kCopyEnd).constData());
}

}  // namespace

std::vector<RecoveryCopy> RecoveryStore::claimWaiting() {
  std::vector<RecoveryCopy> copies;
  FileStatus status;
  const Fd folder(openFolder(
      QFileInfo::exists(QFileInfo(Folder()).absolutePath() + QStringLiteral("/recovery.vqx")),
      status));
  if (folder.get() < 0) return copies;
  takeInOlderCopy(folder.get());
  const QString folderPath = Folder();
  // The copies, and the locks of editors that may have kept none.
  std::map<QByteArray, bool> ids;  // id, whether there is a copy
  for (const QByteArray& name : namesIn(folder.get())) {
    if (!name.startsWith(kPrefix)) continue;
    if (name.endsWith(kCopyEnd)) {
      const QByteArray id =
          name.mid(kPrefix.size(), name.size() - kPrefix.size() - kCopyEnd.size());
      if (isId(id)) ids[id] = true;
    } else if (name.endsWith(kLockEnd)) {
      const QByteArray id =
          name.mid(kPrefix.size(), name.size() - kPrefix.size() - kLockEnd.size());
      if (isId(id)) ids.try_emplace(id, false);
    }
  }
  for (const auto& [idBytes, hasCopy] : ids) {
    const QString id = QString::fromLatin1(idBytes);
    if (id == m_id) continue;
    const QByteArray copyName = fileOf(id, kCopyEnd);
    if (hasCopy && !ownPlainFile(folder.get(), copyName)) continue;
    const QByteArray lockName = fileOf(id, kLockEnd);
    Fd lock(Retried([&] {
      return openat(folder.get(), lockName.constData(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    }));
    if (lock.get() < 0) continue;
    struct stat st {};
    if (fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Held: its editor runs (or another start is asking about it right now).
    if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!stillNamed(folder.get(), lockName, lock.get())) continue;
    struct stat copyStat {};
    if (!ownPlainFile(folder.get(), copyName, &copyStat)) {
      // A lock without a copy: an editor that went before it kept one, or a copy removed
      // since. Nothing to offer; its files go.
      removeFiles(folder.get(), id);
      continue;
    }
    RecoveryCopy copy;
    copy.m_folder = folderPath;
    copy.m_id = id;
    copy.m_keptAt = QDateTime::fromSecsSinceEpoch(qint64(copyStat.st_mtime));
    const QByteArray nameName = fileOf(id, kNameEnd);
    QByteArray libraryFile;
    if (ownPlainFile(folder.get(), nameName) &&
        ReadWholeFile(folderPath + QLatin1Char('/') + QString::fromLatin1(nameName), kMaxNameBytes,
                      libraryFile)
            .ok()) {
      copy.m_libraryFile = NameFromBytes(libraryFile);
    }
    copy.m_lock = lock.take();
    copies.push_back(std::move(copy));
  }
  std::sort(copies.begin(), copies.end(),
            [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.keptAt() > b.keptAt(); });
  return copies;
}

bool RecoveryStore::read(const RecoveryCopy& copy, PatchLibraryTable& patches,
                         MappingTableTable& mapping, QString& libraryFile) {
  if (!copy.claimed()) return false;
  if (!ReadLibraryFile(copy.path(), patches, mapping)) return false;
  libraryFile = copy.libraryFile();
  return true;
}

void RecoveryStore::adopt(RecoveryCopy&& copy) {
  if (!copy.claimed()) return;
  drop();
  m_id = copy.m_id;
  m_lock = std::exchange(copy.m_lock, -1);
}

void RecoveryStore::discard(RecoveryCopy& copy) {
  if (!copy.claimed()) return;
  FileStatus status;
  const Fd folder(openFolder(false, status));
  if (folder.get() >= 0) removeFiles(folder.get(), copy.m_id);
  copy.release();
}

}  // namespace vqx
