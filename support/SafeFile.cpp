#include "support/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include "support/FileName.h"
#include "support/Retried.h"
#include "support/VqxError.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif
#endif

namespace vqx {

namespace {

std::function<void(const QString&)>& beforeCommitHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

void beforeCommit(const QString& path) {
  if (beforeCommitHook()) beforeCommitHook()(path);
}

const QString kFolderText = QStringLiteral("It is a folder, not a file");
const QString kNotPlainText = QStringLiteral("It is not a plain file");
const QString kNoFolderText = QStringLiteral("The folder does not exist");

}  // namespace

void SetBeforeCommitHookForTesting(std::function<void(const QString& path)> hook) {
  beforeCommitHook() = std::move(hook);
}

FileStatus WriteAll(QFileDevice& file, const char* data, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    // A write cut short is a disk filling up; the next one fails with the system's reason.
    const qint64 n = file.write(data + done, size - done);
    if (n <= 0) return StatusOf(file, err::kDiskFull);
    done += n;
  }
  return {};
}

FileStatus CommitReplacement(QSaveFile& file) {
  // A caller that opened the file with a buffer gets its last bytes checked here, since the
  // commit itself would not look.
  if (!file.flush()) {
    FileStatus s = StatusOf(file, err::kDiskFull);
    file.cancelWriting();
    return s;
  }
  beforeCommit(file.fileName());
  if (!file.commit()) return StatusOf(file, err::kPathFileAccess);
  return {};
}

FileStatus StatusOf(const QFileDevice& f, int fallback) {
  int number = fallback;
  switch (f.error()) {
    case QFileDevice::PermissionsError:
      number = err::kPermissionDenied;
      break;
    case QFileDevice::ResourceError:
      number = err::kDiskFull;
      break;
    case QFileDevice::OpenError:
      number = err::kPathFileAccess;
      break;
    default:
      break;
  }
  QString reason = f.errorString();
  if (reason.isEmpty() || reason == QStringLiteral("Unknown error")) {
    reason = QString::fromStdString(ClassicDescription(number));
  }
  return {number, reason};
}

FileStatus WriteWholeFile(const QString& path, const QByteArray& data) {
  FileReplacement file;
  if (FileStatus s = file.open(path); !s.ok()) return s;
  if (FileStatus s = file.write(data.constData(), data.size()); !s.ok()) return s;
  return file.commit();
}

#ifdef Q_OS_UNIX

namespace {

// strerror_r comes in two kinds, one returning the text and one filling the buffer.
[[maybe_unused]] const char* errorText(int, const char* buffer) {
  return buffer;
}
[[maybe_unused]] const char* errorText(const char* text, const char*) {
  return text;
}

QString systemReason(int error) {
  char buffer[256] = {};
  return QString::fromLocal8Bit(errorText(strerror_r(error, buffer, sizeof buffer), buffer));
}

bool isDiskFull(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

FileStatus systemStatus(int number, int error) {
  return {number, systemReason(error)};
}

// Opening fails for want of room only on a full disk; every other cause is an access failure.
FileStatus openStatus(int error) {
  return systemStatus(isDiskFull(error) ? err::kDiskFull : err::kPathFileAccess, error);
}

QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return path.left(slash);
}

QByteArray baseOf(const QByteArray& path) {
  return path.mid(path.lastIndexOf('/') + 1);
}

// Follows symbolic links to the file a save writes, as writing through the link would: a link
// to a file that does not exist yet makes that file. Returns 0, or the errno that stopped it.
int resolveLinks(QByteArray& path, struct stat& st, bool& exists) {
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(path.constData(), &st) != 0) {
      if (errno != ENOENT) return errno;
      exists = false;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return 0;
    }
    QByteArray link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.constData(), link.data(), link.size());
    if (n < 0) return errno;
    if (n >= link.size()) return ENAMETOOLONG;
    link.truncate(n);
    path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
  }
  return ELOOP;
}

#ifdef Q_OS_LINUX
// The names of a file's extended attributes, or nothing when the file system keeps none.
bool attributeNames(const std::function<ssize_t(char*, size_t)>& list,
                    std::set<std::string>& names) {
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = list(buffer.data(), buffer.size());
    if (got < 0 && errno == ERANGE) continue;  // an attribute came meanwhile
    if (got < 0) return false;
    buffer.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < buffer.size();) {
      const std::size_t end = buffer.find('\0', at);
      names.insert(buffer.substr(at, end - at));
      at = end == std::string::npos ? buffer.size() : end + 1;
    }
    return true;
  }
}
#endif

}  // namespace

