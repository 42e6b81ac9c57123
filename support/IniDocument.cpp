#include "support/IniDocument.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
  return s.substr(0, s.find('\0'));
}

// A name the program asks for, as the functions take it.
std::string_view queryName(std::string_view s) {
  return trim(uptoNul(s));
}

// Letter case is ASCII's only: "É" and "é" are two names.
std::string asciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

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

// What a line means to the reader, in Windows-1252 and in the file's encoding.
struct Reading {
  Shape shape;
  std::string rawName, name, folded, value;
  bool listed = false;
};

Reading readLine(std::string_view line, IniDocument::Encoding encoding) {
  Reading r;
  if (encoding == IniDocument::Encoding::Ansi) {
    const Shape s = shapeOf(line);
    r.shape = s;
    if (s.kind == Kind::Blank) return r;
    r.rawName = line.substr(s.nameBegin, s.nameEnd - s.nameBegin);
    r.name = line.substr(s.nameBegin, s.nameCut - s.nameBegin);
    r.folded = asciiLower(r.name);
    r.value = line.substr(s.valueBegin, s.valueEnd - s.valueBegin);
    r.listed =
        s.kind == Kind::Key && s.hasValue && !(s.nameCut > s.nameBegin && line[s.nameBegin] == ';');
    return r;
  }
  const bool utf8 = encoding == IniDocument::Encoding::Utf8;
  const Units d =
      utf8 ? decodeUtf8(line) : decodeUtf16(line, encoding == IniDocument::Encoding::Utf16Be);
  const std::u16string_view u(d.units);
  const Shape s = shapeOf(u);
  r.shape = s;
  if (s.kind == Kind::Blank) return r;
  r.rawName = line.substr(d.offsets[s.nameBegin], d.offsets[s.nameEnd] - d.offsets[s.nameBegin]);
  for (std::size_t i = s.nameBegin; i < s.nameCut; ++i) {
    r.name += ansiByte(u[i]);
    // Unicode names are compared as Unicode: two characters that both become "?" differ.
    appendUtf16(r.folded, foldUnit(u[i]), false);
  }
  for (std::size_t i = s.valueBegin; i < s.valueEnd; ++i) r.value += ansiByte(u[i]);
  r.listed =
      s.kind == Kind::Key && s.hasValue && !(s.nameCut > s.nameBegin && u[s.nameBegin] == ';');
  return r;
}

}  // namespace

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

std::string IniDocument::foldQuery(std::string_view name) const {
  if (m_encoding == Encoding::Ansi) return asciiLower(std::string(name));
  std::string folded;
  for (const char c : name) {
    const char16_t unit = ansiUnits()[code(c)];
    appendUtf16(folded, foldUnit(unit), false);
  }
  return folded;
}

IniDocument::Entry IniDocument::makeEntry(std::string line, bool afterEmptyName) const {
  Entry e;
  Reading r = readLine(line, m_encoding);
  e.line = std::move(line);
  if (r.shape.kind == Kind::Blank) return e;
  e.blank = false;
  e.header = r.shape.kind == Kind::Header;
  e.rawName = std::move(r.rawName);
  e.name = std::move(r.name);
  e.folded = std::move(r.folded);
  e.value = std::move(r.value);
  e.hasValue = r.shape.hasValue;
  e.listed = r.listed;
  e.emptyName = e.name.empty();
  // A line with nothing before its '=' right after another nameless one is dropped.
  e.isKey = !e.header && (r.shape.nameEnd > r.shape.nameBegin || !afterEmptyName);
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
  doc.m_sections.push_back(Section{});

  // A line ends at LF, CR LF or a CR on its own, as the profile functions read it.
  std::vector<std::string> lines;
  if (doc.m_encoding == Encoding::Utf16Le || doc.m_encoding == Encoding::Utf16Be) {
    const bool big = doc.m_encoding == Encoding::Utf16Be;
    std::string padded(text);
    // A last odd byte reads as a character of its own.
    if (padded.size() % 2 != 0) padded.insert(big ? padded.size() - 1 : padded.size(), 1, '\0');
    const Units d = decodeUtf16(padded, big);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= d.units.size(); ++i) {
      if (i < d.units.size() && d.units[i] != '\r' && d.units[i] != '\n') continue;
      lines.push_back(padded.substr(2 * start, 2 * (i - start)));
      if (i < d.units.size() && d.units[i] == '\r' && i + 1 < d.units.size() &&
          d.units[i + 1] == '\n') {
        ++i;
      }
      start = i + 1;
    }
    if (!lines.empty() && lines.back().empty() &&
        (d.units.empty() || d.units.back() == '\r' || d.units.back() == '\n')) {
      lines.pop_back();
    }
  } else {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = text.size();
      std::size_t next = end + 1;
      if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
          text[end + 1] == '\n') {
        ++next;
      }
      lines.emplace_back(text.substr(pos, end - pos));
      pos = std::min(next, text.size());
    }
  }

  bool afterEmptyName = false;
  for (std::string& line : lines) {
    Entry e = doc.makeEntry(std::move(line), afterEmptyName);
    if (e.header) {
      Section s;
      s.header = std::move(e.line);
      s.name = std::move(e.name);
      s.folded = std::move(e.folded);
      doc.m_sections.push_back(std::move(s));
      afterEmptyName = false;
      continue;
    }
    if (!e.blank) afterEmptyName = e.emptyName;
    doc.m_sections.back().entries.push_back(std::move(e));
  }
  doc.reindex();
  return doc;
}

