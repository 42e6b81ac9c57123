#include "support/IniDocument.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "support/BestFit1252.h"
#include "support/TextCodec.h"

namespace vqx {

// The reading rules below are those of the Windows profile functions (GetPrivateProfileString
// and its kin), checked against them with scripts/ini-oracle/compare.py. A file made or edited
// on Windows must read here as it reads there.

namespace {

template <typename Unit>
std::uint32_t code(Unit u) {
  return static_cast<std::make_unsigned_t<Unit>>(u);
}

// The blanks trimmed from lines, names and values: space, TAB, VT, FF (CR and LF end the line
// anyway) and ^Z, which DOS editors left at the end of a file. No other character counts, not
// even the no-break space.
bool isSpace(std::uint32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x1A;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(code(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isSpace(code(s.back()))) s.remove_suffix(1);
  return s;
}

// A name or value ends at its first NUL: the profile functions keep text as C strings.
std::string_view uptoNul(std::string_view s) {
  // Names are short: a plain loop beats a call to memchr.
  std::size_t n = 0;
  while (n < s.size() && s[n] != '\0') ++n;
  return s.substr(0, n);
}

// A name the program asks for, as the functions take it.
std::string_view queryName(std::string_view s) {
  return trim(uptoNul(s));
}

// Letter case is ASCII's only: "É" and "é" are two names.
char16_t foldUnit(char16_t u) {
  return u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u - 'A' + 'a') : u;
}

const std::array<char16_t, 256>& ansiUnits() {
  static const std::array<char16_t, 256> units = [] {
    std::array<char16_t, 256> u{};
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<char>(b);
    const QString text = FromAnsi(all);
    for (int b = 0; b < 256; ++b) u[static_cast<std::size_t>(b)] = text[b].unicode();
    return u;
  }();
  return units;
}

// A UTF-16 code unit as Windows hands it to a Windows-1252 program: the code page's own byte,
// else a look-alike ("best fit"), else "?". Each half of a surrogate pair becomes a "?".
char ansiByte(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  const auto& units = ansiUnits();
  for (int b = 0x80; b < 0xA0; ++b) {
    if (units[static_cast<std::size_t>(b)] == unit) return static_cast<char>(b);
  }
  const char fit = BestFit1252(unit);
  return fit != 0 ? fit : '?';
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A line of a Unicode file as UTF-16 code units, with the offset in the line at which each
// unit starts (and one more entry: the line's length).
struct Units {
  std::u16string units;
  std::vector<std::size_t> offsets;
};

// UTF-8 as the profile functions decode it. A broken sequence becomes one U+FFFD; it takes
// with it the bytes read before the one that broke it, and a second byte that was a
// continuation byte but made an overlong form, a surrogate or a code point past U+10FFFF. The
// line end that follows breaks a sequence like any byte that is no continuation byte; so does
// the end of the file, which is read as if a line end followed the last line, as it does once
// the file is written back.
Units decodeUtf8(std::string_view s) {
  Units d;
  const auto push = [&d](char32_t cp, std::size_t at) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      d.units += static_cast<char16_t>(0xD800 + (cp >> 10));
      d.units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      d.offsets.push_back(at);
      d.offsets.push_back(at);
    } else {
      d.units += static_cast<char16_t>(cp);
      d.offsets.push_back(at);
    }
  };
  const auto continuation = [&s](std::size_t k) -> std::uint32_t {
    return (k < s.size() ? code(s[k]) : std::uint32_t{'\r'}) ^ 0x80;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint32_t b = code(s[i]);
    if (b < 0x80) {
      push(b, i++);
      continue;
    }
    const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 1
                               : b >= 0xE0 && b <= 0xEF ? 2
                               : b >= 0xF0 && b <= 0xF4 ? 3
                                                        : 0;
    constexpr std::uint32_t kMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = b & kMask[length];
    const std::size_t start = i++;
    bool whole = false;
    std::uint32_t c = 0;
    switch (length) {
      case 3:
        if ((c = continuation(i)) >= 0x40) break;
        cp = (cp << 6) | c;
        ++i;
        if (cp < 0x10) break;
        [[fallthrough]];
      case 2:
        if ((c = continuation(i)) >= 0x40) break;
        cp = (cp << 6) | c;
        if (cp >= (0x110000 >> 6)) break;
        ++i;
        if (cp < 0x20 || (cp >= (0xD800 >> 6) && cp <= (0xDFFF >> 6))) break;
        [[fallthrough]];
      case 1:
        if ((c = continuation(i)) >= 0x40) break;
        cp = (cp << 6) | c;
        ++i;
        whole = cp >= 0x80;
        break;
      default:
        break;
    }
    push(whole ? cp : 0xFFFD, start);
  }
  d.offsets.push_back(s.size());
  return d;
}

Units decodeUtf16(std::string_view s, bool bigEndian) {
  Units d;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    const std::uint32_t a = code(s[i]), b = code(s[i + 1]);
    d.units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    d.offsets.push_back(i);
  }
  d.offsets.push_back(s.size());
  return d;
}

