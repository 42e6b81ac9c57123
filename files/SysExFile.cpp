#include <QFile>
#include <QFileInfo>

#include "files/PatchKeys.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"

namespace vqx {

static Outcome readSysExFile(LibraryDocument& library, const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists())
    return FailFile(fileName, {err::kFileNotFound, QStringLiteral("File not found")}, "ReadSYX");
  if (!info.isFile()) {
    return FailFile(fileName, {err::kPathFileAccess, QStringLiteral("It is not a plain file")},
                    "ReadSYX");
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    return FailFile(fileName, {err::kPathFileAccess, file.errorString()}, "ReadSYX");
  }
  if (file.size() != static_cast<qint64>(kDumpSize)) {
    return Outcome::Refused(QString::fromLatin1(kSyxSizeMessage));
  }
  const QByteArray bytes = file.read(kDumpSize + 1);
  if (file.error() != QFileDevice::NoError) {
    return FailFile(fileName, {err::kPathFileAccess, file.errorString()}, "ReadSYX");
  }
  // The file may have changed between the look at its size and the read.
  if (bytes.size() != static_cast<qsizetype>(kDumpSize)) {
    return Outcome::Refused(QString::fromLatin1(kSyxSizeMessage));
  }
  return SyxToVQX(library,
                  std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

Outcome ReadSYX(LibraryDocument& library, const QString& fileName) {
  return Trapped("ReadSYX", [&] { return readSysExFile(library, fileName); });
}

static Outcome writeSysExFile(const LibraryDocument& library, const QString& fileName, uint8_t n) {
  const SysExBytes dump = VQXToSysEx(library, n);
  if (dump.empty()) {
    return Outcome::Failed(err::kInvalidCall, QStringLiteral("The dump could not be built"));
  }
  const QByteArray bytes(reinterpret_cast<const char*>(dump.data()),
                         static_cast<qsizetype>(dump.size()));
  if (const FileStatus status = WriteWholeFile(fileName, bytes); !status.ok()) {
    return FailFile(fileName, status, "WriteSYX");
  }
  return Outcome::Success();
}

Outcome WriteSYX(const LibraryDocument& library, const QString& fileName, uint8_t n) {
  return Trapped("WriteSYX", [&] { return writeSysExFile(library, fileName, n); });
}

}  // namespace vqx
