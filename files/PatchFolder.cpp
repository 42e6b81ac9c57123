/*
 * Reads each .vqe file of one folder, in name order ignoring case, into the slots of a
 * PatchFolder, one patch per file. Files past kPatchCount are counted but not read, and files that
 * fail are listed with their reason. notes() turns both into one text.
 */
#include "files/PatchFolder.h"

#include <QDir>

#include "files/LibrarySource.h"

namespace vqx {

PatchFolder ReadPatchFolder(const QString& dir) {
  const QDir folder(dir);
  const QStringList files =
      folder.entryList({QStringLiteral("*.vqe")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  PatchFolder read;
  read.label = folder.dirName();
  read.files = static_cast<int>(files.size());
  // Slot i belongs to file i even when that file fails. Its present flag stays false, and later
  // files do not move up.
  for (int i = 0; i < files.size() && i < kPatchCount; ++i) {
    LoadedLibrary patch;
    const Outcome outcome = LoadLibrarySource(folder.filePath(files[i]), patch);
    if (!outcome) {
      read.failed << QStringLiteral("%1: %2").arg(files[i], outcome.message);
      continue;
    }
    read.patches[i] = patch.patches[0];
    read.present[static_cast<std::size_t>(i)] = true;
  }
  return read;
}

QString PatchFolder::notes() const {
  QStringList notes;
  if (!failed.isEmpty()) {
    notes
        << QStringLiteral("These files could not be read:\n%1").arg(failed.join(QLatin1Char('\n')));
  }
  // With 3 files beyond kPatchCount, the note says "3 more were left out".
  if (files > kPatchCount) {
    notes << QStringLiteral("Only the first %1 files fit; %2 more were left out.")
                 .arg(kPatchCount)
                 .arg(files - kPatchCount);
  }
  return notes.join(QStringLiteral("\n\n"));
}

}  // namespace vqx