void appendUtf16(std::string& out, char16_t unit, bool bigEndian) {
  const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  out += bigEndian ? high : low;
  out += bigEndian ? low : high;
}

enum class Kind { Blank, Header, Key };

// Where a line's parts stand, in code units.
struct Shape {
  Kind kind = Kind::Blank;
  std::size_t nameBegin = 0, nameEnd = 0;  // trimmed
  std::size_t nameCut = 0;                 // the name's end at its first NUL
  bool hasValue = false;
  std::size_t valueBegin = 0, valueEnd = 0;  // after the NUL and without the quotes
};

template <typename View>
void trimRange(const View& u, std::size_t& b, std::size_t& e) {
  while (b < e && isSpace(code(u[b]))) ++b;
  while (e > b && isSpace(code(u[e - 1]))) --e;
}

template <typename View>
std::size_t nulIn(const View& u, std::size_t b, std::size_t e) {
  while (b < e && u[b] != 0) ++b;
  return b;
}

template <typename View>
Shape shapeOf(const View& u) {
  Shape s;
  std::size_t b = 0, e = u.size();
  trimRange(u, b, e);
  if (b == e) return s;
  // A header runs to the last ']' of the line; what follows it is ignored. A '[' line without
  // any ']' is an ordinary line, a key if it holds a '='.
  if (u[b] == '[') {
    std::size_t close = e;
    while (close > b + 1 && u[close - 1] != ']') --close;
    if (close > b + 1) {
      s.kind = Kind::Header;
      s.nameBegin = b + 1;
      s.nameEnd = close - 1;
      trimRange(u, s.nameBegin, s.nameEnd);
      s.nameCut = nulIn(u, s.nameBegin, s.nameEnd);
      return s;
    }
  }
  // There is no comment syntax: a line starting with ';' or '#' is a key like any other,
  // though the listing of keys passes over the ';' ones.
  s.kind = Kind::Key;
  std::size_t eq = b;
  while (eq < e && u[eq] != '=') ++eq;
  s.nameBegin = b;
  s.nameEnd = eq;
  while (s.nameEnd > b && isSpace(code(u[s.nameEnd - 1]))) --s.nameEnd;
  s.nameCut = nulIn(u, s.nameBegin, s.nameEnd);
  if (eq == e) return s;
  s.hasValue = true;
  s.valueBegin = eq + 1;
  while (s.valueBegin < e && isSpace(code(u[s.valueBegin]))) ++s.valueBegin;
  s.valueEnd = nulIn(u, s.valueBegin, e);
  // A value in matching quotes, double or single, is read without them; what lies between
  // stays as it is, blanks too. The format has no escape.
  if (s.valueEnd - s.valueBegin >= 2 && (u[s.valueBegin] == '"' || u[s.valueBegin] == '\'') &&
      u[s.valueEnd - 1] == u[s.valueBegin]) {
    ++s.valueBegin;
    --s.valueEnd;
  }
  return s;
}

// Eight bytes of a name with their ASCII capitals made small, all at once: each byte's low
// seven bits plus an offset reach 0x80 exactly when the byte is at least 'A' (or past 'Z'), and
// no sum carries into the next byte.
std::uint64_t asciiLowered(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t low = bytes & (0x7F * kOnes);
  const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t capitals = fromA & ~pastZ & ~bytes & (0x80 * kOnes);
  return bytes | (capitals >> 2);
}

