// What the soak test expects to see, worked out from the user's actions alone: the texts the
// windows should show, the Windows-1252 bytes a typed name becomes, and the dump layout that
// decides which block of the preamp's memory carries which value.
#pragma once

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/PatchRecord.h"

namespace vqx::soak {

// One character the user may type and the byte the library keeps for it. The last entries have
// no Windows-1252 byte and are kept as "?".
struct Glyph {
  char16_t unicode;
  uint8_t byte;
};

inline const std::vector<Glyph>& Alphabet() {
  static const std::vector<Glyph> glyphs = [] {
    std::vector<Glyph> g;
    for (char c = 'A'; c <= 'Z'; ++c) g.push_back({static_cast<char16_t>(c), uint8_t(c)});
    for (char c = 'a'; c <= 'z'; ++c) g.push_back({static_cast<char16_t>(c), uint8_t(c)});
    for (char c = '0'; c <= '9'; ++c) g.push_back({static_cast<char16_t>(c), uint8_t(c)});
    for (const char c : std::string(" -.!#()/\";=[]&'?")) {
      g.push_back({static_cast<char16_t>(c), uint8_t(c)});
    }
    // Latin-1 letters keep their code; the 0x80 row of Windows-1252 does not.
    const Glyph extra[] = {{u'\u00E9', 0xE9}, {u'\u00FC', 0xFC}, {u'\u00DF', 0xDF},
                           {u'\u00D8', 0xD8}, {u'\u00B0', 0xB0}, {u'\u20AC', 0x80},
                           {u'\u2122', 0x99}, {u'\u2013', 0x96}, {u'\u201E', 0x84},
                           {u'\u0160', 0x8A}, {u'\u03A9', '?'},  {u'\u65E5', '?'}};
    g.insert(g.end(), std::begin(extra), std::end(extra));
    return g;
  }();
  return glyphs;
}

// The bytes of a typed text, as the library stores them (not yet fitted to 15).
inline std::string Encode(const QString& text) {
  std::string bytes;
  for (const QChar c : text) {
    uint8_t b = '?';
    for (const Glyph& g : Alphabet()) {
      if (g.unicode == c.unicode()) {
        b = g.byte;
        break;
      }
    }
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

// The text a display shows for library bytes. Every byte a name can hold in this session comes
// from the alphabet; anything else shows as U+FFFD so that it cannot match by accident.
inline QString Decode(const std::string& bytes) {
  QString text;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    char16_t u = u'\uFFFD';
    if (b < 0x80) {
      u = b;
    } else {
      for (const Glyph& g : Alphabet()) {
        if (g.byte == b) u = g.unicode;
      }
    }
    text.append(QChar(u));
  }
  return text;
}

// A name as the library field holds it: 15 bytes, cut or padded with spaces.
inline std::string Fit(const std::string& bytes) {
  std::string out = bytes.substr(0, kNameLength);
  out.resize(kNameLength, ' ');
  return out;
}

// A value of an INI file is read without the blanks around it.
inline std::string Trimmed(const std::string& bytes) {
  const auto first = bytes.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = bytes.find_last_not_of(' ');
  return bytes.substr(first, last - first + 1);
}

inline const char* ChannelName(int channel) {
  static const char* names[4] = {"OD 1", "OD 2", "Clean 1", "Clean 2"};
  return channel >= 0 && channel < 4 ? names[channel] : "";
}

// "07 Crunch          OD 2    12 15": the patch list's row.
inline QString RowText(int n, const PatchRecord& p) {
  return QStringLiteral("%1 %2 %3 %4 %5")
      .arg(n, 2, 10, QLatin1Char('0'))
      .arg(Decode(p.strName))
      .arg(QString::fromLatin1(ChannelName(p.bytChannel)), -7)
      .arg(p.bytVolume, 2, 10, QLatin1Char('0'))
      .arg(p.bytGain, 2, 10, QLatin1Char('0'));
}

// "03  00  -3  06   05": the tone controls as shown (-6 to 06), then the effect.
inline QString ToneText(const PatchRecord& p) {
  auto tone = [](int stored) {
    const int shown = stored - 7;
    return shown < 0 ? QString::number(shown) : QStringLiteral("%1").arg(shown, 2, 10, QChar('0'));
  };
  return tone(p.bytBass) + QStringLiteral("  ") + tone(p.bytMiddle) + QStringLiteral("  ") +
         tone(p.bytTreble) + QStringLiteral("  ") + tone(p.bytPresence) + QStringLiteral("   ") +
         QStringLiteral("%1").arg(p.bytEffect, 2, 10, QLatin1Char('0'));
}

// "005 05 005": a line of the mapping window.
inline QString MappingLine(int in, const MappingEntry& e) {
  return QStringLiteral("%1 %2 %3")
      .arg(in, 3, 10, QLatin1Char('0'))
      .arg(e.To, 2, 10, QLatin1Char('0'))
      .arg(e.Out, 3, 10, QLatin1Char('0'));
}

// The seven bar parameters in the order a loaded patch moves them, with the byte of the
// patch's ten-byte slot in the dump that carries each.
struct Field {
  const char* name;
  uint8_t PatchRecord::*member;
  int lo;
  int hi;
  int offset;  // bar position minus the number shown
  int slotByte;
};

inline constexpr std::array<Field, 7> kFields = {{
    {"Volume", &PatchRecord::bytVolume, 0, 20, 0, 6},
    {"Gain", &PatchRecord::bytGain, 0, 20, 0, 5},
    {"Bass", &PatchRecord::bytBass, 1, 13, 7, 4},
    {"Middle", &PatchRecord::bytMiddle, 1, 13, 7, 3},
    {"Treble", &PatchRecord::bytTreble, 1, 13, 7, 2},
    {"Presence", &PatchRecord::bytPresence, 1, 13, 7, 1},
    {"Effect", &PatchRecord::bytEffect, 0, 12, 0, 0},
}};
// The channel and Bass Shift share the slot's byte 7.
inline constexpr int kChannelSlotByte = 7;

// The patch blocks (1 to 8) are one stream of 128-byte pieces over the ten-byte slots.
inline int BlockOf(int patch, int slotByte) {
  return (patch * 10 + slotByte) / 128 + 1;
}

// A patch without its name, which the preamp does not keep.
inline PatchRecord Unnamed(PatchRecord p) {
  p.strName = std::string(kNameLength, ' ');
  return p;
}

}  // namespace vqx::soak
