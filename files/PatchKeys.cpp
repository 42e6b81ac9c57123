/*
 * Moves a patch between a profile section and a PatchRecord, and turns failures along the way into
 * logged outcomes. Reading walks the field table kPatchFields and parses each key by its kind,
 * throwing FieldError at the first value it cannot take. Writing runs the other way:
 * PatchValueTexts turns every field into text, and WritePatchSection stores those texts under
 * kPatchKeys, which follow the table's order. NotOfTheKind checks that a profile is of the
 * expected kind before any field is read, and the Fail functions log a failure under a procedure
 * name and return the Outcome the caller hands back.
 */
#include "files/PatchKeys.h"

#include <QStringList>

#include "core/modMain.h"
#include "support/FileName.h"
#include "support/NumberText.h"
#include "support/TextCodec.h"
#include "support/clsLogFile.h"

namespace vqx {

FieldError::FieldError(int number, std::string section, std::string key, std::string value)
    : VqxError(number),
      m_section(std::move(section)),
      m_key(std::move(key)),
      m_value(std::move(value)) {}

// Parses the key's text, adds offset and rounds half to even before checking the range, so "-7"
// with offset 7 gives 0 and "2.5" with offset 0 gives 2. Both errors carry the text as it was
// read, not the shifted number.
uint8_t ReadByteKey(clsIniFile& ini, std::string_view key, int offset) {
  ini.setKey(key);
  const std::string text = ini.Value();
  const auto number = ParseNumber(text);
  if (!number) throw FieldError(err::kTypeMismatch, ini.Section(), std::string(key), text);
  const double value = RoundHalfEven(*number + offset);
  if (value < 0 || value > 255)
    throw FieldError(err::kOverflow, ini.Section(), std::string(key), text);
  return static_cast<uint8_t>(value);
}

// Fields are filled in table order straight into patch, so when FieldError escapes, the fields
// before the failing one already hold their new values.
void ReadPatchSection(clsIniFile& ini, PatchRecord& patch) {
  for (const PatchFieldInfo& f : kPatchFields) {
    if (f.kind == FieldKind::Number) {
      f.set(patch, ReadByteKey(ini, f.key, f.offset));
      continue;
    }
    ini.setKey(f.key);
    const std::string text = ini.Value();
    switch (f.kind) {
      case FieldKind::Name:
        patch.*(f.member.text) = FitName(text);
        break;
      case FieldKind::Channel:
        f.set(patch, TextToPatch(text));
        break;
      case FieldKind::Switch:
        f.set(patch, BassSHiftRead(text));
        break;
      case FieldKind::Number:
        break;
    }
  }
}

// Each NUL, CR or LF becomes a space, one for one, so the length stays as it was.
std::string NameForFile(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\0' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string FieldFileText(const PatchFieldInfo& f, const PatchRecord& patch) {
  switch (f.kind) {
    case FieldKind::Name:
      return NameForFile(patch.*(f.member.text));
    case FieldKind::Channel:
      return std::string(ChannelText(f.get(patch)));
    case FieldKind::Switch:
      return std::string(BassShiftToText(static_cast<int16_t>(f.get(patch))));
    case FieldKind::Number:
      break;
  }
  return std::to_string(f.shown(patch));
}

std::array<std::string, kPatchFieldCount> PatchValueTexts(const PatchRecord& patch) {
  std::array<std::string, kPatchFieldCount> texts;
  // Index i of the result belongs to kPatchFields[i] and so to kPatchKeys[i], which is what lets
  // WritePatchSection pair texts and keys by index.
  for (std::size_t i = 0; i < kPatchFields.size(); ++i)
    texts[i] = FieldFileText(kPatchFields[i], patch);
  return texts;
}

// Writes into whatever section the ini is set to, so the caller must choose the section first.
void WritePatchSection(clsIniFile& ini, const std::array<std::string, kPatchFieldCount>& values) {
  for (std::size_t i = 0; i < kPatchKeys.size(); ++i) {
    ini.setKey(kPatchKeys[i]);
    ini.setValue(values[i]);
  }
}

std::string Printable(std::string_view value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and DEL are escaped, so a CR becomes \x0D; bytes from 0x80 up pass
    // unchanged.
    if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Outcome> NotOfTheKind(clsIniFile& ini, std::string_view section,
                                    std::string_view kind) {
  // Leaves the ini on this section, so a caller that goes on to read the patch reads from it.
  ini.setSection(section);
  const QString what = QString::fromLatin1(kind.data(), static_cast<qsizetype>(kind.size()));
  const QString where = QString::fromLatin1(section.data(), static_cast<qsizetype>(section.size()));
  if (!ini.HasSection()) {
    return Outcome::Failed(err::kTypeMismatch,
                           QStringLiteral("not a %1: it has no [%2] section").arg(what, where));
  }
  QStringList keys;
  for (const std::string_view key : kPatchKeys) {
    ini.setKey(key);
    // One key with a non-empty value is enough to count the file as of the kind; an empty value
    // counts as absent.
    if (!ini.Value().empty()) return std::nullopt;
    keys << QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
  }
  return Outcome::Failed(
      err::kTypeMismatch,
      QStringLiteral("not a %1: its [%2] section has none of a patch's keys (%3)")
          .arg(what, where, keys.join(QStringLiteral(", "))));
}

Outcome FieldProblem(const FieldError& e) {
  QString problem;
  // Checked before the error number, so an empty value is reported as missing whatever error
  // number it came with.
  if (e.value().empty()) {
    problem = QStringLiteral("the key \"%1\" is missing or empty").arg(FromAnsi(e.key()));
  } else if (e.number() == err::kTypeMismatch) {
    problem = QStringLiteral("the value \"%2\" of \"%1\" is not a number")
                  .arg(FromAnsi(Printable(e.key())), FromAnsi(Printable(e.value())));
  } else {
    problem = QStringLiteral("the value \"%2\" of \"%1\" is out of range")
                  .arg(FromAnsi(Printable(e.key())), FromAnsi(Printable(e.value())));
  }
  return Outcome::Failed(e.number(),
                         QStringLiteral("in section [%1], %2").arg(FromAnsi(e.section()), problem));
}

Outcome FailRead(const QString& fileName, const FieldError& e, const char* procedure) {
  const QString where = QStringLiteral("[%1] %2=%3")
                            .arg(FromAnsi(Printable(e.section())), FromAnsi(Printable(e.key())),
                                 FromAnsi(Printable(e.value())));
  // Logs the classic description with the file name and the place as [section] key=value, then
  // returns the same outcome FieldProblem gives.
  oError().SimpleError(
      e.number(),
      e.description() + " in " + DisplayName(fileName).toStdString() + ": " + where.toStdString(),
      procedure, "modFileHandling");
  return FieldProblem(e);
}

Outcome FailKind(const QString& fileName, const Outcome& refusal, const char* procedure) {
  oError().SimpleError(refusal.number,
                       ClassicDescription(refusal.number) + " in " +
                           DisplayName(fileName).toStdString() + ": " +
                           refusal.message.toStdString(),
                       procedure, "modFileHandling");
  return refusal;
}

Outcome FailFile(const QString& fileName, const FileStatus& status, const char* procedure) {
  oError().SimpleError(status.number,
                       status.reason.toStdString() + ": " + DisplayName(fileName).toStdString(),
                       procedure, "modFileHandling");
  // The returned message is the reason alone; the file name reaches only the log.
  return Outcome::Failed(status.number, status.reason);
}

}  // namespace vqx