// Letter case is ASCII's only, so the hash lowers ASCII letters alone: two names that compare
// equal hash alike in either encoding. Names are hashed for every line of every file indexed,
// so eight bytes go at a time.
std::uint32_t nameHash(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = name.size() * kMultiplier;
  const auto mix = [&h](std::uint64_t bytes) {
    h = (h ^ asciiLowered(bytes)) * kMultiplier;
    h ^= h >> 29;
  };
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, name.data() + i, 8);
    mix(bytes);
  }
  // The last one to seven bytes, every one of them taken: two words that overlap, or the
  // first, middle and last byte.
  if (const std::size_t n = name.size() - i; n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, name.data() + i, 4);
    std::memcpy(&last, name.data() + name.size() - 4, 4);
    mix(first | std::uint64_t{last} << 32);
  } else if (n > 0) {
    mix(code(name[i]) | code(name[i + n / 2]) << 8 | code(name[name.size() - 1]) << 16);
  }
  // Every input bit must reach the low bits, which pick the slot in the section table.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The program asks for names as the files spell them, most of the time.
  if (a == b) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint32_t x = code(a[i]), y = code(b[i]);
    if (x == y) continue;
    if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
  }
  return true;
}

}  // namespace

class IniDocument::Query {
 public:
  Query(const IniDocument& doc, std::string_view name) {
    name = queryName(name);
    if (doc.m_encoding == Encoding::Ansi) {
      m_name = name;
    } else {
      m_unicode = true;
      m_folded = doc.foldQuery(name);
    }
    hash = nameHash(folded());
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  std::string_view folded() const { return m_unicode ? std::string_view(m_folded) : m_name; }
  std::uint32_t hash = 0;

 private:
  bool m_unicode = false;
  std::string_view m_name;
  std::string m_folded;
};

std::string IniDocument::fromAnsi(std::string_view text) const {
  if (m_encoding == Encoding::Ansi) return std::string(text);
  std::string out;
  for (const char c : text) {
    const char16_t unit = ansiUnits()[code(c)];
    if (m_encoding == Encoding::Utf8) {
      appendUtf8(out, unit);
    } else {
      appendUtf16(out, unit, m_encoding == Encoding::Utf16Be);
    }
  }
  return out;
}

std::string IniDocument::lineEnd() const {
  return fromAnsi("\r\n");
}

// Only a Unicode file's names are folded ahead: an ANSI file's are compared as they stand.
std::string IniDocument::foldQuery(std::string_view name) const {
  std::string folded;
  for (const char c : name) {
    const char16_t unit = ansiUnits()[code(c)];
    appendUtf16(folded, foldUnit(unit), false);
  }
  return folded;
}

bool IniDocument::sameName(Span folded, std::string_view query) const {
  const std::string_view name = text(folded);
  if (m_encoding == Encoding::Ansi) return equalIgnoringAsciiCase(name, query);
  return name == query;
}

IniDocument::Span IniDocument::append(std::string_view bytes) {
  const Span span{m_text.size(), bytes.size()};
  m_text.append(bytes);
  return span;
}

IniDocument::Entry IniDocument::makeEntry(Span line, bool afterEmptyName) {
  Entry e;
  e.line = line;
  const std::string_view l = text(line);
  Shape s;
  if (m_encoding == Encoding::Ansi) {
    s = shapeOf(l);
    if (s.kind == Kind::Blank) return e;
    e.rawName = {line.pos + s.nameBegin, s.nameEnd - s.nameBegin};
    e.name = {line.pos + s.nameBegin, s.nameCut - s.nameBegin};
    e.folded = e.name;
    e.value = {line.pos + s.valueBegin, s.valueEnd - s.valueBegin};
    e.listed =
        s.kind == Kind::Key && s.hasValue && !(s.nameCut > s.nameBegin && l[s.nameBegin] == ';');
  } else {
    const bool utf8 = m_encoding == Encoding::Utf8;
    const Units d = utf8 ? decodeUtf8(l) : decodeUtf16(l, m_encoding == Encoding::Utf16Be);
    const std::u16string_view u(d.units);
    s = shapeOf(u);
    if (s.kind == Kind::Blank) return e;
    e.rawName = {line.pos + d.offsets[s.nameBegin], d.offsets[s.nameEnd] - d.offsets[s.nameBegin]};
    std::string name, folded, value;
    for (std::size_t i = s.nameBegin; i < s.nameCut; ++i) {
      name += ansiByte(u[i]);
      // Unicode names are compared as Unicode: two characters that both become "?" differ.
      appendUtf16(folded, foldUnit(u[i]), false);
    }
    for (std::size_t i = s.valueBegin; i < s.valueEnd; ++i) value += ansiByte(u[i]);
    e.listed =
        s.kind == Kind::Key && s.hasValue && !(s.nameCut > s.nameBegin && u[s.nameBegin] == ';');
    // The line's view ends here: what is appended may move the text.
    e.name = append(name);
    e.folded = append(folded);
    e.value = append(value);
  }
  e.blank = false;
  e.header = s.kind == Kind::Header;
  e.hash = nameHash(text(e.folded));
  e.hasValue = s.hasValue;
  e.emptyName = e.name.size == 0;
  // A line with nothing before its '=' right after another nameless one is dropped.
  e.isKey = !e.header && (s.nameEnd > s.nameBegin || !afterEmptyName);
  return e;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  // A byte order mark makes the file Unicode, UTF-8 or UTF-16 of either byte order.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.m_encoding = Encoding::Utf8;
    text.remove_prefix(3);
  } else if (text.substr(0, 2) == "\xFF\xFE") {
    doc.m_encoding = Encoding::Utf16Le;
    text.remove_prefix(2);
  } else if (text.substr(0, 2) == "\xFE\xFF") {
    doc.m_encoding = Encoding::Utf16Be;
    text.remove_prefix(2);
  }
  const bool unicode = doc.m_encoding != Encoding::Ansi;
  // A Unicode file's names and values are added in Windows-1252 after its lines.
  doc.m_text.reserve(text.size() + (unicode ? text.size() / 2 + 2 : 0));
  doc.m_text.append(text);
  doc.m_sections.push_back(Section{});
  doc.m_sections.back().hash = nameHash({});

