#include "support/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "support/VqxError.h"

namespace vqx {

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
  if (!file.open(QIODevice::WriteOnly)) {
    if (!info.absoluteDir().exists()) {
      return {err::kPathNotFound, QStringLiteral("The folder does not exist")};
    }
    return StatusOf(file, err::kPathFileAccess);
  }
  if (file.write(data) != data.size()) {
    FileStatus s = StatusOf(file, err::kDiskFull);
    file.cancelWriting();
    return s;
  }
  if (!file.commit()) return StatusOf(file, err::kPathFileAccess);
  return {};
}

}  // namespace vqx
