#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <functional>

namespace vqx {

// The outcome of a whole-file read or write: a classic error number and a reason a person can
// read ("Permission denied", "No space left on device", ...).
struct FileStatus {
  int number = 0;
  QString reason;
  bool ok() const { return number == 0; }
};

// The status a failed file operation left, with a reason worth showing ("Unknown error" becomes
// the classic description of the number).
FileStatus StatusOf(const QFileDevice& file, int fallback);

// Reads a whole file that may be at most `maxBytes` long. A missing file gives error 53,
// a larger one error 7 with the size in the reason.
FileStatus ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& data);

// Replaces a file with `data` as one step: the new text goes to a temporary file beside it,
// which takes the old one's place only once it is completely written. A failure leaves any
// older file untouched.
FileStatus WriteWholeFile(const QString& path, const QByteArray& data);

// The open mode for a replacement. Qt's own write buffer stays out: QSaveFile::commit() puts the
// file in place even when the buffer's last bytes could not be written (a full disk), so every
// byte must have reached the system, with any failure seen, before the commit.
inline constexpr QIODevice::OpenMode kReplacementMode =
    QIODevice::WriteOnly | QIODevice::Unbuffered;

// Writes all of `size` bytes to a replacement opened with kReplacementMode, or says why not.
FileStatus WriteAll(QFileDevice& file, const char* data, qint64 size);

// Puts a completely written replacement in place of the older file. On failure the replacement
// is dropped, the older file stays as it was, and the status says why.
FileStatus CommitReplacement(QSaveFile& file);

// For tests only: called with the file's name after a replacement is written and before it takes
// the older file's place, so that a test can pull the folder away at exactly that moment.
// The program never sets one.
void SetBeforeCommitHookForTesting(std::function<void(const QString& path)> hook);

}  // namespace vqx
