#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

#include "core/PatchRecord.h"
#include "support/SafeFile.h"

namespace vqx {

// Crash recovery on the disk. Every running editor keeps its own copy in the recovery folder
// (per user, private: mode 0700):
//
//   recovery-ID.vqx       the library, as a library file
//   recovery-ID.vqx.name  the file the library belongs to (empty for none)
//   recovery-ID.lock      locked (flock) for as long as the editor that keeps the copy runs
//
// The system drops the lock of a process that ends in any way (a crash, kill -9), so a copy
// whose lock can be taken belongs to an editor that is gone, and one whose lock is held belongs
// to one that runs. Copies are made only as new private files in the folder and renamed into
// place: nothing found at a copy's name (a link, a file of another user) is followed or written.
//
// That is the Linux build (RecoveryCopiesLinux.cpp). Other systems build
// RecoveryCopiesPortable.cpp: the same files, locked with QLockFile, which gives a lock up to
// another start only once the process written in it no longer runs; owners and modes are not
// looked at there.

// A copy left by an editor that is gone, claimed by this one: its lock is held while the user
// decides, so that no other editor offers it meanwhile. Dropped without a decision (or
// destroyed), it is released and stays for the next start.
class RecoveryCopy {
 public:
  RecoveryCopy() = default;
  RecoveryCopy(RecoveryCopy&& other) noexcept;
  RecoveryCopy& operator=(RecoveryCopy&& other) noexcept;
  RecoveryCopy(const RecoveryCopy&) = delete;
  RecoveryCopy& operator=(const RecoveryCopy&) = delete;
  ~RecoveryCopy();

  bool claimed() const { return m_lock >= 0; }
  // The copy itself (.vqx).
  QString path() const;
  // The file the library belonged to; empty when it had none.
  const QString& libraryFile() const { return m_libraryFile; }
  // When the copy was last written.
  const QDateTime& keptAt() const { return m_keptAt; }
  // Lets it go for the next start.
  void release();

 private:
  friend class RecoveryStore;
  QString m_folder;
  QString m_id;
  QString m_libraryFile;
  QDateTime m_keptAt;
  int m_lock = -1;
};

// One editor's place in the recovery folder: its own copy, and the copies of editors gone.
class RecoveryStore {
 public:
  RecoveryStore();
  ~RecoveryStore();
  RecoveryStore(const RecoveryStore&) = delete;
  RecoveryStore& operator=(const RecoveryStore&) = delete;

  // The folder of the copies: "recovery" in the per-user data folder (on Linux
  // ~/.local/share/Corvane Amplification/VQX-Editor/recovery). VQX_LOG_DIR does not move it:
  // a start must find the copies whatever the log of the run before was pointed at.
  static QString Folder();
  // This editor's own copy, where it is kept once there is one.
  QString ownCopy() const;

  // Writes this editor's copy (and takes its lock first). On failure nothing of another file is
  // touched, an older copy of ours stays as it was, and the status says why.
  FileStatus keep(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                  const QString& libraryFile);
  // Removes this editor's copy and lock, as a clean exit or a save does. Nothing else.
  void drop();

  // The copies of editors that are gone, newest first, each claimed. Copies of running editors
  // (this one among them), and anything in the folder that is no plain file of this user, are
  // left out.
  std::vector<RecoveryCopy> claimWaiting();
  // Reads a claimed copy.
  static bool read(const RecoveryCopy& copy, PatchLibraryTable& patches, MappingTableTable& mapping,
                   QString& libraryFile);
  // Makes a claimed copy this editor's own: its lock is kept, and the next keep writes it.
  // This editor's own copy, if any, goes.
  void adopt(RecoveryCopy&& copy);
  // Deletes a claimed copy, its companion and its lock.
  static void discard(RecoveryCopy& copy);

 private:
  FileStatus takeLock(int folder);
  QString m_id;
  int m_lock = -1;
};

}  // namespace vqx
