// Library (.vqx), patch (.vqe) and settings files: INI text of any origin, read by IniDocument
// and clsIniFile.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/LibraryDocument.h"
#include "files/PatchKeys.h"
#include "files/modFileHandling.h"
#include "fuzz/FuzzSupport.h"
#include "support/IniDocument.h"
#include "support/clsIniFile.h"

using namespace vqx;
using vqxfuzz::Memory;
using vqxfuzz::Untouched;

namespace {

// Enough checks per input to catch a wrong lookup, few enough for a file of thousands of keys.
constexpr std::size_t kLookups = 16;

// A value written as `value` comes back as a line holding it reads: without the blanks around
// it and without a pair of matching quotes around that.
std::string ReadBack(std::string_view value) {
  const IniDocument line = IniDocument::Parse("[S]\r\nk=" + std::string(value) + "\r\n");
  return std::string(line.Get("S", "k").value_or(""));
}

// A name comes back from a file without what a line cannot hold, and read as any value is.
std::string NameAfterFile(const std::string& name) {
  return FitName(ReadBack(NameForFile(name)));
}

bool SameAfterFile(const PatchRecord& written, const PatchRecord& read) {
  PatchRecord expected = written;
  expected.strName = NameAfterFile(written.strName);
  return read == expected;
}

// A value as the program writes one: a single line.
std::string OneLine(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    if (c == '\0' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

IniDocument CheckDocument(std::string_view text) {
  IniDocument doc = IniDocument::Parse(text);
  const std::string written = doc.Serialize();
  const IniDocument reread = IniDocument::Parse(written);
  // Writing a file back must not change what it means, nor change it again the next time.
  FUZZ_REQUIRE(reread.Serialize() == written);
  const std::vector<std::string> sections = doc.SectionNames();
  FUZZ_REQUIRE(reread.SectionNames() == sections);
  for (std::size_t s = 0; s < std::min(sections.size(), kLookups); ++s) {
    const std::vector<std::string> keys = doc.KeyNames(sections[s]);
    FUZZ_REQUIRE(reread.KeyNames(sections[s]) == keys);
    for (std::size_t k = 0; k < std::min(keys.size(), kLookups); ++k) {
      // A listed key may still read as nothing: an earlier line of its name without '=' wins.
      const auto value = doc.Get(sections[s], keys[k]);
      FUZZ_REQUIRE(reread.Get(sections[s], keys[k]) == value);
    }
  }

  // Changing a key, old or new, must read back as set, also after a write.
  IniDocument edited = doc;
  const std::string section = sections.empty() ? std::string("Fuzz") : sections.front();
  const std::vector<std::string> keys = edited.KeyNames(section);
  // A key that starts with '[' turns its line into a header once its value holds a ']'.
  const std::string oldKey =
      keys.empty() || keys.front().starts_with('[') ? std::string("Name") : keys.front();
  const std::string value =
      OneLine(text.substr(text.size() - std::min<std::size_t>(text.size(), 20)));
  edited.Set(section, oldKey, value);
  const bool fresh = !edited.Get(section, "FuzzKey");
  if (fresh) edited.Set(section, "FuzzKey", "x");
  const IniDocument editedReread = IniDocument::Parse(edited.Serialize());
  for (const IniDocument* d : {&std::as_const(edited), &editedReread}) {
    FUZZ_REQUIRE(d->Get(section, oldKey) == ReadBack(value));
    if (fresh) FUZZ_REQUIRE(d->Get(section, "FuzzKey") == std::string_view("x"));
  }

  const std::size_t keyCount = edited.KeyNames(section).size();
  FUZZ_REQUIRE(edited.DeleteKey(section, oldKey));
  FUZZ_REQUIRE(edited.KeyNames(section).size() == keyCount - 1);
  const std::size_t sectionCount = edited.SectionNames().size();
  FUZZ_REQUIRE(edited.DeleteSection(section));
  FUZZ_REQUIRE(edited.SectionNames().size() == sectionCount - 1);
  return doc;
}

// A window of a fixed size on a screen of 1920 by 1080 pixels.
class Window final : public FormPlacement {
 public:
  bool isMinimized() const override { return false; }
  bool isMaximized() const override { return false; }
  long left() const override { return 1500; }
  long top() const override { return 1500; }
  long width() const override { return 9600; }
  long height() const override { return 7200; }
  void setPlace(long l, long t, long w, long h) override {
    placed = true;
    pl = l;
    pt = t;
    pw = w;
    ph = h;
  }
  void maximize() override {}
  long screenWidth() const override { return 1920 * 15; }
  long screenHeight() const override { return 1080 * 15; }
  long unitsPerPixel() const override { return 15; }

  bool placed = false;
  long pl = 0, pt = 0, pw = 0, ph = 0;
};

void CheckProfile(const QString& path) {
  clsIniFile ini;
  ini.setPath(path);
  FUZZ_REQUIRE(ini.ReadStatus().ok());
  std::vector<std::string> names;
  int count = -1;
  ini.EnumerateAllSections(names, count);
  FUZZ_REQUIRE(count >= 0 && static_cast<std::size_t>(count) + 1 == names.size());
  for (std::size_t s = 1; s < std::min(names.size(), kLookups); ++s) {
    ini.setSection(names[s]);
    std::vector<std::string> keys;
    ini.EnumerateCurrentSection(keys, count);
    FUZZ_REQUIRE(count >= 0 && static_cast<std::size_t>(count) + 1 == keys.size());
    for (std::size_t k = 1; k < std::min(keys.size(), kLookups); ++k) {
      ini.setKey(keys[k]);
      FUZZ_REQUIRE(ini.Value().size() <= 254);
    }
  }

  // A window placed from a file stays whole on the screen, however wild the numbers.
  constexpr long kMinWidth = 3000, kMinHeight = 2000, kMargin = 4 * 15;
  Window window;
  ini.setSection(names.size() > 1 ? names[1] : std::string("Main"));
  ini.LoadFormPosition(window, kMinWidth, kMinHeight);
  if (window.placed) {
    FUZZ_REQUIRE(window.pl >= kMargin && window.pt >= kMargin);
    FUZZ_REQUIRE(window.pw >= kMinWidth && window.ph >= kMinHeight);
    FUZZ_REQUIRE(window.pl + window.pw <= window.screenWidth() - kMargin);
    FUZZ_REQUIRE(window.pt + window.ph <= window.screenHeight() - kMargin);
  }
}

void CheckLibrary(const QString& path) {
  LibraryDocument library;
  library.replace(Untouched().library, Untouched().mapping, QStringLiteral("setup"));
  const Outcome outcome = ReadVQX(library, path);
  const Memory read{library.PatchLibrary(), library.MappingTable()};
  if (!outcome.ok) {
    // A refused file leaves the library, its file name and its history as they were.
    FUZZ_REQUIRE(read == Untouched());
    FUZZ_REQUIRE(library.fileName().isEmpty() && library.isModified());
    FUZZ_REQUIRE(library.historySize() == 1 && !library.canRedo());
    FUZZ_REQUIRE(!outcome.message.isEmpty());
    return;
  }
  FUZZ_REQUIRE(library.fileName() == path && !library.isModified());
  // The read is one step: undo brings back the library before it, and whose it was.
  library.undo();
  const Memory before{library.PatchLibrary(), library.MappingTable()};
  FUZZ_REQUIRE(before == Untouched() && library.fileName().isEmpty());
  // Written over the same file, so that the keys of ours among foreign lines get rewritten.
  FUZZ_REQUIRE(WriteLibraryFile(path, read.library, read.mapping).ok);
  Memory back = Untouched();
  FUZZ_REQUIRE(ReadLibraryFile(path, back.library, back.mapping).ok);
  FUZZ_REQUIRE(back.mapping == read.mapping);
  for (int p = 0; p < kPatchCount; ++p) {
    FUZZ_REQUIRE(SameAfterFile(read.library[p], back.library[p]));
  }
}

void CheckPatch(const QString& path) {
  PatchRecord untouched = DefaultPatch(7);
  untouched.setName("~untouched~");
  PatchRecord read = untouched;
  const Outcome outcome = ReadVQE(path, read);
  if (!outcome.ok) {
    FUZZ_REQUIRE(read == untouched);
    FUZZ_REQUIRE(!outcome.message.isEmpty());
    return;
  }
  FUZZ_REQUIRE(WritePatchFile(path, read).ok);
  PatchRecord back = untouched;
  FUZZ_REQUIRE(ReadPatchFile(path, back).ok);
  FUZZ_REQUIRE(SameAfterFile(read, back));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vqxfuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IniDocument doc = CheckDocument(text);
  CheckProfile(vqxfuzz::WriteInput(QStringLiteral("settings.ini"), text));
  // Reading a file costs far more than parsing it, and without the sections it looks for a
  // reader only repeats the parse above: each runs on the files meant for it.
  if (doc.HasSection("Patch 0"))
    CheckLibrary(vqxfuzz::WriteInput(QStringLiteral("library.vqx"), text));
  if (doc.HasSection("Patch")) CheckPatch(vqxfuzz::WriteInput(QStringLiteral("patch.vqe"), text));
  vqxfuzz::TrimLogNowAndThen();
  return 0;
}
