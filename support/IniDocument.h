#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vqx {

// INI text held in memory, read and written under the profile rules the program's files have
// always followed: section and key names compared without letter case, a new section added at
// the end, a new key at the end of its section, an existing key changed in place. Every line
// that is not touched (comments, unknown sections and keys, blank lines) is written back as it
// was read. Text is bytes; the caller decides the code page.
class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument Parse(std::string_view text);
  // The whole text, every line ended by CR LF.
  std::string Serialize() const;

  // The value of a key, without the blanks around it and without a pair of matching quotes
  // around that; nothing when the section or key is missing. The first section and the first
  // key of a name count. Lines end at LF, CR LF or a lone CR.
  std::optional<std::string_view> Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  bool HasSection(std::string_view section) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

 private:
  struct Entry {
    std::string line;
    std::string folded;  // the key in lower case; empty for a line that holds no key
    std::size_t valueStart = 0;
    std::string_view key() const;
  };
  struct Section {
    std::string header;  // the "[...]" line as read; empty for the lines before any section
    std::string name;
    std::vector<Entry> entries;
  };

  static std::string fold(std::string_view s);
  static Entry makeEntry(std::string line);
  const Section* find(std::string_view section) const;
  Section* find(std::string_view section);
  void reindex();

  std::vector<Section> m_sections;
  bool m_byteOrderMark = false;
  std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace vqx
