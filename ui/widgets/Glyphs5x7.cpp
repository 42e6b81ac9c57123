#include "ui/widgets/Glyphs5x7.h"

#include <QChar>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vqx::ui {
namespace {

// The characters are drawn here as they look on the glass, eight to a strip: '#' is a lit
// dot, '.' a dark one, and a blank column separates one character from the next. The last
// line of a strip is the row for tails below the baseline. Keeping the table as pictures
// makes a wrong dot easy to see and to fix.
struct GlyphSheet {
  std::u32string_view chars;
  std::array<std::string_view, kGlyphRowsWithTail> rows;
};

// clang-format off
constexpr GlyphSheet kSheets[] = {
    {U" !\"#$%&'",
     {"..... ..#.. .#.#. .#.#. ..#.. ##... .##.. ..#..",
      "..... ..#.. .#.#. .#.#. .#### ##..# #..#. ..#..",
      "..... ..#.. .#.#. ##### #.#.. ...#. #.#.. .#...",
      "..... ..#.. ..... .#.#. .###. ..#.. .#... .....",
      "..... ..#.. ..... ##### ..#.# .#... #.#.# .....",
      "..... ..... ..... .#.#. ####. #..## #..#. .....",
      "..... ..#.. ..... .#.#. ..#.. ...## .##.# .....",
      "..... ..... ..... ..... ..... ..... ..... ....."}},
    {U"()*+,-./",
     {"...#. .#... ..... ..... ..... ..... ..... .....",
      "..#.. ..#.. ..#.. ..#.. ..... ..... ..... ....#",
      ".#... ...#. #.#.# ..#.. ..... ..... ..... ...#.",
      ".#... ...#. .###. ##### ..... ##### ..... ..#..",
      ".#... ...#. #.#.# ..#.. ..... ..... ..... .#...",
      "..#.. ..#.. ..#.. ..#.. .##.. ..... .##.. #....",
      "...#. .#... ..... ..... ..#.. ..... .##.. .....",
      "..... ..... ..... ..... .#... ..... ..... ....."}},
    {U"01234567",
     {".###. ..#.. .###. ##### ...#. ##### ..##. #####",
      "#...# .##.. #...# ...#. ..##. #.... .#... ....#",
      "#..## ..#.. ....# ..#.. .#.#. ####. #.... ...#.",
      "#.#.# ..#.. ...#. ...#. #..#. ....# ####. ..#..",
      "##..# ..#.. ..#.. ....# ##### ....# #...# .#...",
      "#...# ..#.. .#... #...# ...#. #...# #...# .#...",
      ".###. .###. ##### .###. ...#. .###. .###. .#...",
      "..... ..... ..... ..... ..... ..... ..... ....."}},
    {U"89:;<=>?",
     {".###. .###. ..... ..... ...#. ..... .#... .###.",
      "#...# #...# .##.. .##.. ..#.. ..... ..#.. #...#",
      "#...# #...# .##.. .##.. .#... ##### ...#. ....#",
      ".###. .#### ..... ..... #.... ..... ....# ...#.",
      "#...# ....# .##.. ..... .#... ##### ...#. ..#..",
      "#...# ...#. .##.. .##.. ..#.. ..... ..#.. .....",
      ".###. .##.. ..... ..#.. ...#. ..... .#... ..#..",
      "..... ..... ..... .#... ..... ..... ..... ....."}},
    {U"@ABCDEFG",
     {".###. .###. ####. .###. ###.. ##### ##### .###.",
      "#...# #...# #...# #...# #..#. #.... #.... #...#",
      "....# #...# #...# #.... #...# #.... #.... #....",
      ".##.# ##### ####. #.... #...# ####. ####. #.###",
      "#.#.# #...# #...# #.... #...# #.... #.... #...#",
      "#.#.# #...# #...# #...# #..#. #.... #.... #...#",
      ".###. #...# ####. .###. ###.. ##### #.... .####",
      "..... ..... ..... ..... ..... ..... ..... ....."}},
    {U"HIJKLMNO",
     {"#...# .###. ..### #...# #.... #...# #...# .###.",
      "#...# ..#.. ...#. #..#. #.... ##.## #...# #...#",
      "#...# ..#.. ...#. #.#.. #.... #.#.# ##..# #...#",
      "##### ..#.. ...#. ##... #.... #.#.# #.#.# #...#",
      "#...# ..#.. ...#. #.#.. #.... #...# #..## #...#",
      "#...# ..#.. #..#. #..#. #.... #...# #...# #...#",
      "#...# .###. .##.. #...# ##### #...# #...# .###.",
      "..... ..... ..... ..... ..... ..... ..... ....."}},
    {U"PQRSTUVW",
     {"####. .###. ####. .#### ##### #...# #...# #...#",
      "#...# #...# #...# #.... ..#.. #...# #...# #...#",
      "#...# #...# #...# #.... ..#.. #...# #...# #...#",
      "####. #...# ####. .###. ..#.. #...# #...# #.#.#",
      "#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.#",
      "#.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.#",
      "#.... .##.# #...# ####. ..#.. .###. ..#.. .#.#.",
      "..... ..... ..... ..... ..... ..... ..... ....."}},
    {U"XYZ[\\]^_",
     {"#...# #...# ##### .###. ..... .###. ..#.. .....",
      "#...# #...# ....# .#... #.... ...#. .#.#. .....",
      ".#.#. .#.#. ...#. .#... .#... ...#. #...# .....",
      "..#.. ..#.. ..#.. .#... ..#.. ...#. ..... .....",
      ".#.#. ..#.. .#... .#... ...#. ...#. ..... .....",
      "#...# ..#.. #.... .#... ....# ...#. ..... .....",
      "#...# ..#.. ##### .###. ..... .###. ..... .....",
      "..... ..... ..... ..... ..... ..... ..... #####"}},
    {U"`abcdefg",
     {".#... ..... #.... ..... ....# ..... ..##. .....",
      "..#.. ..... #.... ..... ....# ..... .#..# .....",
      "...#. .###. #.##. .###. .##.# .###. .#... .####",
      "..... ....# ##..# #.... #..## #...# ###.. #...#",
      "..... .#### #...# #.... #...# ##### .#... #...#",
      "..... #...# #...# #...# #...# #.... .#... .####",
      "..... .#### ####. .###. .#### .###. .#... ....#",
      "..... ..... ..... ..... ..... ..... ..... .###."}},
    {U"hijklmno",
     {"#.... ..#.. ...#. #.... .##.. ..... ..... .....",
      "#.... ..... ..... #.... ..#.. ..... ..... .....",
      "#.##. .##.. ..##. #..#. ..#.. ##.#. #.##. .###.",
      "##..# ..#.. ...#. #.#.. ..#.. #.#.# ##..# #...#",
      "#...# ..#.. ...#. ##... ..#.. #.#.# #...# #...#",
      "#...# ..#.. ...#. #.#.. ..#.. #...# #...# #...#",
      "#...# .###. #..#. #..#. .###. #...# #...# .###.",
      "..... ..... .##.. ..... ..... ..... ..... ....."}},
    {U"pqrstuvw",
     {"..... ..... ..... ..... .#... ..... ..... .....",
      "..... ..... ..... ..... .#... ..... ..... .....",
      "####. .#### #.##. .###. ###.. #...# #...# #...#",
      "#...# #...# ##..# #.... .#... #...# #...# #...#",
      "#...# #...# #.... .###. .#... #...# #...# #.#.#",
      "####. .#### #.... ....# .#..# #..## .#.#. #.#.#",
      "#.... ....# #.... ####. ..##. .##.# ..#.. .#.#.",
      "#.... ....# ..... ..... ..... ..... ..... ....."}},
    {U"xyz{|}~",
     {"..... ..... ..... ...#. ..#.. .#... .....",
      "..... ..... ..... ..#.. ..#.. ..#.. .....",
      "#...# #...# ##### ..#.. ..#.. ..#.. .#...",
      ".#.#. #...# ...#. .#... ..#.. ...#. #.#.#",
      "..#.. #...# ..#.. ..#.. ..#.. ..#.. ...#.",
      ".#.#. .#### .#... ..#.. ..#.. ..#.. .....",
      "#...# ....# ##### ...#. ..#.. .#... .....",
      "..... .###. ..... ..... ..... ..... ....."}},
    {U"ıȷßÆæØøŒ",
     {"..... ..... .##.. .#### ..... ....# ..... .####",
      "..... ..... #..#. #.#.. ..... .###. ....# #.#..",
      ".##.. ..##. #..#. #.#.. ##.#. #..## .###. #.#..",
      "..#.. ...#. #.#.. ####. ..#.# #.#.# #..## #.###",
      "..#.. ...#. #..#. #.#.. .#### ##..# #.#.# #.#..",
      "..#.. ...#. #...# #.#.. #.#.. .###. ##..# #.#..",
      ".###. #..#. #.##. #.### .#.## #.... .###. .####",
      "..... .##.. ..... ..... ..... ..... ..... ....."}},
    {U"œÐðÞþÇçÅ",
     {"..... .###. .##.. #.... ..... .###. ..... .###.",
      "..... .#..# .###. ####. #.... #...# ..... .#.#.",
      ".#.#. .#..# ....# #...# #.##. #.... .###. .###.",
      "#.#.# ###.# .#### #...# ##..# #.... #.... #...#",
      "#.##. .#..# #...# ####. #...# #.... #.... #####",
      "#.#.. .#..# #...# #.... ####. #...# #...# #...#",
      ".#.## .###. .###. #.... #.... .###. .###. #...#",
      "..... ..... ..... ..... #.... .##.. .##.. ....."}},
    {U"å¡¿°£€µ«",
     {".###. ..#.. ..#.. .##.. ..##. ..### ..... .....",
      ".#.#. ..... ..... #..#. .#..# .#... ..... ..#.#",
      ".###. ..#.. ..#.. #..#. .#... ####. #...# .#.#.",
      "....# ..#.. .#... .##.. ####. .#... #...# #.#..",
      ".#### ..#.. #.... ..... .#... ####. #...# .#.#.",
      "#...# ..#.. #...# ..... .#... .#... ##..# ..#.#",
      ".#### ..#.. .###. ..... ##### ..### #.##. .....",
      "..... ..... ..... ..... ..... ..... #.... ....."}},
    {U"»·×÷±§¢¥",
     {"..... ..... ..... ..... ..#.. .###. ..#.. #...#",
      "#.#.. ..... #...# ..#.. ..#.. #.... .#### .#.#.",
      ".#.#. ..... .#.#. ..... ##### .###. #.#.. #####",
      "..#.# ..#.. ..#.. ##### ..#.. #...# #.#.. ..#..",
      ".#.#. ..... .#.#. ..... ..#.. .###. .#### #####",
      "#.#.. ..... #...# ..#.. ..... ....# ..#.. ..#..",
      "..... ..... ..... ..... ##### .###. ..... ..#..",
      "..... ..... ..... ..... ..... ..... ..... ....."}},
    {U"…•¹²³¬",
     {"..... ..... .#... .##.. ###.. .....",
      "..... ..... ##... ...#. ..#.. .....",
      "..... .###. .#... ..#.. .##.. #####",
      "..... .###. .#... .###. ..#.. ....#",
      "..... .###. ###.. ..... ###.. .....",
      "..... ..... ..... ..... ..... .....",
      "#.#.# ..... ..... ..... ..... .....",
      "..... ..... ..... ..... ..... ....."}},
};
// clang-format on

constexpr bool SheetIsWellFormed(const GlyphSheet& sheet) {
  const std::size_t width = sheet.chars.size() * (kGlyphColumns + 1) - 1;
  for (std::string_view row : sheet.rows) {
    if (row.size() != width) return false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const bool separator = (i % (kGlyphColumns + 1)) == kGlyphColumns;
      if (separator ? row[i] != ' ' : (row[i] != '#' && row[i] != '.')) return false;
    }
  }
  return true;
}

