#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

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

}  // namespace vqx
