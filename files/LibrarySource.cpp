/*
 * Tells a file's kind by its extension and reads it into a LoadedLibrary. A dump must be exactly
 * kDumpSize bytes and goes through TakeSysEx. Library and single-patch text goes through
 * clsIniFile. LoadLibrarySource reads the whole file under a size cap and passes the bytes to
 * ReadLibraryBytes. Every refusal or failure comes back as an Outcome, and `into` changes only on
 * success.
 */
#include "files/LibrarySource.h"

#include <QFileInfo>

#include "files/PatchKeys.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"
#include "support/SafeFile.h"
#include "support/clsIniFile.h"

namespace vqx {

LibraryKind KindOfFile(const QString& path) {
  // suffix() is the text after the last dot, so "a.b.VQX" gives "vqx" and is a Library. A name
  // with no dot gives an empty suffix and is Unknown.
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("vqx")) return LibraryKind::Library;
  if (ext == QLatin1String("syx")) return LibraryKind::SysEx;
  if (ext == QLatin1String("vqe")) return LibraryKind::Patch;
  return LibraryKind::Unknown;
}

qint64 MaxLibraryFileBytes(LibraryKind kind) {
  return kind == LibraryKind::SysEx ? static_cast<qint64>(kDumpSize) : clsIniFile::kMaxFileBytes;
}

Outcome ReadLibraryBytes(std::string_view bytes, LibraryKind kind, LoadedLibrary& into) {
  LoadedLibrary read;
  read.kind = kind;
  // Defaults come first, so keys the file leaves out keep them, and a single patch leaves patches
  // 1 onward at their defaults.
  SetDefaults(read.patches, read.mapping);
  switch (kind) {
    case LibraryKind::SysEx: {
      // The size is checked before TakeSysEx, so a wrong-sized dump is refused with the size
      // message and not with a parse failure.
      if (bytes.size() != kDumpSize) return Outcome::Refused(QString::fromLatin1(kSyxSizeMessage));
      if (Outcome taken = TakeSysEx(bytes, read.patches, read.mapping); !taken) return taken;
      break;
    }
    case LibraryKind::Library:
    case LibraryKind::Patch: {
      clsIniFile ini;
      ini.setText(bytes);
      if (std::optional<Outcome> other = kind == LibraryKind::Patch
                                             ? NotOfTheKind(ini, "Patch", kPatchFileKind)
                                             : NotOfTheKind(ini, "Patch 0", kLibraryKind)) {
        return *other;
      }
      try {
        if (kind == LibraryKind::Patch) {
          ini.setSection("Patch");
          ReadPatchSection(ini, read.patches[0]);
          // Records that only patch 0 and no mapping came from the file.
          read.patchCount = 1;
          read.hasMapping = false;
        } else {
          for (int p = 0; p < kPatchCount; ++p) {
            ini.setSection("Patch " + std::to_string(p));
            ReadPatchSection(ini, read.patches[p]);
          }
          for (int m = 0; m < kMappingCount; ++m) {
            ini.setSection("MidiMapping " + std::to_string(m));
            read.mapping[m].To = ReadByteKey(ini, "To", 0);
            read.mapping[m].Out = ReadByteKey(ini, "Out", 0);
          }
        }
      } catch (const FieldError& e) {
        return FieldProblem(e);
      }
      break;
    }
    case LibraryKind::Unknown:
      return Outcome::Refused(QStringLiteral("not a .vqx, .syx or .vqe file"));
  }
  // This is the only place `into` is assigned, so every early return above leaves it untouched.
  into = std::move(read);
  return Outcome::Success();
}

Outcome LoadLibrarySource(const QString& path, LoadedLibrary& into) {
  const LibraryKind kind = KindOfFile(path);
  if (kind == LibraryKind::Unknown) {
    return Outcome::Refused(QStringLiteral("not a .vqx, .syx or .vqe file"));
  }
  QByteArray bytes;
  // A dump one byte too long must still be told as the wrong size, not as too large.
  const qint64 most = kind == LibraryKind::SysEx ? 64 * 1024 : MaxLibraryFileBytes(kind);
  if (const FileStatus s = ReadWholeFile(path, most, bytes); !s.ok()) {
    if (kind == LibraryKind::SysEx && s.number == 7) {
      return Outcome::Refused(QString::fromLatin1(kSyxSizeMessage));
    }
    return Outcome::Failed(s.number, s.reason);
  }
  return ReadLibraryBytes(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), kind, into);
}

}  // namespace vqx