constexpr bool AllSheetsAreWellFormed() {
  for (const GlyphSheet& sheet : kSheets) {
    if (!SheetIsWellFormed(sheet)) return false;
  }
  return true;
}
static_assert(AllSheetsAreWellFormed(), "a glyph strip is ragged or has a stray character");

constexpr uint8_t Row(std::string_view dots) {
  uint8_t bits = 0;
  for (char dot : dots) bits = static_cast<uint8_t>((bits << 1) | (dot == '#' ? 1 : 0));
  return bits;
}

// Marks that sit above a letter, one or two rows high. A single row cannot tell a
// circumflex from a diaeresis, so those marks take two; a capital gives up as many rows of
// its height as its mark needs (see Squeeze). One-row marks keep capitals a row taller than
// small letters, so that Ö and ö still differ.
struct MarkAbove {
  char32_t combining;
  uint8_t upper;
  uint8_t lower;
  int height;
};
constexpr MarkAbove kMarks[] = {
    {0x0300, Row(".#..."), Row("..#.."), 2},  // grave
    {0x0301, Row("...#."), Row("..#.."), 2},  // acute
    {0x0302, Row("..#.."), Row(".#.#."), 2},  // circumflex
    {0x0303, Row(".##.#"), Row("#..#."), 2},  // tilde
    {0x0304, Row(".###."), Row("....."), 1},  // macron
    {0x0306, Row(".#.#."), Row("..#.."), 2},  // breve
    {0x0307, Row("..#.."), Row("....."), 1},  // dot above
    {0x0308, Row(".#.#."), Row("....."), 1},  // diaeresis
    {0x030A, Row("..#.."), Row(".#.#."), 2},  // ring above
    {0x030B, Row("..#.#"), Row(".#.#."), 2},  // double acute
    {0x030C, Row(".#.#."), Row("..#.."), 2},  // caron
};

