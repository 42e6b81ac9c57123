// What the soak test expects to see, worked out from the user's actions alone: the texts the
// windows should show, the Windows-1252 bytes a typed name becomes, what the preamp keeps of a
// patch, and the library's history of undo and redo.
#pragma once

#include <QChar>
#include <QFileInfo>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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

// The seven bar parameters in the order the strips show them, with where the edit strip's
// bars stand before its first patch.
struct Field {
  const char* name;
  uint8_t PatchRecord::*member;
  int lo;
  int hi;
  int offset;  // bar position minus the number shown
  int start;
};

inline constexpr std::array<Field, 7> kFields = {{
    {"Volume", &PatchRecord::bytVolume, 0, 20, 0, 0},
    {"Gain", &PatchRecord::bytGain, 0, 20, 0, 0},
    {"Bass", &PatchRecord::bytBass, 1, 13, 7, 1},
    {"Middle", &PatchRecord::bytMiddle, 1, 13, 7, 1},
    {"Treble", &PatchRecord::bytTreble, 1, 13, 7, 1},
    {"Presence", &PatchRecord::bytPresence, 1, 13, 7, 1},
    {"Effect", &PatchRecord::bytEffect, 0, 12, 0, 1},
}};

// A patch without its name, which the preamp does not keep, and with Bass Shift as the preamp's
// single bit reads back: on (-1) or off (0).
inline PatchRecord Unnamed(PatchRecord p) {
  p.strName = std::string(kNameLength, ' ');
  p.bolBassShift = p.bolBassShift != kOff ? kOn : kOff;
  return p;
}

// The library as a whole: the patches and the mapping table.
struct Library {
  PatchLibraryTable lib;
  MappingTableTable map;
  bool operator==(const Library&) const = default;
};

// The library's history as the user made it: a stack of the library's states, one pushed by
// each action that changed the library, where undo steps back to the previous state and redo
// forward again, and a new change drops what redo could have brought back. Only the latest
// `limit` steps are kept, as the editor keeps them.
//
// It also follows the file the library belongs to, which is where a save without a dialog goes,
// and which state that file holds, for the "modified" mark. A load makes the library another
// file's; undo of the load gives it back to the file it belonged to, and redo to the one it
// belonged to when the load was undone, which a save in the meantime may have changed.
//
// The states live in a ring that is allocated once, whole: the model's memory does not grow
// while the session runs, so it cannot pass for the program's.
class LibraryHistory {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  LibraryHistory(const Library& start, std::size_t limit) : m_ring(limit + 1) {
    m_ring[0].library = start;
  }

  // Back to a history of nothing but `start`, belonging to no file.
  void restart(const Library& start) {
    m_first = m_at = m_clean = 0;
    m_count = 1;
    m_file.clear();
    m_ring[0] = State{start, false, QString()};
  }

  const Library& current() const { return state(m_at).library; }
  const QString& fileName() const { return m_file; }
  // "Untitled", or the file's name without its folder.
  QString displayName() const {
    return m_file.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_file).fileName();
  }
  bool modified() const { return m_at != m_clean; }
  bool canUndo() const { return m_at > 0; }
  bool canRedo() const { return m_at + 1 < m_count; }
  std::size_t steps() const { return m_count - 1; }

  // The library after an action of the user's: a step when it differs from the state before.
  bool change(const Library& after) {
    if (after == current()) return false;
    push(after, false, QString());
    return true;
  }
  // A library file read: a step when it brings other content or another file; either way the
  // library is now that file's, unchanged.
  void load(const Library& read, const QString& file) {
    if (!(read == current()) || file != m_file) push(read, file != m_file, file);
    m_clean = m_at;
  }
  // The library was written to `file`: no step, but the file now holds this state.
  void saved(const QString& file) {
    m_file = file;
    m_clean = m_at;
  }
  void undo() {
    if (!canUndo()) return;
    State& left = state(m_at--);
    if (left.fileChange) std::swap(m_file, left.otherFile);
  }
  void redo() {
    if (!canRedo()) return;
    State& reached = state(++m_at);
    if (reached.fileChange) std::swap(m_file, reached.otherFile);
  }

 private:
  struct State {
    Library library;
    // The step that led to this state made the library another file's; the file it does not
    // belong to at the moment: the one before while the step is done, the one after once it
    // is undone.
    bool fileChange = false;
    QString otherFile;
  };

  const State& state(std::size_t i) const { return m_ring[(m_first + i) % m_ring.size()]; }
  State& state(std::size_t i) { return m_ring[(m_first + i) % m_ring.size()]; }

  void push(const Library& after, bool fileChange, const QString& file) {
    // The redo branch goes, and with it the file's state if it lay there.
    m_count = m_at + 1;
    if (m_clean != kNone && m_clean > m_at) m_clean = kNone;
    // Full: the oldest step is forgotten, and a file's state that lay before it is lost.
    if (m_count == m_ring.size()) {
      m_first = (m_first + 1) % m_ring.size();
      --m_count;
      --m_at;
      m_clean = m_clean == kNone || m_clean == 0 ? kNone : m_clean - 1;
    }
    State& s = state(m_count);
    s.library = after;
    s.fileChange = fileChange;
    s.otherFile = fileChange ? m_file : QString();
    if (fileChange) m_file = file;
    ++m_count;
    ++m_at;
  }

  std::vector<State> m_ring;
  std::size_t m_first = 0;
  std::size_t m_count = 1;
  std::size_t m_at = 0;
  std::size_t m_clean = 0;
  QString m_file;
};

}  // namespace vqx::soak