void IniDocument::reindex() {
  m_index.clear();
  // The lines before the first header are the section with the empty name, found before any
  // "[]" further down.
  for (std::size_t i = 0; i < m_sections.size(); ++i) m_index.emplace(m_sections[i].folded, i);
}

std::string IniDocument::Serialize() const {
  std::size_t size = 0;
  for (const Section& s : m_sections) {
    size += s.header.size() + 4;
    for (const Entry& e : s.entries) size += e.line.size() + 4;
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
      out += s.header;
      out += end;
    }
    for (const Entry& e : s.entries) {
      out += e.line;
      out += end;
    }
  }
  return out;
}

const IniDocument::Section* IniDocument::find(std::string_view section) const {
  const auto it = m_index.find(foldQuery(queryName(section)));
  return it == m_index.end() ? nullptr : &m_sections[it->second];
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
  const std::string folded = foldQuery(queryName(key));
  // The first line of the name decides, even when it has no '=' and so no value.
  for (const Entry& e : s->entries) {
    if (e.isKey && e.folded == folded) {
      if (!e.hasValue) return std::nullopt;
      return std::string_view(e.value);
    }
  }
  return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view k = queryName(key);
  Section* s = find(section);
  if (!s) {
    Section fresh;
    fresh.name = std::string(queryName(section));
    fresh.folded = foldQuery(fresh.name);
    fresh.header = fromAnsi("[" + fresh.name + "]");
    m_sections.push_back(std::move(fresh));
    m_index.emplace(m_sections.back().folded, m_sections.size() - 1);
    s = &m_sections.back();
  }
  const std::string folded = foldQuery(k);
  for (Entry& e : s->entries) {
    if (e.isKey && e.folded == folded) {
      // The key keeps its own spelling.
      e = makeEntry(e.rawName + fromAnsi("=") + fromAnsi(value), false);
      e.isKey = true;
      return;
    }
  }
  // After the last line with content, so that blank lines closing the section stay last.
  auto last =
      std::find_if(s->entries.rbegin(), s->entries.rend(), [](const Entry& x) { return !x.blank; });
  const bool afterEmptyName = last != s->entries.rend() && last->emptyName;
  Entry e = makeEntry(fromAnsi(std::string(k) + "=" + std::string(value)), afterEmptyName);
  s->entries.insert(last.base(), std::move(e));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = find(section);
  if (!s) return false;
  const std::string folded = foldQuery(queryName(key));
  const auto it = std::find_if(s->entries.begin(), s->entries.end(),
                               [&](const Entry& e) { return e.isKey && e.folded == folded; });
  if (it == s->entries.end()) return false;
  s->entries.erase(it);
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  const auto it = m_index.find(foldQuery(queryName(section)));
  // The lines before the first header are no section of anyone's to delete.
  if (it == m_index.end() || it->second == 0) return false;
  m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(it->second));
  reindex();
  return true;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (std::size_t i = 1; i < m_sections.size(); ++i) {
    if (!m_sections[i].name.empty()) names.push_back(m_sections[i].name);
  }
  return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = find(section)) {
    for (const Entry& e : s->entries) {
      if (e.isKey && e.listed) names.push_back(e.name);
    }
  }
  return names;
}

}  // namespace vqx