  // A line ends at LF, CR LF or a CR on its own, as the profile functions read it.
  std::vector<Span> lines;
  if (doc.m_encoding == Encoding::Utf16Le || doc.m_encoding == Encoding::Utf16Be) {
    const bool big = doc.m_encoding == Encoding::Utf16Be;
    // A last odd byte reads as a character of its own.
    if (doc.m_text.size() % 2 != 0) {
      doc.m_text.insert(big ? doc.m_text.size() - 1 : doc.m_text.size(), 1, '\0');
    }
    const Units d = decodeUtf16(doc.m_text, big);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= d.units.size(); ++i) {
      if (i < d.units.size() && d.units[i] != '\r' && d.units[i] != '\n') continue;
      lines.push_back({2 * start, 2 * (i - start)});
      if (i < d.units.size() && d.units[i] == '\r' && i + 1 < d.units.size() &&
          d.units[i + 1] == '\n') {
        ++i;
      }
      start = i + 1;
    }
    if (!lines.empty() && lines.back().size == 0 &&
        (d.units.empty() || d.units.back() == '\r' || d.units.back() == '\n')) {
      lines.pop_back();
    }
  } else {
    const char* bytes = doc.m_text.data();
    const std::size_t size = doc.m_text.size();
    std::size_t pos = 0;
    while (pos < size) {
      std::size_t end = pos;
      while (end < size && bytes[end] != '\r' && bytes[end] != '\n') ++end;
      std::size_t next = end + 1;
      if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n') ++next;
      lines.push_back({pos, end - pos});
      pos = std::min(next, size);
    }
  }

  doc.m_entries.reserve(lines.size());
  bool afterEmptyName = false;
  for (const Span line : lines) {
    const Entry e = doc.makeEntry(line, afterEmptyName);
    if (e.header) {
      Section s;
      s.header = e.line;
      s.name = e.name;
      s.folded = e.folded;
      s.hash = e.hash;
      s.first = doc.m_entries.size();
      doc.m_sections.push_back(s);
      afterEmptyName = false;
      continue;
    }
    if (!e.blank) afterEmptyName = e.emptyName;
    doc.m_entries.push_back(e);
    ++doc.m_sections.back().count;
  }
  doc.m_compactSize = doc.m_text.size();
  doc.reindex();
  return doc;
}

