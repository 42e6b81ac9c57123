#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  struct Entry {
    std::string line;     // as read, in the file's encoding, without its line end
    std::string rawName;  // the key as the line spells it, in the file's encoding
    std::string name;     // the key, in Windows-1252
    std::string folded;   // the key as names are compared
    std::string value;    // what a read of the key hands back, in Windows-1252
    bool header = false;  // a "[...]" line; in a section only where a written value made one
    bool isKey = false;   // the profile functions keep a key for the line, with or without value
    bool hasValue = false;
    bool listed = false;
    bool emptyName = false;
    bool blank = true;
  };
  struct Section {
    std::string header;  // the "[...]" line as read; empty for the lines before any section
    std::string name;
    std::string folded;
    std::vector<Entry> entries;
  };
  Entry makeEntry(std::string line, bool afterEmptyName) const;
  std::string foldQuery(std::string_view name) const;
  std::string fromAnsi(std::string_view text) const;
  std::string lineEnd() const;
  const Section* find(std::string_view section) const;
  Section* find(std::string_view section);
  void reindex();

  std::vector<Section> m_sections;
  Encoding m_encoding = Encoding::Ansi;
  std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace vqx
