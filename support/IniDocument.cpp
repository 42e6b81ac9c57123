#include "support/IniDocument.h"

#include <algorithm>
#include <utility>

namespace vqx {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A value in matching quotes, double or single, is read without them, as the profile functions
// read it: what lies between them stays as it is, blanks too. The format has no escape.
std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The section name of a header line, or nothing when the line is no header.
std::optional<std::string_view> headerName(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  std::string_view inner = t.substr(1);
  const std::size_t close = inner.find(']');
  if (close != std::string_view::npos) inner = inner.substr(0, close);
  return trim(inner);
}

}  // namespace

std::string_view IniDocument::Entry::key() const {
  if (folded.empty()) return {};
  const std::size_t eq = line.find('=');
  return trim(std::string_view(line).substr(0, eq));
}

std::string IniDocument::fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

IniDocument::Entry IniDocument::makeEntry(std::string line) {
  Entry e;
  e.line = std::move(line);
  const std::string_view t = trim(e.line);
  const std::size_t eq = e.line.find('=');
  if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string::npos) {
    const std::string_view key = trim(std::string_view(e.line).substr(0, eq));
    if (!key.empty()) {
      e.folded = fold(key);
      e.valueStart = eq + 1;
    }
  }
  return e;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  doc.m_sections.push_back(Section{});
  // Some editors put a UTF-8 byte order mark in front of the first section.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
    doc.m_byteOrderMark = true;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A line ends at LF, CR LF or a CR on its own, as the profile functions read it.
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::size_t next = end + 1;
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++next;
    }
    const std::string_view line = text.substr(pos, end - pos);
    pos = std::min(next, text.size());
    if (const auto name = headerName(line)) {
      Section s;
      s.header = std::string(line);
      s.name = std::string(*name);
      doc.m_sections.push_back(std::move(s));
    } else {
      doc.m_sections.back().entries.push_back(makeEntry(std::string(line)));
    }
  }
  doc.reindex();
  return doc;
}

void IniDocument::reindex() {
  m_index.clear();
  for (std::size_t i = 1; i < m_sections.size(); ++i) {
    m_index.emplace(fold(m_sections[i].name), i);
  }
}

std::string IniDocument::Serialize() const {
  std::size_t size = 0;
  for (const Section& s : m_sections) {
    size += s.header.size() + 2;
    for (const Entry& e : s.entries) size += e.line.size() + 2;
  }
  std::string out;
  out.reserve(size + 3);
  if (m_byteOrderMark) out = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < m_sections.size(); ++i) {
    const Section& s = m_sections[i];
    if (i > 0) {
      out += s.header;
      out += "\r\n";
    }
    for (const Entry& e : s.entries) {
      out += e.line;
      out += "\r\n";
    }
  }
  return out;
}

const IniDocument::Section* IniDocument::find(std::string_view section) const {
  const auto it = m_index.find(fold(trim(section)));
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
  const std::string folded = fold(trim(key));
  for (const Entry& e : s->entries) {
    if (!e.folded.empty() && e.folded == folded) {
      return unquote(trim(std::string_view(e.line).substr(e.valueStart)));
    }
  }
  return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view k = trim(key);
  Section* s = find(section);
  if (!s) {
    Section fresh;
    fresh.name = std::string(trim(section));
    fresh.header = "[" + fresh.name + "]";
    m_sections.push_back(std::move(fresh));
    m_index.emplace(fold(m_sections.back().name), m_sections.size() - 1);
    s = &m_sections.back();
  }
  const std::string folded = fold(k);
  for (Entry& e : s->entries) {
    if (!e.folded.empty() && e.folded == folded) {
      std::string line(e.key());
      line += '=';
      e.valueStart = line.size();
      line += value;
      e.line = std::move(line);
      return;
    }
  }
  Entry e;
  e.line = std::string(k) + "=" + std::string(value);
  e.folded = folded;
  e.valueStart = k.size() + 1;
  // After the last line with content, so that blank lines closing the section stay last.
  auto last = std::find_if(s->entries.rbegin(), s->entries.rend(),
                           [](const Entry& x) { return !trim(x.line).empty(); });
  s->entries.insert(last.base(), std::move(e));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = find(section);
  if (!s) return false;
  const std::string folded = fold(trim(key));
  const auto it = std::find_if(s->entries.begin(), s->entries.end(), [&](const Entry& e) {
    return !e.folded.empty() && e.folded == folded;
  });
  if (it == s->entries.end()) return false;
  s->entries.erase(it);
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  const auto it = m_index.find(fold(trim(section)));
  if (it == m_index.end()) return false;
  m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(it->second));
  reindex();
  return true;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (std::size_t i = 1; i < m_sections.size(); ++i) names.push_back(m_sections[i].name);
  return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = find(section)) {
    for (const Entry& e : s->entries) {
      if (!e.folded.empty()) names.emplace_back(e.key());
    }
  }
  return names;
}

}  // namespace vqx
