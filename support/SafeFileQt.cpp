// The saves where the system's own calls are not there (Windows): Qt's QSaveFile and QFile.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "support/SafeFile.h"
#include "support/VqxError.h"

namespace vqx {

namespace {

const QString kFolderText = QStringLiteral("It is a folder, not a file");
const QString kNotPlainText = QStringLiteral("It is not a plain file");
const QString kNoFolderText = QStringLiteral("The folder does not exist");

}  // namespace

// Exists only between a successful open and the end of the replacement; a null state is what
// isOpen reports as not open.
struct QtFileReplacement::State {
  QSaveFile file;
};

QtFileReplacement::QtFileReplacement() = default;
// Leaving without a commit drops the written bytes, so the older file stays as it was.
QtFileReplacement::~QtFileReplacement() {
  cancel();
}

bool QtFileReplacement::isOpen() const {
  return m_state && m_state->file.isOpen();
}

void QtFileReplacement::cancel() {
  if (isOpen()) m_state->file.cancelWriting();
  m_state.reset();
}

FileStatus QtFileReplacement::open(const QString& path) {
  // Any replacement still open is dropped before a new one starts.
  cancel();
  const QFileInfo info(path);
  if (info.isDir()) return {err::kPathFileAccess, kFolderText};
  if (info.exists() && !info.isFile()) return {err::kPathFileAccess, kNotPlainText};
  m_state = std::make_unique<State>();
  m_state->file.setFileName(path);
  if (!m_state->file.open(kReplacementMode)) {
    // The status is read before the reset, since the QSaveFile holding the error goes with the
    // state.
    const FileStatus status = StatusOf(m_state->file, err::kPathFileAccess);
    m_state.reset();
    // A missing folder gets its own number rather than Qt's open failure.
    if (!info.absoluteDir().exists()) return {err::kPathNotFound, kNoFolderText};
    return status;
  }
  return {};
}

FileStatus QtFileReplacement::write(const char* data, qint64 size) {
  if (!isOpen()) return {err::kPathFileAccess, QStringLiteral("The file is not open")};
  FileStatus s = WriteAll(m_state->file, data, size);
  // After a failed write the replacement is gone, so a later commit answers that the file is not
  // open.
  if (!s.ok()) cancel();
  return s;
}

FileStatus QtFileReplacement::commit() {
  if (!isOpen()) return {err::kPathFileAccess, QStringLiteral("The file is not open")};
  FileStatus s = CommitReplacement(m_state->file);
  // The state is dropped on success and failure alike.
  m_state.reset();
  return s;
}

FileStatus ReadWholeFileWithQt(const QString& path, qint64 maxBytes, QByteArray& data) {
  data.clear();
  const QFileInfo info(path);
  if (!info.exists()) return {err::kFileNotFound, QStringLiteral("File not found")};
  if (info.isDir()) return {err::kPathFileAccess, kFolderText};
  // A pipe or a device could block the read for ever or never end.
  if (!info.isFile()) return {err::kPathFileAccess, kNotPlainText};
  if (info.size() > maxBytes) {
    return {kFileTooLarge, QStringLiteral("The file is too large (%1 bytes; at most %2 are read)")
                               .arg(info.size())
                               .arg(maxBytes)};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return StatusOf(file, err::kPathFileAccess);
  // One byte past the measured size shows growth: measured 10 with maxBytes 100, 11 bytes read
  // means a second read of up to 90 more, and 101 in all is refused below.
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
    return {kFileTooLarge,
            QStringLiteral("The file is too large (more than %1 bytes)").arg(maxBytes)};
  }
  return {};
}

}  // namespace vqx