std::span<IniDocument::Entry> IniDocument::entries(const Section& section) {
  return std::span<Entry>(m_entries).subspan(section.first, section.count);
}

std::span<const IniDocument::Entry> IniDocument::entries(const Section& section) const {
  return std::span<const Entry>(m_entries).subspan(section.first, section.count);
}

void IniDocument::shiftAfter(const Section& section, std::ptrdiff_t by) {
  for (auto s = m_sections.begin() + (&section - m_sections.data()) + 1; s != m_sections.end();
       ++s) {
    s->first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s->first) + by);
  }
}

void IniDocument::index(std::size_t section) {
  if (2 * (section + 1) > m_slots.size()) {
    reindex();
    return;
  }
  const Section& s = m_sections[section];
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t slot = s.hash & mask;; slot = (slot + 1) & mask) {
    if (m_slots[slot] == 0) {
      m_slots[slot] = static_cast<std::uint32_t>(section + 1);
      return;
    }
    const Section& other = m_sections[m_slots[slot] - 1];
    // The first section of a name is the one found.
    if (other.hash == s.hash && sameName(other.folded, text(s.folded))) return;
  }
}

void IniDocument::reindex() {
  std::size_t size = 16;
  while (size < 2 * m_sections.size()) size *= 2;
  m_slots.assign(size, 0);
  // The lines before the first header are the section with the empty name, found before any
  // "[]" further down.
  for (std::size_t i = 0; i < m_sections.size(); ++i) index(i);
}

void IniDocument::compact() {
  // Each edit adds its line to the text and leaves the old one there; a document edited for a
  // long time is packed again once the text is twice what it held after the last packing.
  if (m_text.size() <= 2 * m_compactSize + 4096) return;
  std::string packed;
  packed.reserve(m_compactSize + m_compactSize / 2);
  const auto take = [&](Span& span) {
    const Span from = span;
    span.pos = packed.size();
    packed.append(text(from));
    return from;
  };
  // A name or a value that lies in its line moves with it.
  const auto follow = [&](Span& span, Span from, Span to) {
    if (span.pos >= from.pos && span.pos + span.size <= from.pos + from.size) {
      span.pos = to.pos + (span.pos - from.pos);
    } else {
      take(span);
    }
  };
  for (Section& s : m_sections) {
    const Span header = take(s.header);
    follow(s.name, header, s.header);
    follow(s.folded, header, s.header);
    for (Entry& e : entries(s)) {
      const Span line = take(e.line);
      follow(e.rawName, line, e.line);
      follow(e.name, line, e.line);
      follow(e.folded, line, e.line);
      follow(e.value, line, e.line);
    }
  }
  m_text.swap(packed);
  m_compactSize = m_text.size();
}

std::string IniDocument::Serialize() const {
  std::size_t size = 0;
  for (const Section& s : m_sections) {
    size += s.header.size + 4;
    for (const Entry& e : entries(s)) size += e.line.size + 4;
  }
  std::string out;
  out.reserve(size + 3);
  switch (m_encoding) {
    case Encoding::Ansi:
      break;
    case Encoding::Utf8:
      out = "\xEF\xBB\xBF";
      break;
    case Encoding::Utf16Le:
      out = "\xFF\xFE";
      break;
    case Encoding::Utf16Be:
      out = "\xFE\xFF";
      break;
  }
  const std::string end = lineEnd();
  for (std::size_t i = 0; i < m_sections.size(); ++i) {
    const Section& s = m_sections[i];
    if (i > 0) {
      out += text(s.header);
      out += end;
    }
    for (const Entry& e : entries(s)) {
      out += text(e.line);
      out += end;
    }
  }
  return out;
}

