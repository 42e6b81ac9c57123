#include <gtest/gtest.h>

#include <utility>

#include "support/IniDocument.h"
#include "support/clsIniFile.h"
#include "tests/TestSupport.h"

using namespace vqx;

TEST(IniDocument, ProfileRulesForSectionsAndKeys) {
  IniDocument doc = IniDocument::Parse(
      "; a comment\n"
      "[First]\n"
      "Alpha = one \n"
      "beta=two\n"
      "\n"
      "[Second]\r\n"
      "x=1\r\n");
  EXPECT_EQ(doc.Get("first", "ALPHA"), "one") << "names without letter case, value trimmed";
  EXPECT_EQ(doc.Get("First", "gamma"), std::nullopt);
  EXPECT_EQ(doc.Get("Third", "x"), std::nullopt);

  doc.Set("FIRST", "BETA", "changed");  // in place, keeping the key's own spelling
  doc.Set("first", "gamma", "new");     // at the end of its section, before the blank line
  doc.Set("Third", "k", "v");           // a new section at the end
  EXPECT_EQ(doc.Serialize(),
            "; a comment\r\n"
            "[First]\r\n"
            "Alpha = one \r\n"
            "beta=changed\r\n"
            "gamma=new\r\n"
            "\r\n"
            "[Second]\r\n"
            "x=1\r\n"
            "[Third]\r\n"
            "k=v\r\n");
  EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(doc.KeyNames("first"), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

  EXPECT_TRUE(doc.DeleteKey("first", "alpha"));
  EXPECT_TRUE(doc.DeleteSection("second"));
  EXPECT_FALSE(doc.DeleteSection("second"));
  EXPECT_EQ(doc.Serialize(),
            "; a comment\r\n[First]\r\nbeta=changed\r\ngamma=new\r\n\r\n[Third]\r\nk=v\r\n");
}

TEST(IniDocument, ValuesKeepEqualSignsAndTheFirstKeyWins) {
  const IniDocument doc = IniDocument::Parse("[S]\nk=a=b\nk=second\n=novalue\nnoequals\n");
  EXPECT_EQ(doc.Get("S", "k"), "a=b");
  // A line with nothing before its '=' is a key without a name; one without '=' is not listed.
  EXPECT_EQ(doc.KeyNames("S"), (std::vector<std::string>{"k", "k", ""}));
  EXPECT_EQ(doc.Get("S", ""), "novalue");
}

TEST(IniDocument, QuotesAndLineEndsAsTheProfileFunctionsReadThem) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"[S]\nName=\"  Lead  \"\n", "Name", "  Lead  "},
      {"[S]\nChannel='OD 2'\n", "Channel", "OD 2"},
      {"[S]\nVolume = \"12\" \n", "Volume", "12"},
      {"[S]\nk=\"\"\n", "k", ""},
      {"[S]\nk=\"\n", "k", "\""},
      {"[S]\nk='a\"\n", "k", "'a\""},
      {"[S]\nk=\"a\"b\"\n", "k", "a\"b"},
      {"[S]\nk=x\"y\"\n", "k", "x\"y\""},
      // Lines end at a lone CR too, and CR LF stays one line end.
      {"[S]\rk=one\rm=two\r", "m", "two"},
      {"[S]\r\n\rk=one\r\n", "k", "one"},
      {"[A]\rk=1\r[S]\rk=2", "k", "2"},
  };
  for (const Case& c : cases) {
    const IniDocument doc = IniDocument::Parse(c.text);
    const auto got = doc.Get("S", c.key);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.value)
        << c.text;
  }
  // Written back, every line ends in CR LF and keeps its quotes.
  EXPECT_EQ(IniDocument::Parse("[S]\rk='v'\r").Serialize(), "[S]\r\nk='v'\r\n");
}