struct FileReplacement::State {
  QString name;          // as the caller gave it, for the test hook and messages
  QByteArray target;     // the file replaced, links followed
  bool exists = false;   // whether there is an older file
  struct stat old {};    // what the older file is
  int folder = -1;       // the target's folder, where the temporary lives however it moves
  QByteArray temporary;  // the temporary's name in that folder
  int fd = -1;

  ~State() { drop(); }

  void drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temporary.isEmpty()) unlinkat(folder, temporary.constData(), 0);
    temporary.clear();
    if (folder >= 0) ::close(folder);
    folder = -1;
  }

  FileStatus fail(FileStatus status) {
    drop();
    return status;
  }

  FileStatus createTemporary() {
    // A hidden name, so that a folder listing made meanwhile does not offer it; cut to leave
    // room for the ending within the longest name the system takes.
    QByteArray base = baseOf(target);
    base.truncate(NAME_MAX - 16);
    const QByteArray letters =
        QByteArrayLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // A new file gets the usual bits that the user's umask leaves; a replacement stays private
    // until it has the older file's owner and bits.
    const mode_t mode = exists ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
      QByteArray name = '.' + base + '.';
      for (int i = 0; i < 6; ++i) name += letters[QRandomGenerator::global()->bounded(62)];
      fd = Retried([&] {
        return openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      mode);
      });
      if (fd >= 0) {
        temporary = name;
        return {};
      }
      if (errno != EEXIST) return openStatus(errno);
    }
    return openStatus(EEXIST);
  }