constexpr Glyph5x7Rows kBox = {Row("#####"), Row("#...#"), Row("#...#"), Row("#...#"),
                               Row("#...#"), Row("#...#"), Row("#####"), Row(".....")};

// Typographic punctuation from word processors and old code pages, shown in its plain form.
struct Fold {
  char32_t from;
  char32_t to;
};
constexpr Fold kFolds[] = {
    {0x00A0, U' '},  {0x2007, U' '},  {0x2009, U' '},  {0x2010, U'-'}, {0x2011, U'-'},
    {0x2012, U'-'},  {0x2013, U'-'},  {0x2014, U'-'},  {0x2015, U'-'}, {0x2018, U'\''},
    {0x2019, U'\''}, {0x201A, U','},  {0x201B, U'\''}, {0x201C, U'"'}, {0x201D, U'"'},
    {0x201E, U'"'},  {0x2032, U'\''}, {0x2033, U'"'},  {0x2039, U'<'}, {0x203A, U'>'},
    {0x2212, U'-'},
};

// Takes rows out of a seven-row letter until `height` are left, so it fits under a mark.
// Where a letter repeats a row (the legs of an A, the stem of an E) one copy is dropped,
// which keeps the shape; only a letter without repeats loses its second and second-last rows.
std::vector<uint8_t> Squeeze(const Glyph5x7Rows& g, std::size_t height) {
  std::vector<uint8_t> rows(g.begin(), g.begin() + kGlyphRows);
  while (rows.size() > height) {
    std::size_t bestStart = 0;
    std::size_t bestLength = 1;
    for (std::size_t i = 0; i < rows.size();) {
      std::size_t j = i + 1;
      while (j < rows.size() && rows[j] == rows[i]) ++j;
      if (j - i > bestLength) {
        bestStart = i;
        bestLength = j - i;
      }
      i = j;
    }
    const std::size_t drop =
        bestLength > 1 ? bestStart + 1 : (rows.size() == kGlyphRows ? 1 : rows.size() - 2);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  return rows;
}

Glyph5x7Rows PutMarkOver(const Glyph5x7Rows& base, const MarkAbove& mark) {
  if (base[0] == 0 && base[1] == 0) {
    Glyph5x7Rows out = base;
    out[0] = mark.upper;
    out[1] = mark.lower;
    return out;
  }
  Glyph5x7Rows out{};
  out[kGlyphRows] = base[kGlyphRows];
  const std::size_t top = static_cast<std::size_t>(mark.height);
  const std::vector<uint8_t> body = Squeeze(base, kGlyphRows - top);
  for (std::size_t i = 0; i < body.size(); ++i) out[top + i] = body[i];
  out[0] = mark.upper;
  if (top == 2) out[1] = mark.lower;
  return out;
}

class GlyphTable {
 public:
  GlyphTable() {
    for (const GlyphSheet& sheet : kSheets) {
      for (std::size_t i = 0; i < sheet.chars.size(); ++i) {
        Glyph5x7Rows g{};
        for (std::size_t r = 0; r < g.size(); ++r) {
          g[r] = Row(sheet.rows[r].substr(i * (kGlyphColumns + 1), kGlyphColumns));
        }
        glyphs_.emplace(sheet.chars[i], g);
      }
    }
    // Accented letters are made once, up front, so a lookup never writes to the table and
    // the pointers handed out stay valid for the life of the program.
    const auto composeRange = [this](char32_t first, char32_t last) {
      for (char32_t c = first; c <= last; ++c) {
        if (glyphs_.count(c) != 0) continue;
        if (const std::optional<Glyph5x7Rows> g = Compose(c)) glyphs_.emplace(c, *g);
      }
    };
    composeRange(0x00C0, 0x024F);
    composeRange(0x1E00, 0x1EFF);
  }

  const Glyph5x7Rows* Find(char32_t c) const {
    const auto it = glyphs_.find(c);
    return it == glyphs_.end() ? nullptr : &it->second;
  }

 private:
  std::optional<Glyph5x7Rows> Compose(char32_t c) const {
    if (QChar::decompositionTag(c) != QChar::Canonical) return std::nullopt;
    // Unfold to the bare letter and every mark on it (a Vietnamese letter can carry two).
    char32_t base = c;
    std::vector<char32_t> marks;
    while (QChar::decompositionTag(base) == QChar::Canonical) {
      const QList<uint> parts = QChar::decomposition(base).toUcs4();
      if (parts.isEmpty()) break;
      marks.insert(marks.begin(), parts.begin() + 1, parts.end());
      base = parts.front();
    }
    // An i or j under an accent loses its own dot.
    if (base == U'i') base = 0x0131;
    if (base == U'j') base = 0x0237;
    const Glyph5x7Rows* letter = Find(base);
    if (letter == nullptr) return std::nullopt;
    for (char32_t m : marks) {
      for (const MarkAbove& mark : kMarks) {
        if (mark.combining == m) return PutMarkOver(*letter, mark);
      }
    }
    // A mark we cannot draw (a cedilla, an ogonek): the bare letter still reads as the
    // right word, which a box would not.
    return *letter;
  }

  std::unordered_map<char32_t, Glyph5x7Rows> glyphs_;
};

const GlyphTable& Table() {
  static const GlyphTable table;
  return table;
}

}  // namespace

const Glyph5x7Rows* Glyph5x7(char32_t c) {
  const GlyphTable& table = Table();
  if (const Glyph5x7Rows* g = table.Find(c)) return g;
  for (const Fold& fold : kFolds) {
    if (fold.from == c) return table.Find(fold.to);
  }
  // Full-width forms, ligature-free compatibility letters and the like.
  const QChar::Decomposition tag = QChar::decompositionTag(c);
  if (tag != QChar::NoDecomposition && tag != QChar::Canonical) {
    const QList<uint> parts = QChar::decomposition(c).toUcs4();
    if (parts.size() == 1) return table.Find(parts.front());
  }
  return nullptr;
}

const Glyph5x7Rows& MissingGlyph5x7() {
  return kBox;
}

const Glyph5x7Rows& Glyph5x7OrBox(char32_t c) {
  const Glyph5x7Rows* g = Glyph5x7(c);
  return g != nullptr ? *g : kBox;
}

}  // namespace vqx::ui
