#pragma once

#include <QString>

#include <string_view>

#include "core/PatchRecord.h"
#include "support/Outcome.h"

namespace vqx {

// The files a library can be read from, by their extension (in any letter case).
enum class LibraryKind { Unknown, Library, SysEx, Patch };
LibraryKind KindOfFile(const QString& path);

// A library read from somewhere other than the editor's own: a library file, a dump or a
// single patch, which fills patch 0 and holds no mapping.
struct LoadedLibrary {
  LibraryKind kind = LibraryKind::Library;
  PatchLibraryTable patches;
  MappingTableTable mapping;
  int patchCount = kPatchCount;
  bool hasMapping = true;
};

// Reads a file's content as the file readers do, but quietly: comparing and searching read
// many files, and a file that is no library of ours is an answer there, not a failure to log.
// Fields the file does not set keep the defaults.
Outcome ReadLibraryBytes(std::string_view bytes, LibraryKind kind, LoadedLibrary& into);
Outcome LoadLibrarySource(const QString& path, LoadedLibrary& into);

// The most a file of any of these kinds may hold to be read at all.
qint64 MaxLibraryFileBytes(LibraryKind kind);

}  // namespace vqx
