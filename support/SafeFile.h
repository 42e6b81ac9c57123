#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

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

// The number a file too large to be read comes back with, as "Out of memory" has always said it.
inline constexpr int kFileTooLarge = 7;

// Reads a whole file that may be at most `maxBytes` long. A missing file gives error 53,
// a larger one kFileTooLarge with the size in the reason. The name is taken as NameBytes gives it.
FileStatus ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& data);

// A file written in full beside the one it replaces, which takes that one's place only once every
// byte has reached the disk: a failure at any point leaves any older file as it was. A symbolic
// link keeps pointing at its file, which is the one replaced. The name is taken as NameBytes
// gives it, so that every name the system allows can be written, each to a file of its own.
//
// What the older file is stays: the new one gets its owner, group, permission bits (set-user-ID
// and set-group-ID included) and extended attributes (access lists among them). Where the system
// will not let this process give the new file all of those, or the older file has other names
// (hard links) that a replacement would leave holding the old content, the new content is
// copied into the older file itself instead, still only after it was written in full beside it.
// A target that is no plain file (a folder, a pipe, a device) is refused, and so is a file that
// this process may not write, whatever the folder allows.
class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  FileStatus open(const QString& path);
  bool isOpen() const;
  // Writes all of `size` bytes, or says why not.
  FileStatus write(const char* data, qint64 size);
  // Puts the written file in place of the older one; the replacement is closed either way.
  FileStatus commit();
  // Drops what was written; the older file stays as it was.
  void cancel();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// Replaces a file with `data` as one step, as FileReplacement does.
FileStatus WriteWholeFile(const QString& path, const QByteArray& data);

// FileReplacement and ReadWholeFile where the system's own calls are not there (Windows), on Qt's
// QSaveFile and QFile: the new file is written beside the older one and takes its place only when
// whole, as above, but it gets the owner and permissions of a new file, a link is replaced by the
// file rather than followed where Qt does not follow it, and other names of the older file keep
// the old content. Every build has them, so that the tests run them where FileReplacement is the
// other one.
class QtFileReplacement {
 public:
  QtFileReplacement();
  ~QtFileReplacement();
  QtFileReplacement(const QtFileReplacement&) = delete;
  QtFileReplacement& operator=(const QtFileReplacement&) = delete;

  FileStatus open(const QString& path);
  bool isOpen() const;
  FileStatus write(const char* data, qint64 size);
  FileStatus commit();
  void cancel();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

FileStatus ReadWholeFileWithQt(const QString& path, qint64 maxBytes, QByteArray& data);

// For code that writes through a QSaveFile of its own (the program's own saves go through
// FileReplacement). The open mode for such a replacement keeps Qt's own write buffer out:
// QSaveFile::commit() puts the file in place even when the buffer's last bytes could not be
// written (a full disk), so every byte must have reached the system, with any failure seen,
// before the commit.
inline constexpr QIODevice::OpenMode kReplacementMode =
    QIODevice::WriteOnly | QIODevice::Unbuffered;

// Writes all of `size` bytes to a QSaveFile opened with kReplacementMode, or says why not.
FileStatus WriteAll(QFileDevice& file, const char* data, qint64 size);

// Puts a completely written QSaveFile in place of the older file. On failure the replacement
// is dropped, the older file stays as it was, and the status says why.
FileStatus CommitReplacement(QSaveFile& file);

// For tests only: called with the file's name after a replacement is written and before it takes
// the older file's place, so that a test can pull the folder away at exactly that moment.
// The program never sets one.
void SetBeforeCommitHookForTesting(std::function<void(const QString& path)> hook);

}  // namespace vqx
