/*
 * Keeps the recently used files in the user settings, newest first and at most kMostRecentFiles
 * long. Reading decodes the stored names and drops duplicates. Remember and Forget each read the
 * whole list, change it and write all of it back through keep.
 */
#include "core/RecentFiles.h"

#include <QDir>
#include <QSettings>

#include "support/FileName.h"

namespace vqx {

namespace {

const QString kRecentKey = QStringLiteral("Recent Files");

// The names are kept as their bytes, percent-encoded: a name that is no UTF-8 must find its file
// again, and the settings file stays readable.
void keep(const QStringList& files) {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope,
              QStringLiteral("Corvane Amplification"), QStringLiteral("VQX-Editor"));
  QStringList kept;
  for (const QString& file : files) {
    // The listed characters stay as they are so paths remain readable. Every other byte becomes a
    // %XX escape, so the value is plain ASCII and the Latin-1 conversion here and on reading loses
    // nothing.
    kept << QString::fromLatin1(NameBytes(file).toPercentEncoding("/ ()+,-._~"));
  }
  s.setValue(kRecentKey, kept);
  s.sync();
}

}  // namespace

QStringList RecentFiles() {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope,
              QStringLiteral("Corvane Amplification"), QStringLiteral("VQX-Editor"));
  // Only values in the user's own scope are read, which is the scope keep writes to.
  s.setFallbacksEnabled(false);
  QStringList files;
  for (const QString& value : s.value(kRecentKey).toStringList()) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.toLatin1());
    // Values that decode to nothing are skipped. A duplicate keeps its first, newest, place, and
    // reading stops once the limit is reached.
    if (bytes.isEmpty()) continue;
    const QString file = NameFromBytes(bytes);
    if (!files.contains(file)) files << file;
    if (files.size() == kMostRecentFiles) break;
  }
  return files;
}

void RememberRecentFile(const QString& file) {
  // The path is made absolute and cleaned so that two spellings of the same file become one entry.
  // removeAll and then prepend moves an existing entry to the top.
  const QString absolute = QDir::cleanPath(QDir(file).absolutePath());
  QStringList files = RecentFiles();
  files.removeAll(absolute);
  files.prepend(absolute);
  while (files.size() > kMostRecentFiles) files.removeLast();
  keep(files);
}

void ForgetRecentFile(const QString& file) {
  QStringList files = RecentFiles();
  // The match is exact, with no path cleaning, and the store is written only when something was
  // removed.
  if (files.removeAll(file) > 0) keep(files);
}

}  // namespace vqx
