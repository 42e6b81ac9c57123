#include <QFileInfo>

#include "files/PatchKeys.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"

namespace vqx {

Outcome ReadSYX(const QString& fileName) {
  const QFileInfo info(fileName);
  if (info.exists() && !info.isDir() && info.size() != static_cast<qint64>(kDumpSize)) {
    return Outcome::Refused(QString::fromLatin1(kSyxSizeMessage));
  }
  QByteArray bytes;
  if (const FileStatus status = ReadWholeFile(fileName, kDumpSize, bytes); !status.ok()) {
    return FailFile(fileName, status, "ReadSYX");
  }
  // The file may have changed between the look at its size and the read.
  if (bytes.size() != static_cast<qsizetype>(kDumpSize)) {
    return Outcome::Refused(QString::fromLatin1(kSyxSizeMessage));
  }
  return SyxToVQX(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

Outcome WriteSYX(const QString& fileName, uint8_t n) {
  const SysExBytes dump = VQXToSysEx(n);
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

}  // namespace vqx
