#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqx {

// INI text held in memory, read as the Windows profile functions read it and written under the
// profile rules the program's files have always followed: section and key names compared
// without letter case, a new section added at the end, a new key at the end of its section, an
// existing key changed in place. Every line that is not touched (comments, unknown sections and
// keys, blank lines) is written back as it was read. Names and values go in and out in
// Windows-1252, whatever the file's own encoding.
class IniDocument {
 public:
  // A file that begins with a byte order mark is Unicode text to the profile functions; it is
  // written back in the encoding it was read in.
  enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

  IniDocument() = default;
  static IniDocument Parse(std::string_view text);
  // The whole text, every line ended by CR LF.
  std::string Serialize() const;
  Encoding encoding() const { return m_encoding; }

  // The value of a key as the profile functions hand it back, or nothing when the section or
  // key is missing or the key's line has no "=". The first section and the first key of a name
  // count.
  std::optional<std::string_view> Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  bool HasSection(std::string_view section) const;
  // The names the profile functions list: sections with a name, in file order (repeats too), and
  // the keys with a value that do not start with ';'.
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

 private:
  // A run of bytes in m_text. Offsets rather than views or copies: a document is parsed by
  // the thousand when folders are indexed, and an edit may move the text.
  struct Span {
    std::size_t pos = 0;
    std::size_t size = 0;
  };
  struct Entry {
    Span line;               // as read, in the file's encoding, without its line end
    Span rawName;            // the key as the line spells it, in the file's encoding
    Span name;               // the key, in Windows-1252
    Span folded;             // the key as names are compared; in an ANSI file, the name itself
    Span value;              // what a read of the key hands back, in Windows-1252
    std::uint32_t hash = 0;  // of the folded name, to pass over other keys quickly
    bool header = false;     // a "[...]" line; in a section only where a written value made one
    bool isKey = false;      // the profile functions keep a key for the line, with or without value
    bool hasValue = false;
    bool listed = false;
    bool emptyName = false;
    bool blank = true;
  };
  struct Section {
    Span header;  // the "[...]" line as read; empty for the lines before any section
    Span name;
    Span folded;
    std::uint32_t hash = 0;
    // Its lines in m_entries.
    std::size_t first = 0;
    std::size_t count = 0;
  };
  // A name the program asks for, folded as the file's names are.
  class Query;

  std::string_view text(Span span) const {
    return std::string_view(m_text).substr(span.pos, span.size);
  }
  Span append(std::string_view bytes);
  Entry makeEntry(Span line, bool afterEmptyName);
  bool sameName(Span folded, std::string_view query) const;
  std::string foldQuery(std::string_view name) const;
  std::string fromAnsi(std::string_view text) const;
  std::string lineEnd() const;
  const Section* find(std::string_view section) const;
  Section* find(std::string_view section);
  std::span<Entry> entries(const Section& section);
  std::span<const Entry> entries(const Section& section) const;
  // Moves the lines of the sections after `section` by `by` places.
  void shiftAfter(const Section& section, std::ptrdiff_t by);
  void index(std::size_t section);
  void reindex();
  void compact();

  // Every line read, followed by what edits and Unicode decoding added.
  std::string m_text;
  std::size_t m_compactSize = 0;
  std::vector<Section> m_sections;
  // The lines that are no header, section after section: one array for the whole file.
  std::vector<Entry> m_entries;
  Encoding m_encoding = Encoding::Ansi;
  // Open addressing over the folded section names: section number + 1, or 0 for a free slot.
  std::vector<std::uint32_t> m_slots;
};

}  // namespace vqx
