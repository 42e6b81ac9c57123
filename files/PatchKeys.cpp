#include "files/PatchKeys.h"

#include <QStringList>

#include "core/PatchParams.h"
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

void ReadPatchSection(clsIniFile& ini, PatchRecord& patch) {
  ini.setKey("Name");
  patch.setName(ini.Value());
  ini.setKey("Channel");
  patch.bytChannel = static_cast<uint8_t>(TextToPatch(ini.Value()));
  ini.setKey("BassShift");
  patch.bolBassShift = BassSHiftRead(ini.Value());
  for (const PatchParam& p : kPatchParams) patch.*(p.member) = ReadByteKey(ini, p.key, p.offset);
}

std::string NameForFile(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\0' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::array<std::string, 10> PatchValueTexts(const PatchRecord& patch) {
  std::array<std::string, 10> texts = {NameForFile(patch.strName),
                                       std::string(ChannelText(patch.bytChannel)),
                                       std::string(BassShiftToText(patch.bolBassShift))};
  std::size_t i = 3;
  for (const PatchParam& p : kPatchParams)
    texts[i++] = std::to_string(patch.*(p.member) - p.offset);
  return texts;
}

void WritePatchSection(clsIniFile& ini, const std::array<std::string, 10>& values) {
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
  return Outcome::Failed(status.number, status.reason);
}

}  // namespace vqx
