/*
 * Reads and writes a library file through clsIniFile, whose sections are "Patch 0" onward for the
 * patches and "MidiMapping 0" onward for the mapping. Each public reader and writer wraps a static
 * worker in Trapped under "ReadVQX" or "WriteVQX". ReadVQX and WriteVQX sit on top of these: they
 * pass a LibraryDocument's tables through and change the document only on success. Reading fills
 * copies and puts them back only after every section has read. Writing first reads the file that
 * is there, then updates it between BeginUpdate and EndUpdate.
 */
#include "core/modMain.h"
#include "files/PatchKeys.h"
#include "files/modFileHandling.h"

namespace vqx {

namespace {

// For p = 3 this gives "Patch 3". The reader and the writer both use it, so a written file reads
// back section for section.
std::string patchSection(int p) {
  return "Patch " + std::to_string(p);
}
std::string mappingSection(int m) {
  return "MidiMapping " + std::to_string(m);
}

}  // namespace

static Outcome readLibraryFile(const QString& fileName, PatchLibraryTable& library,
                               MappingTableTable& mapping) {
  clsIniFile ini;
  ini.setPath(fileName);
  if (const FileStatus status = ini.ReadStatus(); !status.ok()) {
    return FailFile(fileName, status, "ReadVQX");
  }
  // A file that is no library at all is told as such, not by the first key it lacks.
  if (std::optional<Outcome> other = NotOfTheKind(ini, "Patch 0", kLibraryKind)) {
    return FailKind(fileName, *other, "ReadVQX");
  }
  // Everything goes into copies first: a file that fails half-way changes nothing.
  PatchLibraryTable patches = library;
  MappingTableTable table = mapping;
  try {
    // Any FieldError from a patch or mapping read lands in the catch below, before `library` or
    // `mapping` is assigned.
    for (int p = 0; p < kPatchCount; ++p) {
      ini.setSection(patchSection(p));
      ReadPatchSection(ini, patches[p]);
    }
    for (int m = 0; m < kMappingCount; ++m) {
      ini.setSection(mappingSection(m));
      table[m].To = ReadByteKey(ini, "To", 0);
      table[m].Out = ReadByteKey(ini, "Out", 0);
    }
  } catch (const FieldError& e) {
    return FailRead(fileName, e, "ReadVQX");
  }
  library = patches;
  mapping = table;
  return Outcome::Success();
}

Outcome ReadLibraryFile(const QString& fileName, PatchLibraryTable& library,
                        MappingTableTable& mapping) {
  return Trapped("ReadVQX", [&] { return readLibraryFile(fileName, library, mapping); });
}

static Outcome writeLibraryFile(const QString& fileName, const PatchLibraryTable& library,
                                const MappingTableTable& mapping) {
  clsIniFile ini;
  ini.setPath(fileName);
  // An older file is updated key by key, so that what this program does not write survives.
  if (const FileStatus status = ini.ReadStatus();
      !status.ok() && status.number != err::kFileNotFound) {
    return FailFile(fileName, status, "WriteVQX");
  }
  // Every key set between here and EndUpdate is checked only through EndUpdate's status.
  ini.BeginUpdate();
  for (int p = 0; p < kPatchCount; ++p) {
    ini.setSection(patchSection(p));
    WritePatchSection(ini, PatchValueTexts(library[p]));
  }
  for (int m = 0; m < kMappingCount; ++m) {
    ini.setSection(mappingSection(m));
    ini.setKey("To");
    // Written as decimal text: a To of 5 is stored as "5", which ReadByteKey reads back.
    ini.setValue(std::to_string(mapping[m].To));
    ini.setKey("Out");
    ini.setValue(std::to_string(mapping[m].Out));
  }
  if (const FileStatus status = ini.EndUpdate(); !status.ok()) {
    return FailFile(fileName, status, "WriteVQX");
  }
  return Outcome::Success();
}

Outcome WriteLibraryFile(const QString& fileName, const PatchLibraryTable& library,
                         const MappingTableTable& mapping) {
  return Trapped("WriteVQX", [&] { return writeLibraryFile(fileName, library, mapping); });
}

Outcome ReadVQX(LibraryDocument& library, const QString& fileName) {
  PatchLibraryTable patches;
  MappingTableTable mapping;
  const Outcome read = ReadLibraryFile(fileName, patches, mapping);
  // A failed read leaves the document as it was, since only a successful one is loaded into it.
  if (read) library.load(patches, mapping, fileName, QStringLiteral("Load"));
  return read;
}

Outcome WriteVQX(LibraryDocument& library, const QString& fileName) {
  const Outcome written =
      WriteLibraryFile(fileName, library.PatchLibrary(), library.MappingTable());
  // The document takes this name as saved only once the write has succeeded.
  if (written) library.setSaved(fileName);
  return written;
}

}  // namespace vqx