#ifdef Q_OS_LINUX
  // Gives the replacement exactly the older file's extended attributes, access lists included;
  // a folder's default access list may have given it others.
  bool copyAttributes() {
    std::set<std::string> wanted;
    std::set<std::string> present;
    if (!attributeNames([&](char* b, size_t s) { return listxattr(target.constData(), b, s); },
                        wanted) ||
        !attributeNames([&](char* b, size_t s) { return flistxattr(fd, b, s); }, present)) {
      return false;
    }
    for (const std::string& name : present) {
      if (!wanted.count(name) && fremovexattr(fd, name.c_str()) != 0) return false;
    }
    for (const std::string& name : wanted) {
      const ssize_t size = getxattr(target.constData(), name.c_str(), nullptr, 0);
      if (size < 0) return false;
      std::string value(static_cast<std::size_t>(size), '\0');
      const ssize_t got = getxattr(target.constData(), name.c_str(), value.data(), value.size());
      if (got != size) return false;
      if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
  }
#else
  bool copyAttributes() {
    return true;
  }
#endif

  // Makes the replacement the older file's in owner, group, attributes and bits. The owner
  // comes first: changing it clears the set-user-ID and set-group-ID bits that the mode then
  // sets. Some of it only the superuser may do, and the system clears a set-group-ID bit
  // quietly for a group the process is not in: the result is looked at, not assumed.
  bool takeOlderFilesPlace() {
    struct stat now {};
    if (fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
      return false;
    }
    if (!copyAttributes()) return false;
    if (fchmod(fd, old.st_mode & 07777) != 0) return false;
    if (fstat(fd, &now) != 0) return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
  }

  FileStatus replace() {
    beforeCommit(name);
    if (renameat(folder, temporary.constData(), AT_FDCWD, target.constData()) != 0) {
      return fail(systemStatus(err::kPathFileAccess, errno));
    }
    temporary.clear();
    // The new name must reach the disk too, or a power cut could bring the old file back.
    const int dir = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      ::close(dir);
    }
    drop();
    return {};
  }

  // Copies the complete replacement into the older file itself.
  FileStatus copyInPlace() {
    beforeCommit(name);
    const int out = Retried(
        [&] { return ::open(target.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (out < 0) return fail(openStatus(errno));
    const auto failWith = [&](FileStatus status) {
      ::close(out);
      return fail(status);
    };
    struct stat now {};
    if (fstat(out, &now) != 0) return failWith(systemStatus(err::kPathFileAccess, errno));
    if (!S_ISREG(now.st_mode)) return failWith({err::kPathFileAccess, kNotPlainText});
    struct stat written {};
    if (fstat(fd, &written) != 0) return failWith(systemStatus(err::kPathFileAccess, errno));
    const off_t size = written.st_size;
#ifdef Q_OS_LINUX
    // Room for the part the file grows by, asked for before any byte of it changes. A file
    // system that cannot reserve room is written all the same.
    if (size > now.st_size && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        isDiskFull(errno)) {
      return failWith(systemStatus(err::kDiskFull, errno));
    }
#endif
    bool touched = false;
    int error = 0;
    char buffer[64 * 1024];
    for (off_t at = 0; at < size && error == 0;) {
      const ssize_t n = Retried([&] { return pread(fd, buffer, sizeof buffer, at); });
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = Retried([&] { return pwrite(out, buffer + done, n - done, at + done); });
        if (w <= 0) {
          error = w < 0 ? errno : ENOSPC;
          break;
        }
        touched = true;
        done += w;
      }
      at += n;
    }
    if (error == 0 && ftruncate(out, size) != 0) error = errno;
    if (error == 0 && fsync(out) != 0) error = errno;
    if (error != 0 && touched) {
      // The older content is gone in part; the new one is kept whole for the user to take.
      const QString kept = DisplayName(NameFromBytes(folderOf(target) + '/' + temporary));
      temporary.clear();
      return failWith({isDiskFull(error) ? err::kDiskFull : err::kPathFileAccess,
                       QStringLiteral("%1; the file was only partly rewritten, and its complete "
                                      "new content is kept in %2")
                           .arg(systemReason(error), kept)});
    }
    if (error != 0) {
      return failWith(
          systemStatus(isDiskFull(error) ? err::kDiskFull : err::kPathFileAccess, error));
    }
    // Writing clears the set-user-ID and set-group-ID bits for a process the system does not
    // trust with them; they are put back where this process may, and said where it may not.
    if (fstat(out, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777)) {
      fchmod(out, old.st_mode & 07777);
      if (fstat(out, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777)) {
        return failWith({err::kPermissionDenied,
                         QStringLiteral("The file was rewritten, but the system took its "
                                        "permission bits from %1 to %2 and they could not be set "
                                        "back")
                             .arg(old.st_mode & 07777, 4, 8, QLatin1Char('0'))
                             .arg(now.st_mode & 07777, 4, 8, QLatin1Char('0'))});
      }
    }
    ::close(out);
    drop();
    return {};
  }
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() = default;

bool FileReplacement::isOpen() const {
  return m_state && m_state->fd >= 0;
}

void FileReplacement::cancel() {
  m_state.reset();
}

FileStatus FileReplacement::open(const QString& path) {
  m_state = std::make_unique<State>();
  State& s = *m_state;
  s.name = path;
  s.target = NameBytes(path);
  if (s.target.isEmpty()) return s.fail({err::kPathFileAccess, QStringLiteral("No file name")});
  if (const int error = resolveLinks(s.target, s.old, s.exists)) {
    if (error == ENOTDIR) return s.fail({err::kPathNotFound, kNoFolderText});
    return s.fail(systemStatus(err::kPathFileAccess, error));
  }
  if (s.exists && S_ISDIR(s.old.st_mode)) return s.fail({err::kPathFileAccess, kFolderText});
  if (s.exists && !S_ISREG(s.old.st_mode)) return s.fail({err::kPathFileAccess, kNotPlainText});
  if (!s.exists && baseOf(s.target).isEmpty()) return s.fail({err::kPathFileAccess, kFolderText});
  // A file this process may not write is not replaced either, however open the folder is: the
  // superuser may write any file, and then the file's bits stay as they were.
  if (s.exists && faccessat(AT_FDCWD, s.target.constData(), W_OK, AT_EACCESS) != 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY) {
      return s.fail({err::kPathFileAccess,
                     QStringLiteral("Existing file %1 is not writable").arg(DisplayName(path))});
    }
    return s.fail(systemStatus(err::kPathFileAccess, error));
  }
#ifdef O_PATH
  // A folder this process may enter and write but not list is still a place for the file.
  constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  s.folder = Retried([&] { return ::open(folderOf(s.target).constData(), kFolderFlags); });
  if (s.folder < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return s.fail({err::kPathNotFound, kNoFolderText});
    return s.fail(systemStatus(err::kPathFileAccess, errno));
  }
  if (FileStatus status = s.createTemporary(); !status.ok()) return s.fail(status);
  return {};
}

FileStatus FileReplacement::write(const char* data, qint64 size) {
  if (!isOpen()) return {err::kPathFileAccess, QStringLiteral("The file is not open")};
  State& s = *m_state;
  qint64 done = 0;
  while (done < size) {
    // A write cut short is a disk filling up; the next one fails with the system's reason.
    const ssize_t n = ::write(s.fd, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return s.fail(systemStatus(err::kDiskFull, n < 0 ? errno : ENOSPC));
    done += n;
  }
  return {};
}

FileStatus FileReplacement::commit() {
  if (!isOpen()) return {err::kPathFileAccess, QStringLiteral("The file is not open")};
  // Only a file that is whole on the disk may take the older one's place.
  std::unique_ptr<State> s = std::move(m_state);
  if (fsync(s->fd) != 0) {
    const int error = errno;
    return s->fail(systemStatus(isDiskFull(error) ? err::kDiskFull : err::kPathFileAccess, error));
  }
  // A replacement would leave the older file's other names holding the old content.
  if (s->exists && (s->old.st_nlink > 1 || !s->takeOlderFilesPlace())) return s->copyInPlace();
  return s->replace();
}

FileStatus ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& data) {
  data.clear();
  const QByteArray name = NameBytes(path);
  struct stat st {};
  if (name.isEmpty() || stat(name.constData(), &st) != 0) {
    if (name.isEmpty() || errno == ENOENT || errno == ENOTDIR) {
      return {err::kFileNotFound, QStringLiteral("File not found")};
    }
    return systemStatus(err::kPathFileAccess, errno);
  }
  if (S_ISDIR(st.st_mode)) return {err::kPathFileAccess, kFolderText};
  // A pipe or a device could block the read for ever or never end.
  if (!S_ISREG(st.st_mode)) return {err::kPathFileAccess, kNotPlainText};
  if (st.st_size > maxBytes) {
    return {kFileTooLarge, QStringLiteral("The file is too large (%1 bytes; at most %2 are read)")
                               .arg(st.st_size)
                               .arg(maxBytes)};
  }
  // Not blocking: a pipe put in the file's place since the look above must not hang the open.
  const int fd = Retried(
      [&] { return ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return openStatus(errno);
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return {err::kPathFileAccess, kNotPlainText};
  }
  // One byte more than measured, and on to one byte more than allowed only when the file grew
  // since it was measured: a buffer of the largest size for every small file is costly.
  qint64 capacity = std::min<qint64>(opened.st_size, maxBytes) + 1;
  data.resize(capacity);
  qint64 size = 0;
  int error = 0;
  for (;;) {
    if (size == capacity) {
      if (capacity > maxBytes) break;
      capacity = maxBytes + 1;
      data.resize(capacity);
    }
    const ssize_t n = ::read(fd, data.data() + size, static_cast<size_t>(capacity - size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    size += n;
  }
  ::close(fd);
  if (error != 0) {
    data.clear();
    return systemStatus(err::kPathFileAccess, error);
  }
  if (size > maxBytes) {
    data.clear();
    return {kFileTooLarge,
            QStringLiteral("The file is too large (more than %1 bytes)").arg(maxBytes)};
  }
  data.truncate(size);
  return {};
}

#else  // no POSIX calls: QtFileReplacement's saves, which keep what Qt can

struct FileReplacement::State {
  QtFileReplacement file;
};

FileReplacement::FileReplacement() : m_state(std::make_unique<State>()) {}
FileReplacement::~FileReplacement() = default;

bool FileReplacement::isOpen() const {
  return m_state->file.isOpen();
}

void FileReplacement::cancel() {
  m_state->file.cancel();
}

FileStatus FileReplacement::open(const QString& path) {
  return m_state->file.open(path);
}

FileStatus FileReplacement::write(const char* data, qint64 size) {
  return m_state->file.write(data, size);
}

FileStatus FileReplacement::commit() {
  return m_state->file.commit();
}

FileStatus ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& data) {
  return ReadWholeFileWithQt(path, maxBytes, data);
}

#endif

}  // namespace vqx