const IniDocument::Section* IniDocument::find(std::string_view section) const {
  if (m_slots.empty()) return nullptr;
  const Query q(*this, section);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t slot = q.hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
    const Section& s = m_sections[m_slots[slot] - 1];
    if (s.hash == q.hash && sameName(s.folded, q.folded())) return &s;
  }
  return nullptr;
}

IniDocument::Section* IniDocument::find(std::string_view section) {
  return const_cast<Section*>(std::as_const(*this).find(section));
}

bool IniDocument::HasSection(std::string_view section) const {
  return find(section) != nullptr;
}

std::optional<std::string_view> IniDocument::Get(std::string_view section,
                                                 std::string_view key) const {
  const Section* s = find(section);
  if (!s) return std::nullopt;
  const Query q(*this, key);
  // The first line of the name decides, even when it has no '=' and so no value. A section
  // holds a handful of keys: passing over the others by their hash costs less than any index.
  for (const Entry& e : entries(*s)) {
    if (e.isKey && e.hash == q.hash && sameName(e.folded, q.folded())) {
      if (!e.hasValue) return std::nullopt;
      return text(e.value);
    }
  }
  return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  // Copies first: the caller's text may be a view into this document, which the edit moves.
  const std::string k(queryName(key));
  const std::string v(value);
  Section* s = find(section);
  if (!s) {
    const std::string name(queryName(section));
    const std::string header = fromAnsi("[" + name + "]");
    Section fresh;
    fresh.header = append(header);
    fresh.name = append(name);
    fresh.folded = m_encoding == Encoding::Ansi ? fresh.name : append(foldQuery(name));
    fresh.hash = nameHash(text(fresh.folded));
    fresh.first = m_entries.size();
    m_sections.push_back(fresh);
    index(m_sections.size() - 1);
    s = &m_sections.back();
  }
  const Query q(*this, k);
  for (Entry& e : entries(*s)) {
    if (e.isKey && e.hash == q.hash && sameName(e.folded, q.folded())) {
      // The key keeps its own spelling.
      const std::string line = std::string(text(e.rawName)) + fromAnsi("=") + fromAnsi(v);
      e = makeEntry(append(line), false);
      e.isKey = true;
      compact();
      return;
    }
  }
  // After the last line with content, so that blank lines closing the section stay last.
  const std::span<Entry> lines = entries(*s);
  auto last = std::find_if(lines.rbegin(), lines.rend(), [](const Entry& x) { return !x.blank; });
  const bool afterEmptyName = last != lines.rend() && last->emptyName;
  const auto at = static_cast<std::ptrdiff_t>(s->first) + (last.base() - lines.begin());
  const Entry e = makeEntry(append(fromAnsi(k + "=" + v)), afterEmptyName);
  m_entries.insert(m_entries.begin() + at, e);
  ++s->count;
  shiftAfter(*s, 1);
  compact();
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = find(section);
  if (!s) return false;
  const Query q(*this, key);
  const std::span<Entry> lines = entries(*s);
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const Entry& e) {
    return e.isKey && e.hash == q.hash && sameName(e.folded, q.folded());
  });
  if (it == lines.end()) return false;
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(s->first) + (it - lines.begin()));
  --s->count;
  shiftAfter(*s, -1);
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  const Section* s = find(section);
  // The lines before the first header are no section of anyone's to delete.
  if (!s || s == &m_sections.front()) return false;
  const auto first = m_entries.begin() + static_cast<std::ptrdiff_t>(s->first);
  m_entries.erase(first, first + static_cast<std::ptrdiff_t>(s->count));
  shiftAfter(*s, -static_cast<std::ptrdiff_t>(s->count));
  m_sections.erase(m_sections.begin() + (s - m_sections.data()));
  reindex();
  return true;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (std::size_t i = 1; i < m_sections.size(); ++i) {
    if (m_sections[i].name.size != 0) names.emplace_back(text(m_sections[i].name));
  }
  return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = find(section)) {
    for (const Entry& e : entries(*s)) {
      if (e.isKey && e.listed) names.emplace_back(text(e.name));
    }
  }
  return names;
}

}  // namespace vqx
