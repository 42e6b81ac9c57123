/*
 * Reads and writes a library as a SysEx dump file of exactly kDumpSize bytes, passing the bytes to
 * SyxToVQX or taking them from VQXToSysEx. Each entry point runs its body under Trapped, so an
 * unexpected failure is logged and becomes a failed outcome.
 */
#include "files/PatchKeys.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"

namespace vqx {

static Outcome readSysExFile(LibraryDocument& library, const QString& fileName, KeepNames names) {
  QByteArray bytes;
  const FileStatus status = ReadWholeFile(fileName, static_cast<qint64>(kDumpSize), bytes);
  // A file of any other size is no dump of ours, whatever else is wrong with it.
  if (status.number == kFileTooLarge ||
      (status.ok() && bytes.size() != static_cast<qsizetype>(kDumpSize))) {
    // The size test comes before the status test, so a file that is too large gets the size
    // message as a refusal instead of being logged as a file failure.
    return Outcome::Refused(QString::fromLatin1(kSyxSizeMessage));
  }
  if (!status.ok()) return FailFile(fileName, status, "ReadSYX");
  return SyxToVQX(library,
                  std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                  QStringLiteral("Import SysEx"), names);
}

Outcome ReadSYX(LibraryDocument& library, const QString& fileName, KeepNames names) {
  return Trapped("ReadSYX", [&] { return readSysExFile(library, fileName, names); });
}

static Outcome writeSysExFile(const LibraryDocument& library, const QString& fileName, uint8_t n) {
  const SysExBytes dump = VQXToSysEx(library, n);
  // This failure is returned without a log line, unlike a failed write.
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