// Each row a rule of the Windows profile functions, checked against them under Wine with
// scripts/ini-oracle/compare.py.
TEST(IniDocument, NamesBlanksAndOddLinesAsTheProfileFunctionsReadThem) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* section;
    std::string key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      // Blanks are space, TAB, VT, FF and ^Z.
      {"[S]\nk=\x0bv\x0c\x1a\n", "S", "k", "v"},
      {"[\x1aS\x0b]\n\x0ck\x1a=1\n", "S", "k", "1"},
      {"[S]\nk=1\n", " S\x1a", "\tk\x0b", "1"},
      {"[S]\nk=\"v\"\x1a\n", "S", "k", "v"},
      // A header runs to the last ']'; without one the line is no header at all.
      {"[S]x]\nk=1\n", "S]x", "k", "1"},
      {"[A]\n[S\nm=2\n", "A", "m", "2"},
      {"[A]\n[S=3\n", "A", "[S", "3"},
      {"[A]\n[S\nm=2\n", "S", "m", std::nullopt},
      // No comment syntax: ';' and '#' lines are keys of those names.
      {"[S]\n#k=1\n", "S", "#k", "1"},
      {"[S]\n;k=1\n", "S", ";k", "1"},
      // The first line of a name decides, even one without '='.
      {"[S]\nk\nk=1\n", "S", "k", std::nullopt},
      {"[S]\n= v\n", "S", "", "v"},
      // Names and values end at a NUL, and quotes are looked for before it.
      {"[S]\nk=ab\0cd\n"s, "S", "k", "ab"},
      {"[S]\nk=\"ab\0\"\n"s, "S", "k", "\"ab"},
      {"[S]\nk\0x=1\n"s, "S", "k", "1"},
      {"[S\0x]\nk=1\n"s, "S", "k", "1"},
      // The lines before the first header are the section without a name, which no "[]" can
      // take over.
      {"k=1\n[S]\n", "", "k", "1"},
      {"[]\nk=1\n", "", "k", std::nullopt},
  };
  for (const Case& c : cases) {
    const IniDocument doc = IniDocument::Parse(c.text);
    const auto got = doc.Get(c.section, c.key);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.value)
        << ::testing::PrintToString(c.text);
  }
}

TEST(IniDocument, ListsTheNamesTheProfileFunctionsList) {
  const IniDocument doc =
      IniDocument::Parse("top=1\n[]\n[S]\nk=1\n;c=2\n#h=3\nbare\n[ T ]\n[s]\nx=1\n");
  EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"S", "T", "s"}));
  EXPECT_EQ(doc.KeyNames("S"), (std::vector<std::string>{"k", "#h"}));
  EXPECT_EQ(doc.KeyNames(""), (std::vector<std::string>{"top"}));
  EXPECT_EQ(doc.KeyNames("s"), doc.KeyNames("S")) << "the first of a name is listed";
}

