/*
 * Converts file names between raw bytes and QString without loss, and renders them for messages.
 * NameFromBytes walks the bytes with decodeOne, keeping each valid UTF-8 sequence and turning each
 * other byte into a lone surrogate. NameBytes reverses this with appendUtf8. DisplayName shows
 * those escapes and control characters as visible text.
 */
#include "support/FileName.h"

#include <cstdint>

namespace vqx {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char32_t kReplacement = 0xFFFD;

// The length of the valid UTF-8 sequence at `at` and its code point, or 0 when the bytes there
// are no such sequence: a stray continuation byte, a sequence cut short, an overlong form,
// a surrogate or a value beyond U+10FFFF.
int decodeOne(const QByteArray& bytes, qsizetype at, char32_t& cp) {
  const auto byte = [&](qsizetype i) { return static_cast<uint8_t>(bytes[at + i]); };
  const uint8_t lead = byte(0);
  int length = 0;
  char32_t min = 0;
  // C0, C1 and F5 to FF reach the last branch and give 0: they could only start an overlong form
  // of ASCII or a value beyond U+10FFFF.
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the bytes gives 0 before anything past the end is read.
  if (at + length > bytes.size()) return 0;
  for (int i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // The minimum for each length rejects overlong forms. E0 80 80 builds 0, which is below 0x800,
  // and ED A0 80 builds U+D800, a surrogate, so both give 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool isEscape(char16_t c) {
  // Bytes below 0x80 always decode, so only 0x80 to 0xFF need escapes; byte 0xFF becomes U+DCFF.
  return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

void appendUtf8(QByteArray& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

QString NameFromBytes(const QByteArray& bytes) {
  QString name;
  // Each byte yields at most one UTF-16 unit, and a four-byte sequence yields two, so the string
  // never outgrows the byte count.
  name.reserve(bytes.size());
  qsizetype at = 0;
  while (at < bytes.size()) {
    char32_t cp = 0;
    const int length = decodeOne(bytes, at, cp);
    if (length == 0) {
      // Only the first byte is taken: the next one may start a valid sequence of its own.
      name += QChar(static_cast<char16_t>(kEscapeBase + static_cast<uint8_t>(bytes[at])));
      ++at;
      continue;
    }
    // Code points above U+FFFF take a surrogate pair: F0 9F 98 80 decodes to U+1F600 and gives
    // D83D DE00.
    if (cp < 0x10000) {
      name += QChar(static_cast<char16_t>(cp));
    } else {
      name += QChar(QChar::highSurrogate(cp));
      name += QChar(QChar::lowSurrogate(cp));
    }
    at += length;
  }
  return name;
}

QByteArray NameBytes(const QString& name) {
  QByteArray out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    // A valid pair is tested first, and the escapes before other surrogates, because escapes are
    // lone surrogates too; in another order an escape would come out as U+FFFD.
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() &&
        QChar::isLowSurrogate(name[i + 1].unicode())) {
      appendUtf8(out, QChar::surrogateToUcs4(c, name[i + 1].unicode()));
      ++i;
    } else if (isEscape(c)) {
      // Subtracting the base restores the raw byte, so U+DCFF gives 0xFF.
      out += static_cast<char>(c - kEscapeBase);
    } else if (QChar::isSurrogate(c)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

QString DisplayName(const QString& name) {
  QString shown;
  shown.reserve(name.size());
  const auto escaped = [&shown](unsigned value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    shown += QLatin1String("\\x");
    shown += QLatin1Char(kHex[(value >> 4) & 0xF]);
    shown += QLatin1Char(kHex[value & 0xF]);
  };
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() &&
        QChar::isLowSurrogate(name[i + 1].unicode())) {
      shown += name[i];
      shown += name[++i];
    } else if (isEscape(c)) {
      // An escaped byte shows as its value, so U+DCFF appears as \xFF.
      escaped(c - kEscapeBase);
    } else if (QChar::isSurrogate(c)) {
      shown += QChar(static_cast<char16_t>(kReplacement));
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      escaped(c);
    } else if (c == 0x2028 || c == 0x2029) {
      // The line and paragraph separators end a line for many readers, as U+0085 does.
      shown += QStringLiteral("\\u%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'));
    } else {
      shown += name[i];
    }
  }
  return shown;
}

}  // namespace vqx
