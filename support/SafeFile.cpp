#include "support/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "support/VqxError.h"

namespace vqx {

namespace {
std::function<void(const QString&)>& beforeCommitHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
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
  if (beforeCommitHook()) beforeCommitHook()(file.fileName());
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

FileStatus ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& data) {
  data.clear();
  const QFileInfo info(path);
  if (!info.exists()) return {err::kFileNotFound, QStringLiteral("File not found")};
  if (info.isDir()) return {err::kPathFileAccess, QStringLiteral("It is a folder, not a file")};
  // A pipe or a device could block the read for ever or never end.
  if (!info.isFile()) return {err::kPathFileAccess, QStringLiteral("It is not a plain file")};
  if (info.size() > maxBytes) {
    return {7, QStringLiteral("The file is too large (%1 bytes; at most %2 are read)")
                   .arg(info.size())
                   .arg(maxBytes)};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return StatusOf(file, err::kPathFileAccess);
  // Read one byte more than measured, and on to one byte more than allowed only when the file
  // grew since it was measured: a buffer of the largest size for every small file is costly.
  data = file.read(info.size() + 1);
  if (data.size() > info.size() && file.error() == QFileDevice::NoError) {
    data += file.read(maxBytes + 1 - data.size());
  }
  if (file.error() != QFileDevice::NoError) {
    data.clear();
    return StatusOf(file, err::kPathFileAccess);
  }
  if (data.size() > maxBytes) {
    data.clear();
    return {7, QStringLiteral("The file is too large (more than %1 bytes)").arg(maxBytes)};
  }
  return {};
}

FileStatus WriteWholeFile(const QString& path, const QByteArray& data) {
  const QFileInfo info(path);
  if (info.isDir()) return {err::kPathFileAccess, QStringLiteral("It is a folder, not a file")};
  if (info.exists() && !info.isFile()) {
    return {err::kPathFileAccess, QStringLiteral("It is not a plain file")};
  }
  QSaveFile file(path);
  if (!file.open(kReplacementMode)) {
    if (!info.absoluteDir().exists()) {
      return {err::kPathNotFound, QStringLiteral("The folder does not exist")};
    }
    return StatusOf(file, err::kPathFileAccess);
  }
  if (FileStatus s = WriteAll(file, data.constData(), data.size()); !s.ok()) {
    file.cancelWriting();
    return s;
  }
  return CommitReplacement(file);
}

}  // namespace vqx
