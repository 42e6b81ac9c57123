#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/IniDocument.h"
#include "support/SafeFile.h"

namespace vqx {

// What LoadFormPosition and SaveFormPosition need of a window, in the window system's units.
class FormPlacement {
 public:
  virtual ~FormPlacement() = default;
  virtual bool isMinimized() const = 0;
  virtual bool isMaximized() const = 0;
  virtual long left() const = 0;
  virtual long top() const = 0;
  virtual long width() const = 0;
  virtual long height() const = 0;
  virtual void setPlace(long left, long top, long width, long height) = 0;
  virtual void maximize() = 0;
  virtual long screenWidth() const = 0;
  virtual long screenHeight() const = 0;
  // Window-system units in one screen pixel.
  virtual long unitsPerPixel() const = 0;
};

// One value at a time in an INI ("profile") file. The file is read once, when the first
// operation needs it; every write changes it in memory and replaces the file on disk as a whole,
// unless writes are gathered between BeginUpdate and EndUpdate, which then writes it once.
class clsIniFile {
 public:
  // A library file is a few dozen kilobytes; anything far beyond that is no profile of ours,
  // and parsing it would cost many times its size in memory.
  static constexpr qint64 kMaxFileBytes = 1024 * 1024;

  int32_t LastReturnCode() const { return m_lastReturnCode; }
  bool Success() const { return m_lastReturnCode != 0; }

  const std::string& Default() const { return m_default; }
  void setDefault(std::string_view sDefault) { m_default = sDefault; }
  const QString& Path() const { return m_path; }
  void setPath(const QString& sPath);
  const std::string& Key() const { return m_key; }
  void setKey(std::string_view sKey) { m_key = sKey; }
  const std::string& Section() const { return m_section; }
  void setSection(std::string_view sSection) { m_section = sSection; }

  // The value of Key in Section, at most 254 characters; Default when it is missing.
  std::string Value();
  void setValue(std::string_view sValue);
  void DeleteKey();
  void DeleteSection();
  // The key names of Section, each followed by a NUL character.
  std::string INISection();
  // Writes with no key name, which removes Section whatever the text.
  void setINISection(std::string_view text);
  // The section names of the file, each followed by a NUL character.
  std::string Sections();
  // Whether the file has a section named Section (in any letter case), with keys or without.
  bool HasSection();
  // Element 0 is unused: the names stand at 1 to iCount.
  void EnumerateCurrentSection(std::vector<std::string>& sKey, int& iCount);
  void EnumerateAllSections(std::vector<std::string>& sSections, int& iCount);
  void SaveFormPosition(FormPlacement& frmThis);
  void LoadFormPosition(FormPlacement& frmThis, long lMinWidth, long lMinHeight);
  static long CLngDefault(std::string_view sString, long lDefault);

  // How reading the file went: error 53 when it does not exist.
  FileStatus ReadStatus();
  // Takes `text` as the file's content, read already, for reading without a file of its own.
  void setText(std::string_view text);
  // Gathers the writes that follow into one replacement of the file.
  void BeginUpdate();
  // Writes the gathered changes; the file on disk is untouched when this fails.
  FileStatus EndUpdate();

 private:
  IniDocument& document();
  FileStatus store();
  void writeThrough();

  QString m_path;
  std::string m_section;
  std::string m_key;
  std::string m_default;
  int32_t m_lastReturnCode = 0;

  std::optional<IniDocument> m_document;
  FileStatus m_readStatus;
  bool m_deferred = false;
  bool m_dirty = false;
};

}  // namespace vqx
