// The recovery copies where there is no flock and no opening beside a folder's handle (Windows),
// on Qt's QLockFile and QSaveFile. The copies, their companions and the locks are named as on
// Linux, and a copy is still offered only when the editor that kept it is gone: QLockFile takes
// over a lock only when the process written in it no longer runs. Not kept here: the owner and
// mode of the folder and files (the folder lies in the user's own profile), and the refusal of
// a name that a link took between the look and the write.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "context/RecoveryCopies.h"
#include "files/modFileHandling.h"
#include "support/FileName.h"
#include "support/VqxError.h"

namespace vqx {

namespace {

const QString kPrefix = QStringLiteral("recovery-");
const QString kCopyEnd = QStringLiteral(".vqx");
const QString kNameEnd = QStringLiteral(".vqx.name");
const QString kLockEnd = QStringLiteral(".lock");
constexpr qint64 kMaxNameBytes = 64 * 1024;

// The locks held, by the numbers that stand for them where Linux keeps a descriptor.
std::map<int, std::unique_ptr<QLockFile>>& heldLocks() {
  static std::map<int, std::unique_ptr<QLockFile>> locks;
  return locks;
}

int holdLock(std::unique_ptr<QLockFile> lock) {
  static int next = 0;
  heldLocks()[next] = std::move(lock);
  return next++;
}

// Lets the lock go. QLockFile takes its file away with it: a copy without a lock file is one
// whose editor is gone, as one with a lock file nobody holds is.
void releaseLock(int lock) {
  const auto it = heldLocks().find(lock);
  if (it == heldLocks().end()) return;
  it->second->unlock();
  heldLocks().erase(it);
}

// A lock that only an ended process leaves to another.
std::unique_ptr<QLockFile> tryLock(const QString& path) {
  auto lock = std::make_unique<QLockFile>(path);
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return nullptr;
  return lock;
}

QString fileOf(const QString& id, const QString& ending) {
  return kPrefix + id + ending;
}

bool isId(const QString& id) {
  if (id.isEmpty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-';
  });
}

QString newId() {
  return QStringLiteral("%1-%2")
      .arg(QCoreApplication::applicationPid())
      .arg(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
}

QString inFolder(const QString& name) {
  return RecoveryStore::Folder() + QLatin1Char('/') + name;
}

bool ownPlainFile(const QString& name) {
  const QFileInfo info(inFolder(name));
  return info.isFile() && !info.isSymLink();
}

// The recovery folder, made when missing if `create`; false with the reason when it cannot be
// used, false with an empty reason when it is simply not there.
bool openFolder(bool create, FileStatus& status) {
  const QString folder = RecoveryStore::Folder();
  const QString shown = QDir::toNativeSeparators(folder);
  status = {};
  if (create && !QDir().mkpath(folder)) {
    status = {err::kPathFileAccess, QStringLiteral("The folder %1 cannot be made").arg(shown)};
    return false;
  }
  const QFileInfo info(folder);
  if (!info.exists()) return false;
  if (info.isSymLink() || !info.isDir()) {
    status = {err::kPathFileAccess, QStringLiteral("%1 is a link or no folder; copies are kept "
                                                   "only in a folder of the editor's own")
                                        .arg(shown)};
    return false;
  }
  return true;
}

QStringList namesIn() {
  return QDir(RecoveryStore::Folder())
      .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Removes the files of copy `id`: the copy, its companion, the temporaries of a write cut short
// and last the lock `lock`, which the caller holds.
void removeFiles(const QString& id, int lock) {
  const auto remove = [](const QString& name) {
    if (ownPlainFile(name)) QFile::remove(inFolder(name));
  };
  const QString temporary = QLatin1Char('.') + kPrefix + id + QLatin1Char('-');
  for (const QString& name : namesIn()) {
    if (name.startsWith(temporary) || name.startsWith(QLatin1Char('.') + temporary)) remove(name);
  }
  remove(fileOf(id, kCopyEnd));
  remove(fileOf(id, kNameEnd));
  releaseLock(lock);
}

// Writes the file `name` in the folder through `write`, which replaces it only once written in
// full. Whatever stands at `name` that is no plain file is left alone and refused.
FileStatus placeFile(const QString& name, const std::function<FileStatus(const QString&)>& write) {
  const QFileInfo target(inFolder(name));
  if ((target.exists() || target.isSymLink()) && !ownPlainFile(name)) {
    return {err::kPathFileAccess,
            QStringLiteral("%1 is no plain file of the editor's own (a link, a folder or a "
                           "file of another user); it is left alone")
                .arg(QDir::toNativeSeparators(target.filePath()))};
  }
  return write(target.filePath());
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
  return m_folder + QLatin1Char('/') + fileOf(m_id, kCopyEnd);
}

void RecoveryCopy::release() {
  // Its lock file stays, unlocked, for the next start to take.
  releaseLock(m_lock);
  m_lock = -1;
}

// ---- the store

RecoveryStore::RecoveryStore() : m_id(newId()) {}

RecoveryStore::~RecoveryStore() {
  releaseLock(m_lock);
}

QString RecoveryStore::Folder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath();
  return base + QStringLiteral("/Corvane Amplification/VQX-Editor/recovery");
}

QString RecoveryStore::ownCopy() const {
  return Folder() + QLatin1Char('/') + fileOf(m_id, kCopyEnd);
}

FileStatus RecoveryStore::takeLock(int) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) m_id = newId();
    const QString name = inFolder(fileOf(m_id, kLockEnd));
    // A new name, so that no lock another editor holds or left can become ours.
    if (QFileInfo::exists(name)) continue;
    if (std::unique_ptr<QLockFile> lock = tryLock(name)) {
      m_lock = holdLock(std::move(lock));
      return {};
    }
  }
  return {err::kPathFileAccess, QStringLiteral("No lock for the recovery copy can be had in %1")
                                    .arg(QDir::toNativeSeparators(Folder()))};
}

