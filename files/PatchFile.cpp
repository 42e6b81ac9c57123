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
  if (std::optional<Outcome> other = NotOfTheKind(ini, "Patch", kPatchFileKind)) {
    return FailKind(fileName, *other, "ReadVQE");
  }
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

static Outcome writePatchFile(const QString& fileName, const PatchStripValues& strip) {
  clsIniFile ini;
  ini.setPath(fileName);
  if (const FileStatus status = ini.ReadStatus();
      !status.ok() && status.number != err::kFileNotFound) {
    return FailFile(fileName, status, "WriteVQE");
  }
  ini.BeginUpdate();
  ini.setSection("Patch");
  WritePatchSection(ini, {NameForFile(strip.name), std::string(ChannelText(strip.channel)),
                          strip.bassShift != 0 ? "on" : "off", std::to_string(strip.volume),
                          std::to_string(strip.gain), std::to_string(strip.bass - 7),
                          std::to_string(strip.middle - 7), std::to_string(strip.treble - 7),
                          std::to_string(strip.presence - 7), std::to_string(strip.effect)});
  if (const FileStatus status = ini.EndUpdate(); !status.ok()) {
    return FailFile(fileName, status, "WriteVQE");
  }
  return Outcome::Success();
}

Outcome WriteVQE(const QString& fileName, const PatchStripValues& strip) {
  return Trapped("WriteVQE", [&] { return writePatchFile(fileName, strip); });
}

}  // namespace vqx
