/*
 * Adds a dot and the extension unless the name already ends with them, matched case-sensitively. A
 * name that is only the suffix still gets a second one.
 */
#include "files/modFileHandling.h"

namespace vqx {

QString ControlFileName(const QString& fileName, const QString& extension) {
  const QString suffix = QLatin1Char('.') + extension;
  if (fileName.size() > suffix.size() && fileName.endsWith(suffix, Qt::CaseSensitive)) {
    return fileName;
  }
  return fileName + suffix;
}

}  // namespace vqx
