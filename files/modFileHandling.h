#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "core/LibraryDocument.h"
#include "core/PatchRecord.h"
#include "protocol/SysExDump.h"
#include "support/Outcome.h"

namespace vqx {

// The file name with "." and the extension appended, unless it already ends in exactly that
// (letter case counts): "songs" gives "songs.vqx", "songs.vqx" stays, "SONGS.VQX" gives
// "SONGS.VQX.vqx".
QString ControlFileName(const QString& fileName, const QString& extension);

// The library file (.vqx): the 100 patches with their names and the mapping table as INI text.
// A read takes the library only when the whole file read well; otherwise nothing changes and
// the reason is logged and returned. A write replaces the file in one step and keeps every
// section and key of an older file that the library does not use.
Outcome ReadLibraryFile(const QString& fileName, PatchLibraryTable& library,
                        MappingTableTable& mapping);
Outcome WriteLibraryFile(const QString& fileName, const PatchLibraryTable& library,
                         const MappingTableTable& mapping);
// The same with the editor's library: a read is one step of its history and makes the library
// that file's; a write makes the library's present state the file's.
Outcome ReadVQX(LibraryDocument& library, const QString& fileName);
Outcome WriteVQX(LibraryDocument& library, const QString& fileName);

// What the main window's patch strip shows at the moment of a single-patch export: the name
// display's text (Windows-1252 bytes), the current channel and Bass Shift, and the positions of
// the seven bars (tone controls 1 to 13).
struct PatchStripValues {
  std::string name;
  int channel = 0;
  int bassShift = 0;
  int volume = 0;
  int gain = 0;
  int bass = 0;
  int middle = 0;
  int treble = 0;
  int presence = 0;
  int effect = 0;
  // The same as a patch, as the file writes it.
  PatchRecord patch() const;
};

// The single-patch file (.vqe): one section "Patch" with the ten keys of a library patch.
Outcome ReadPatchFile(const QString& fileName, PatchRecord& patch);
Outcome WritePatchFile(const QString& fileName, const PatchRecord& patch);
Outcome WriteVQE(const QString& fileName, const PatchStripValues& strip);
// Reads into PatchBuffer, which keeps its old content when the read fails.
Outcome ReadVQE(const QString& fileName, PatchRecord& PatchBuffer);

// The SysEx file (.syx): exactly the 1316 bytes of the dump, which holds no names.
inline constexpr const char* kSyxSizeMessage =
    "Sorry, SysEx-File is either too large or too small!";
Outcome ReadSYX(LibraryDocument& library, const QString& fileName, KeepNames names = KeepNames::No);
Outcome WriteSYX(const LibraryDocument& library, const QString& fileName, uint8_t n);

// The spreadsheet (.xls): the patches on two printed pages, one row each under a header row.
// On success the outcome's message is the confirmation for the user, shown with the title
// kXlsConfirmTitle; on failure no file takes the place of an older one.
inline constexpr const char* kXlsConfirmTitle = "Excel Class";
Outcome WriteSpreadsheet(const QString& fileName, const PatchLibraryTable& library);
Outcome WriteXLS(const LibraryDocument& library, const QString& fileName);

}  // namespace vqx
