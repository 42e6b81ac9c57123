#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/PatchFields.h"
#include "core/PatchRecord.h"
#include "support/Outcome.h"
#include "support/SafeFile.h"
#include "support/VqxError.h"
#include "support/clsIniFile.h"

namespace vqx {

// The keys of a patch section, in the order they are written: the field table's.
inline constexpr std::array<std::string_view, kPatchFieldCount> kPatchKeys = [] {
  std::array<std::string_view, kPatchFieldCount> keys{};
  for (std::size_t i = 0; i < kPatchFields.size(); ++i) keys[i] = kPatchFields[i].key;
  return keys;
}();

// A value of a library or patch file that cannot be taken, with where it stands.
class FieldError : public VqxError {
 public:
  FieldError(int number, std::string section, std::string key, std::string value);
  const std::string& section() const { return m_section; }
  const std::string& key() const { return m_key; }
  const std::string& value() const { return m_value; }

 private:
  std::string m_section;
  std::string m_key;
  std::string m_value;
};

// Reads the current Section's patch keys into `patch`; raises FieldError at the first value
// that is no number from 0 to 255 (after adding 7 to a tone control).
void ReadPatchSection(clsIniFile& ini, PatchRecord& patch);
// Reads a numeric key as a byte, after adding `offset`.
uint8_t ReadByteKey(clsIniFile& ini, std::string_view key, int offset);

// The value of one field as a library file holds it ("OD 1", "on", "-6").
std::string FieldFileText(const PatchFieldInfo& field, const PatchRecord& patch);
// The value texts of a patch as a library file holds them, in the order of its keys.
std::array<std::string, kPatchFieldCount> PatchValueTexts(const PatchRecord& patch);
void WritePatchSection(clsIniFile& ini, const std::array<std::string, kPatchFieldCount>& values);
// A name as a file may hold it: no NUL or line break, which would cut or split the line.
std::string NameForFile(std::string_view name);

// What the refusals call the two kinds of profile.
inline constexpr std::string_view kLibraryKind = "VQX-1 library";
inline constexpr std::string_view kPatchFileKind = "VQX-1 patch file";

// Whether a profile read as a library (section "Patch 0", kind "VQX-1 library") or as a single
// patch (section "Patch", kind "VQX-1 patch file") is such a file at all. The line lies at its
// first patch section: a file without it, or whose section holds none of a patch's keys, is
// something else ("not a VQX-1 library: it has no [Patch 0] section"), and the refusal says so
// first; a file with it is one, damaged or not, and a bad key there is told as FieldProblem
// tells it. Nothing when the file is of the kind.
std::optional<Outcome> NotOfTheKind(clsIniFile& ini, std::string_view section,
                                    std::string_view kind);

// The failed outcome a value that cannot be taken gives, naming where it stands; not logged.
Outcome FieldProblem(const FieldError& e);
// The outcome of a failed read or write, logged under `procedure` in "modFileHandling".
Outcome FailRead(const QString& fileName, const FieldError& e, const char* procedure);
Outcome FailFile(const QString& fileName, const FileStatus& status, const char* procedure);
// The same for a file that is not of the kind read (NotOfTheKind's outcome).
Outcome FailKind(const QString& fileName, const Outcome& refusal, const char* procedure);

// Runs a file procedure under the error trap: an unexpected failure (memory, for one) is logged
// under `procedure` in "modFileHandling" and becomes a failed outcome instead of ending the
// program.
template <typename Body>
Outcome Trapped(const char* procedure, Body&& body) {
  Outcome result = Outcome::Failed(err::kInternal, QString());
  if (!ErrorTrap(procedure, "modFileHandling", [&] { result = body(); })) {
    result =
        Outcome::Failed(err::kInternal, QStringLiteral("an unexpected failure; see the error log"));
  }
  return result;
}

// A value from a file as it can stand in a message or a log line: control characters shown as
// \xNN, so that a stray NUL or line break cannot cut or split the line.
std::string Printable(std::string_view value);

}  // namespace vqx