FileStatus RecoveryStore::keep(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                               const QString& libraryFile) {
  FileStatus status;
  if (!openFolder(true, status)) return status;
  // The lock first: a copy is never seen without the lock of the editor that keeps it.
  if (m_lock >= 0 && !QFileInfo::exists(inFolder(fileOf(m_id, kLockEnd)))) {
    releaseLock(m_lock);
    m_lock = -1;
  }
  if (m_lock < 0) {
    if (status = takeLock(0); !status.ok()) return status;
  }
  const QByteArray name = NameBytes(libraryFile);
  status = placeFile(fileOf(m_id, kNameEnd),
                     [&](const QString& file) { return WriteWholeFile(file, name); });
  if (!status.ok()) return status;
  return placeFile(fileOf(m_id, kCopyEnd), [&](const QString& file) -> FileStatus {
    const Outcome written = WriteLibraryFile(file, patches, mapping);
    if (written) return {};
    return {written.number ? written.number : err::kPathFileAccess, written.message};
  });
}

void RecoveryStore::drop() {
  if (m_lock < 0) return;
  FileStatus status;
  if (openFolder(false, status)) {
    removeFiles(m_id, m_lock);
  } else {
    releaseLock(m_lock);
  }
  m_lock = -1;
}

namespace {

// The single copy of versions before copies of their own, beside the folder: moved in under a
// name of its own, to be offered like any other.
void takeInOlderCopy() {
  const QString above = QFileInfo(RecoveryStore::Folder()).absolutePath();
  const QFileInfo older(above + QStringLiteral("/recovery.vqx"));
  if (!older.isFile() || older.isSymLink()) return;
  const QString id = QStringLiteral("older-") + newId();
  const QFileInfo olderName(above + QStringLiteral("/recovery.vqx.name"));
  if (olderName.isFile() && !olderName.isSymLink()) {
    QFile::rename(olderName.filePath(), inFolder(fileOf(id, kNameEnd)));
  }
  QFile::rename(older.filePath(), inFolder(fileOf(id, kCopyEnd)));
}

}  // namespace

std::vector<RecoveryCopy> RecoveryStore::claimWaiting() {
  std::vector<RecoveryCopy> copies;
  FileStatus status;
  if (!openFolder(
          QFileInfo::exists(QFileInfo(Folder()).absolutePath() + QStringLiteral("/recovery.vqx")),
          status)) {
    return copies;
  }
  takeInOlderCopy();
  std::map<QString, bool> ids;  // id, whether there is a copy
  for (const QString& name : namesIn()) {
    if (!name.startsWith(kPrefix)) continue;
    if (name.endsWith(kCopyEnd)) {
      const QString id = name.mid(kPrefix.size(), name.size() - kPrefix.size() - kCopyEnd.size());
      if (isId(id)) ids[id] = true;
    } else if (name.endsWith(kLockEnd)) {
      const QString id = name.mid(kPrefix.size(), name.size() - kPrefix.size() - kLockEnd.size());
      if (isId(id)) ids.try_emplace(id, false);
    }
  }
  for (const auto& [id, hasCopy] : ids) {
    if (id == m_id) continue;
    const QString copyName = fileOf(id, kCopyEnd);
    if (hasCopy && !ownPlainFile(copyName)) continue;
    // Held: its editor runs (or another start is asking about it right now).
    std::unique_ptr<QLockFile> taken = tryLock(inFolder(fileOf(id, kLockEnd)));
    if (!taken) continue;
    const int lock = holdLock(std::move(taken));
    if (!ownPlainFile(copyName)) {
      removeFiles(id, lock);
      continue;
    }
    RecoveryCopy copy;
    copy.m_folder = Folder();
    copy.m_id = id;
    copy.m_keptAt = QFileInfo(inFolder(copyName)).lastModified();
    const QString nameName = fileOf(id, kNameEnd);
    QByteArray libraryFile;
    if (ownPlainFile(nameName) &&
        ReadWholeFile(inFolder(nameName), kMaxNameBytes, libraryFile).ok()) {
      copy.m_libraryFile = NameFromBytes(libraryFile);
    }
    copy.m_lock = lock;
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
  if (openFolder(false, status)) {
    removeFiles(copy.m_id, std::exchange(copy.m_lock, -1));
  } else {
    copy.release();
  }
}

}  // namespace vqx
