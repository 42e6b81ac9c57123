/*
 * Reads and writes a single-patch file whose values sit in one "Patch" section, in the same way as
 * the library file. A static worker is wrapped by Trapped under "ReadVQE" or "WriteVQE". The read
 * goes into a copy that is kept only if every field read. The write updates the existing file key
 * by key. PatchStripValues::patch builds a PatchRecord from separate strip values, so WriteVQE can
 * save them.
 */
#include "core/modMain.h"
#include "files/PatchKeys.h"
#include "files/modFileHandling.h"

namespace vqx {

static Outcome readPatchFile(const QString& fileName, PatchRecord& patch) {
  clsIniFile ini;
  ini.setPath(fileName);
  if (const FileStatus status = ini.ReadStatus(); !status.ok()) {
    return FailFile(fileName, status, "ReadVQE");
  }
  // A single-patch file's section is "Patch", where a library's first is "Patch 0".
  if (std::optional<Outcome> other = NotOfTheKind(ini, "Patch", kPatchFileKind)) {
    return FailKind(fileName, *other, "ReadVQE");
  }
  // The read goes into a copy of the caller's patch, and the caller's patch is replaced only if no
  // FieldError was thrown.
  PatchRecord read = patch;
  try {
    ini.setSection("Patch");
    ReadPatchSection(ini, read);
  } catch (const FieldError& e) {
    return FailRead(fileName, e, "ReadVQE");
  }
  patch = read;
  return Outcome::Success();
}

Outcome ReadPatchFile(const QString& fileName, PatchRecord& patch) {
  return Trapped("ReadVQE", [&] { return readPatchFile(fileName, patch); });
}

Outcome ReadVQE(const QString& fileName, PatchRecord& PatchBuffer) {
  return ReadPatchFile(fileName, PatchBuffer);
}

static Outcome writePatchFile(const QString& fileName, const PatchRecord& patch) {
  clsIniFile ini;
  ini.setPath(fileName);
  // As for a library, a missing file is written fresh, and any other read failure stops the write.
  if (const FileStatus status = ini.ReadStatus();
      !status.ok() && status.number != err::kFileNotFound) {
    return FailFile(fileName, status, "WriteVQE");
  }
  ini.BeginUpdate();
  ini.setSection("Patch");
  WritePatchSection(ini, PatchValueTexts(patch));
  if (const FileStatus status = ini.EndUpdate(); !status.ok()) {
    return FailFile(fileName, status, "WriteVQE");
  }
  return Outcome::Success();
}

Outcome WritePatchFile(const QString& fileName, const PatchRecord& patch) {
  return Trapped("WriteVQE", [&] { return writePatchFile(fileName, patch); });
}

PatchRecord PatchStripValues::patch() const {
  PatchRecord p;
  // The display's text as it stands: the file keeps it unpadded.
  p.strName = name;
  // The strip's values in the field table's order, the name left out.
  const int values[] = {channel, bassShift, volume, gain, bass, middle, treble, presence, effect};
  static_assert(sizeof(values) / sizeof(int) == kPackedFieldCount, "a value for every field");
  std::size_t i = 0;
  // `i` moves on only at fields without a text member. So channel goes to the first value field
  // and effect to the last, and the static_assert keeps the two counts equal.
  for (const PatchFieldInfo& f : kPatchFields) {
    if (!f.member.text) f.set(p, values[i++]);
  }
  return p;
}

Outcome WriteVQE(const QString& fileName, const PatchStripValues& strip) {
  return WritePatchFile(fileName, strip.patch());
}

}  // namespace vqx
