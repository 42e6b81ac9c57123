/*
 * Keeps one INI file as an IniDocument parsed on first use and answers the profile-style calls on
 * it, each acting on the Section, Key and Default set beforehand. Every change goes through
 * writeThrough, which either rewrites the whole file through store at once or, between BeginUpdate
 * and EndUpdate, only marks the document dirty for one write at the end. Results are clipped to
 * the fixed buffer sizes kValueBuffer and kSectionBuffer.
 */
#include "support/clsIniFile.h"

#include <algorithm>

#include "support/NumberText.h"
#include "support/VqxError.h"

namespace vqx {

namespace {

constexpr std::size_t kValueBuffer = 255;
constexpr std::size_t kSectionBuffer = 8192;

// What the profile read hands back into a buffer of `size` characters: at most size - 1
// characters, the last one making room for the terminating NUL.
std::string clip(std::string text, std::size_t size) {
  // With kValueBuffer at 255, a value of 300 characters comes back as its first 254.
  if (text.size() > size - 1) text.resize(size - 1);
  return text;
}

std::string nulList(const std::vector<std::string>& names, std::size_t size) {
  std::string out;
  for (const std::string& n : names) {
    // The first name that does not fit ends the list, even when later names are shorter: with 8185
    // characters taken, a 6-character name needs 8192, over 8191, and is left out along with every
    // name after it.
    if (out.size() + n.size() + 1 > size - 1) break;
    out += n;
    out += '\0';
  }
  return out;
}

}  // namespace

void clsIniFile::setPath(const QString& sPath) {
  // Only a different path drops the parsed document and any unwritten changes; setting the same
  // path again keeps both.
  if (sPath != m_path) {
    m_document.reset();
    m_dirty = false;
  }
  m_path = sPath;
}

IniDocument& clsIniFile::document() {
  if (!m_document) {
    QByteArray bytes;
    // The read's status is kept for store and ReadStatus, and the parse runs whatever that status
    // is.
    m_readStatus = ReadWholeFile(m_path, kMaxFileBytes, bytes);
    m_document = IniDocument::Parse(std::string_view(bytes.constData(), bytes.size()));
  }
  return *m_document;
}

void clsIniFile::setText(std::string_view text) {
  m_document = IniDocument::Parse(text);
  m_readStatus = {};
  m_dirty = false;
}

FileStatus clsIniFile::ReadStatus() {
  document();
  return m_readStatus;
}

FileStatus clsIniFile::store() {
  // A file that exists but could not be read is never replaced: its content would be lost.
  if (!m_readStatus.ok() && m_readStatus.number != err::kFileNotFound) return m_readStatus;
  // A missing file (53) gets past the check above and is created by the write below.
  const std::string text = document().Serialize();
  // What the reader would refuse is never written: the file could not be opened again.
  if (static_cast<qint64>(text.size()) > kMaxFileBytes) {
    const QString size = QString::number(text.size());
    const QString limit = QString::number(kMaxFileBytes);
    if (m_readStatus.ok()) {
      return {kFileTooLarge, QStringLiteral("With the other entries it already holds the file "
                                            "would be %1 bytes, more than the %2 that are read "
                                            "back; nothing was written")
                                 .arg(size, limit)};
    }
    return {kFileTooLarge,
            QStringLiteral("The file would be %1 bytes, more than the %2 that are read back; "
                           "nothing was written")
                .arg(size, limit)};
  }
  FileStatus s =
      WriteWholeFile(m_path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  if (s.ok()) {
    m_dirty = false;
    m_readStatus = {};
  }
  return s;
}

void clsIniFile::writeThrough() {
  m_dirty = true;
  // While writes are deferred the call counts as a success at once; the real result comes from
  // EndUpdate.
  if (m_deferred) {
    m_lastReturnCode = 1;
    return;
  }
  m_lastReturnCode = store().ok() ? 1 : 0;
}

std::string clsIniFile::Value() {
  const auto v = document().Get(m_section, m_key);
  return clip(v ? std::string(*v) : m_default, kValueBuffer);
}

void clsIniFile::setValue(std::string_view sValue) {
  std::string text;
  text.reserve(sValue.size());
  // NUL characters are dropped and each CR or LF becomes a space, so "a\r\nb" is stored as "a  b".
  for (const char c : sValue) {
    if (c == '\0') continue;
    // A line break inside a value would start a new line of the file.
    text.push_back(c == '\r' || c == '\n' ? ' ' : c);
  }
  document().Set(m_section, m_key, text);
  writeThrough();
}

void clsIniFile::DeleteKey() {
  document().DeleteKey(m_section, m_key);
  writeThrough();
}

void clsIniFile::DeleteSection() {
  document().DeleteSection(m_section);
  writeThrough();
}

std::string clsIniFile::INISection() {
  const IniDocument& doc = document();
  // A missing section answers with Default, which has no NUL separators; a present section with no
  // keys answers with an empty string.
  if (!doc.HasSection(m_section)) return clip(m_default, kSectionBuffer);
  return nulList(doc.KeyNames(m_section), kSectionBuffer);
}

void clsIniFile::setINISection(std::string_view) {
  DeleteSection();
}

std::string clsIniFile::Sections() {
  return nulList(document().SectionNames(), kSectionBuffer);
}

bool clsIniFile::HasSection() {
  return document().HasSection(m_section);
}

void clsIniFile::EnumerateCurrentSection(std::vector<std::string>& sKey, int& iCount) {
  iCount = 0;
  // Element 0 is an empty placeholder, so names start at 1; a Default with no NUL in it yields no
  // names, because the loop stops at the first missing NUL.
  sKey.assign(1, std::string());
  const std::string list = INISection();
  std::size_t pos = 0;
  while (pos < list.size()) {
    const std::size_t nul = list.find('\0', pos);
    if (nul == std::string::npos) break;
    sKey.push_back(list.substr(pos, nul - pos));
    ++iCount;
    pos = nul + 1;
  }
}

void clsIniFile::EnumerateAllSections(std::vector<std::string>& sSections, int& iCount) {
  iCount = 0;
  sSections.assign(1, std::string());
  const std::string list = Sections();
  std::size_t pos = 0;
  while (pos < list.size()) {
    const std::size_t nul = list.find('\0', pos);
    if (nul == std::string::npos) break;
    if (nul > pos) {
      sSections.push_back(list.substr(pos, nul - pos));
      ++iCount;
    }
    pos = nul + 1;
  }
}

long clsIniFile::CLngDefault(std::string_view sString, long lDefault) {
  const auto number = ParseNumber(sString);
  if (!number) return lDefault;
  const double rounded = RoundHalfEven(*number);
  // A value outside the 32-bit range falls back to lDefault, so "3000000000" gives lDefault rather
  // than a wrapped number.
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return lDefault;
  return static_cast<long>(rounded);
}

void clsIniFile::SaveFormPosition(FormPlacement& frmThis) {
  const std::string key = m_key;
  try {
    // A minimized window writes nothing and leaves LastReturnCode as it was; a maximized one
    // writes only the flag, so the last normal placement stays in the file.
    if (!frmThis.isMinimized()) {
      const bool maximized = frmThis.isMaximized();
      BeginUpdate();
      setKey("Maximised");
      setValue(maximized ? "1" : "0");
      if (!maximized) {
        setKey("Left");
        setValue(std::to_string(frmThis.left()));
        setKey("Top");
        setValue(std::to_string(frmThis.top()));
        setKey("Width");
        setValue(std::to_string(frmThis.width()));
        setKey("Height");
        setValue(std::to_string(frmThis.height()));
      }
      m_lastReturnCode = EndUpdate().ok() ? 1 : 0;
    }
  } catch (...) {
    // Without this reset a throw would leave the object deferred, and later writes would only mark
    // the document dirty.
    m_deferred = false;
    m_lastReturnCode = 0;
  }
  m_key = key;
}

void clsIniFile::LoadFormPosition(FormPlacement& frmThis, long lMinWidth, long lMinHeight) {
  const std::string key = m_key;
  const std::string fallback = m_default;
  try {
    // With Default set to "FAIL", which does not parse as a number, a missing key leaves the
    // window's current value in place.
    setDefault("FAIL");
    setKey("Left");
    long left = CLngDefault(Value(), frmThis.left());
    setKey("Top");
    long top = CLngDefault(Value(), frmThis.top());
    setKey("Width");
    long width = CLngDefault(Value(), frmThis.width());
    setKey("Height");
    long height = CLngDefault(Value(), frmThis.height());
    width = std::max(width, lMinWidth);
    height = std::max(height, lMinHeight);

    // With 15 units per pixel the margin is 60: on a screen 19200 wide, left 18000 with width 3000
    // runs past 19140, so left becomes 16140; a width of 20000 gives left 60 and width 19080.
    const long margin = 4 * frmThis.unitsPerPixel();
    const auto fit = [margin](long& pos, long& size, long screen) {
      if (pos < margin) pos = margin;
      if (pos + size > screen - margin) {
        pos = screen - margin - size;
        if (pos < margin) pos = margin;
        if (pos + size > screen - margin) size = screen - pos - margin;
      }
    };
    fit(left, width, frmThis.screenWidth());
    fit(top, height, frmThis.screenHeight());
    // A window that fit has squeezed below its minimum keeps its current place.
    if (width >= lMinWidth && height >= lMinHeight) frmThis.setPlace(left, top, width, height);

    setKey("Maximised");
    if (CLngDefault(Value(), 0) != 0) frmThis.maximize();
  } catch (...) {
    m_lastReturnCode = 0;
  }
  m_key = key;
  m_default = fallback;
}

void clsIniFile::BeginUpdate() {
  m_deferred = true;
}

FileStatus clsIniFile::EndUpdate() {
  m_deferred = false;
  if (!m_dirty) return {};
  FileStatus s = store();
  m_lastReturnCode = s.ok() ? 1 : 0;
  return s;
}

}  // namespace vqx