namespace {

std::string Utf16(std::u16string_view text, bool bigEndian = false) {
  std::string out;
  for (const char16_t u : text) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

}  // namespace

// A file with a byte order mark is Unicode to the profile functions, which hand its text over in
// Windows-1252: a look-alike for a character the code page lacks, else "?".
TEST(IniDocument, UnicodeFilesReadInWindows1252) {
  struct Case {
    std::string text;
    std::string value;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF[S]\r\nk=Caf\xC3\xA9 \xE2\x82\xAC\r\n", "Caf\xE9 \x80"},
      {"\xFF\xFE" + Utf16(u"[S]\r\nk=Caf\u00e9 \u20ac\r\n"), "Caf\xE9 \x80"},
      {"\xFE\xFF" + Utf16(u"[S]\r\nk=Caf\u00e9\r\n", true), "Caf\xE9"},
      {"\xFF\xFE" + Utf16(u"[S]\r\nk=\u014csaka \u0394\r\n"), "Osaka ?"},
      // Each half of a surrogate pair is a "?".
      {"\xFF\xFE" + Utf16(u"[S]\r\nk=\U0001F3B8\r\n"), "??"},
      // Blanks are found before the text is made Windows-1252: an em space stays, and so
      // does a no-break space, which is no blank at all.
      {"\xFF\xFE" + Utf16(u"[S]\r\nk=\u2003x\u2003\r\n"), " x "},
      {"\xFF\xFE" + Utf16(u"[S]\r\nk=\u00a0x\u00a0\r\n"), "\xA0x\xA0"},
      {"\xFF\xFE" + Utf16(u"[S]\r\nk=\uff02x\uff02\r\n"), "\"x\""},
      // A broken UTF-8 sequence is one "?" with the bytes it took along.
      {"\xEF\xBB\xBF[S]\r\nk=a\xFF\xC3(\xE2\x80x\xED\xA0\x80z\r\n", "a?\?(?x??z"},
      {"\xEF\xBB\xBF[S]\r\nk=a\xF0(b\r\n", "a?(b"},
  };
  for (const Case& c : cases) {
    // The value is a view into the document, which must outlive it.
    const IniDocument doc = IniDocument::Parse(c.text);
    EXPECT_EQ(doc.Get("S", "k"), c.value) << ::testing::PrintToString(c.text);
  }
}

TEST(IniDocument, UnicodeFilesAreWrittenBackInTheirEncoding) {
  const std::string utf16 =
      "\xFF\xFE" + Utf16(u"; \u4e2d\u6587\r\n[S]\r\nk=\u014c\r\nName=old\r\n");
  IniDocument doc = IniDocument::Parse(utf16);
  EXPECT_EQ(doc.Serialize(), utf16) << "untouched lines as read";
  doc.Set("S", "name", "Caf\xE9");
  doc.Set("New", "k", "\x80");
  EXPECT_EQ(doc.Serialize(), "\xFF\xFE" + Utf16(u"; \u4e2d\u6587\r\n[S]\r\nk=\u014c\r\n"
                                                u"Name=Caf\u00e9\r\n[New]\r\nk=\u20ac\r\n"));
  const IniDocument reread = IniDocument::Parse(doc.Serialize());
  EXPECT_EQ(reread.Get("S", "Name"), "Caf\xE9");
  EXPECT_EQ(reread.Get("New", "k"), "\x80");

  IniDocument utf8 = IniDocument::Parse("\xEF\xBB\xBF[S]\r\nk=1\r\n");
  utf8.Set("S", "k", "\xE9");
  EXPECT_EQ(utf8.Serialize(), "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\n");
}

class IniFile : public ::testing::Test {
 protected:
  clsIniFile open(const QString& name = "p.ini") {
    clsIniFile ini;
    ini.setPath(dir.path(name));
    return ini;
  }
  test::TempDir dir;
};

TEST_F(IniFile, MissingFileReadsDefault) {
  clsIniFile ini = open("none.ini");
  ini.setSection("S");
  ini.setKey("K");
  EXPECT_EQ(ini.Value(), "");
  ini.setDefault("fallback");
  EXPECT_EQ(ini.Value(), "fallback");
}

TEST_F(IniFile, WritesGoToDiskInOrderAndChangeInPlace) {
  {
    clsIniFile ini = open();
    ini.setSection("New");
    ini.setKey("One");
    ini.setValue("1");
    EXPECT_TRUE(ini.Success());
    ini.setKey("Two");
    ini.setValue("2");
  }
  EXPECT_EQ(test::ReadFile(dir.path("p.ini")), "[New]\r\nOne=1\r\nTwo=2\r\n");
  clsIniFile ini = open();
  ini.setSection("new");
  ini.setKey("ONE");
  ini.setValue("uno");
  EXPECT_EQ(test::ReadFile(dir.path("p.ini")), "[New]\r\nOne=uno\r\nTwo=2\r\n");
}

TEST_F(IniFile, ValuesAreCutAndCleaned) {
  clsIniFile ini = open();
  ini.setSection("S");
  ini.setKey("Long");
  ini.setValue(std::string(300, 'v'));
  EXPECT_EQ(ini.Value(), std::string(254, 'v'));
  ini.setKey("Nul");
  ini.setValue(std::string("a\0b\0c", 5));
  EXPECT_EQ(ini.Value(), "abc");
  ini.setKey("Break");
  ini.setValue("line\r\nbreak");
  EXPECT_EQ(ini.Value(), "line  break");
  EXPECT_EQ(test::ReadFile(dir.path("p.ini")).count('\n'), 4) << "one line per key";
}

TEST_F(IniFile, ListingAndEnumerating) {
  test::WriteFile(dir.path("p.ini"), "[A]\nx=1\ny=2\n[B]\n[C]\nz=3\n");
  clsIniFile ini = open();
  ini.setSection("a");
  EXPECT_EQ(ini.INISection(), std::string("x\0y\0", 4));
  std::vector<std::string> keys;
  int count = -1;
  ini.EnumerateCurrentSection(keys, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(keys[1], "x");
  EXPECT_EQ(keys[2], "y");
  ini.setSection("B");
  ini.EnumerateCurrentSection(keys, count);
  EXPECT_EQ(count, 0);
  ini.EnumerateAllSections(keys, count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(keys[3], "C");

  ini.setSection("A");
  ini.setINISection("ignored");
  ini.setSection("C");
  ini.setKey("z");
  ini.DeleteKey();
  EXPECT_EQ(test::ReadFile(dir.path("p.ini")), "[B]\r\n[C]\r\n");
}

TEST_F(IniFile, BatchedWritesReplaceTheFileOnce) {
  test::WriteFile(dir.path("p.ini"), "[Keep]\nme=1\n");
  clsIniFile ini = open();
  ini.BeginUpdate();
  ini.setSection("S");
  ini.setKey("k");
  ini.setValue("v");
  EXPECT_EQ(test::ReadFile(dir.path("p.ini")), "[Keep]\nme=1\n")
      << "nothing written before the end";
  EXPECT_TRUE(ini.EndUpdate().ok());
  EXPECT_EQ(test::ReadFile(dir.path("p.ini")), "[Keep]\r\nme=1\r\n[S]\r\nk=v\r\n");
}

TEST(IniFileNumbers, CLngDefault) {
  EXPECT_EQ(clsIniFile::CLngDefault("FAIL", 17), 17);
  EXPECT_EQ(clsIniFile::CLngDefault("42", 17), 42);
  EXPECT_EQ(clsIniFile::CLngDefault(" -7 ", 17), -7);
  EXPECT_EQ(clsIniFile::CLngDefault("2.5", 17), 2);
  EXPECT_EQ(clsIniFile::CLngDefault("", 17), 17);
  EXPECT_EQ(clsIniFile::CLngDefault("99999999999", 17), 17);
}

namespace {

struct FakeForm : FormPlacement {
  bool minimized = false, maximized = false;
  long l = 100, t = 100, w = 300, h = 200;
  bool placed = false, maximizeCalled = false;
  bool isMinimized() const override { return minimized; }
  bool isMaximized() const override { return maximized; }
  long left() const override { return l; }
  long top() const override { return t; }
  long width() const override { return w; }
  long height() const override { return h; }
  void setPlace(long nl, long nt, long nw, long nh) override {
    l = nl, t = nt, w = nw, h = nh, placed = true;
  }
  void maximize() override { maximizeCalled = true; }
  long screenWidth() const override { return 1000; }
  long screenHeight() const override { return 800; }
  long unitsPerPixel() const override { return 1; }
};

}  // namespace

TEST_F(IniFile, FormPositionsAreStoredAndKeptOnScreen) {
  clsIniFile ini = open();
  ini.setSection("Window");
  ini.setKey("Mine");
  FakeForm form;
  form.l = 900;  // reaches past the right edge
  form.t = -50;
  ini.SaveFormPosition(form);
  EXPECT_EQ(ini.Key(), "Mine");
  EXPECT_EQ(test::ReadFile(dir.path("p.ini")),
            "[Window]\r\nMaximised=0\r\nLeft=900\r\nTop=-50\r\nWidth=300\r\nHeight=200\r\n");

  FakeForm other;
  ini.LoadFormPosition(other, 100, 100);
  EXPECT_TRUE(other.placed);
  EXPECT_EQ(other.l, 1000 - 4 - 300);
  EXPECT_EQ(other.t, 4);
  EXPECT_FALSE(other.maximizeCalled);
  EXPECT_EQ(ini.Default(), "");

  FakeForm minimized;
  minimized.minimized = true;
  ini.setSection("Min");
  ini.SaveFormPosition(minimized);
  EXPECT_FALSE(test::ReadFile(dir.path("p.ini")).contains("[Min]"));

  ini.setSection("Max");
  FakeForm maximized;
  maximized.maximized = true;
  ini.SaveFormPosition(maximized);
  FakeForm restored;
  ini.LoadFormPosition(restored, 10, 10);
  EXPECT_TRUE(restored.maximizeCalled);
  EXPECT_EQ(restored.w, 300) << "missing keys fall back to the window's own place";
}

TEST(IniDocument, AByteOrderMarkBeforeTheFirstSectionIsPassedOver) {
  const IniDocument doc = IniDocument::Parse("\xEF\xBB\xBF[Patch 0]\r\nVolume=3\r\n");
  EXPECT_EQ(doc.Get("Patch 0", "Volume"), "3");
  // The mark is written back, so a second mark stays text and never becomes a section.
  const std::string twice = "\xEF\xBB\xBF\xEF\xBB\xBF[Patch 0]\r\nVolume=3\r\n";
  const std::string written = IniDocument::Parse(twice).Serialize();
  EXPECT_EQ(written, twice);
  EXPECT_EQ(IniDocument::Parse(written).Serialize(), written);
  EXPECT_FALSE(IniDocument::Parse(written).Get("Patch 0", "Volume").has_value());
}

// Every edit adds its line to the document's text, which is packed again now and then: names,
// values and the lines left as read must all come through any number of edits.
TEST(IniDocument, ALongRunOfEditsKeepsEveryLine) {
  for (const bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "UTF-16" : "ANSI");
    const std::string start = "; kept\r\n[S]\r\nkeep=1\r\n";
    IniDocument doc =
        IniDocument::Parse(unicode ? "\xFF\xFE" + Utf16(u"; kept\r\n[S]\r\nkeep=1\r\n") : start);
    const std::string keys[7] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6"};
    const std::string sections[3] = {"T0", "T1", "T2"};
    std::string expected[7];
    std::string tail[3];
    for (int i = 0; i < 3000; ++i) {
      const std::string value = "value " + std::to_string(i);
      doc.Set("S", keys[i % 7], value);
      expected[i % 7] = value;
      doc.Set(sections[i % 3], "x", std::to_string(i));
      tail[i % 3] = std::to_string(i);
    }
    // A value read from the document may be written back into it.
    doc.Set("S", "copy", *doc.Get("S", "keep"));
    std::string text = start;
    for (int k = 0; k < 7; ++k) text += keys[k] + "=" + expected[k] + "\r\n";
    text += "copy=1\r\n";
    for (int t = 0; t < 3; ++t) text += "[" + sections[t] + "]\r\nx=" + tail[t] + "\r\n";
    const IniDocument reread = IniDocument::Parse(doc.Serialize());
    for (const IniDocument* d : {&std::as_const(doc), &reread}) {
      EXPECT_EQ(d->Get("s", "K3"), expected[3]);
      EXPECT_EQ(d->Get("T2", "x"), tail[2]);
      EXPECT_EQ(d->KeyNames("S").size(), 9u);
    }
    if (!unicode) {
      EXPECT_EQ(doc.Serialize(), text);
    }
  }
}
