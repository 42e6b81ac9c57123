/*
 * Exercises the VQX file readers and writers from end to end. WriteVQX saves a LibraryDocument,
 * ReadVQX loads one back, and ReadVQE, WriteVQE, ReadSYX and LoadLibrarySource cover the single
 * patch file, another format and the quiet reader. The tests pin the exact text layout: CR LF
 * lines, with one section per patch followed by one per mapping. They also pin how names, numbers
 * and channel texts convert in each direction, and require that a failed read or write leaves both
 * the document and the file on disk as they were. Several tests check the undo history, the
 * modified flag, the document's file name and the error log entries.
 */
#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/LibraryDocument.h"
#include "files/LibrarySource.h"
#include "files/modFileHandling.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// Fixture giving each test a fresh temporary directory and a default document. SetUp empties the
// shared log so that LogText checks see only this test's entries.
class LibraryFile : public ::testing::Test {
 protected:
  void SetUp() override { test::ClearLog(); }
  // Reads the file as Latin-1 so each byte becomes one character, then splits on CR LF. A file
  // that ends in CR LF therefore yields a final empty element.
  QStringList lines(const QString& name) {
    return QString::fromLatin1(test::ReadFile(dir.path(name))).split("\r\n");
  }
  test::TempDir dir;
  LibraryDocument doc;
};

}  // namespace

TEST_F(LibraryFile, DefaultLibraryIsWrittenLineForLine) {
  ASSERT_TRUE(WriteVQX(doc, dir.path("d.vqx")));
  const QStringList l = lines("d.vqx");
  // 100 patch sections of 11 lines each (a header plus ten keys), 128 mapping sections of 3 lines
  // each, and the empty element after the last CR LF: 1100 + 384 + 1 = 1485.
  ASSERT_EQ(l.size(), 100 * 11 + 128 * 3 + 1);
  EXPECT_EQ(l.mid(0, 12),
            (QStringList{"[Patch 0]", "Name=Patch Number 0 ", "Channel=OD 1", "BassShift=off",
                         "Volume=10", "Gain=10", "Bass=0", "Middle=0", "Treble=0", "Presence=0",
                         "Effect=0", "[Patch 1]"}));
  const qsizetype m100 = l.indexOf("[MidiMapping 100]");
  // Mappings follow all the patches, so mapping 100 comes after the 1100 patch lines and 100
  // earlier mapping sections of 3 lines: 1100 + 300 = 1400.
  ASSERT_EQ(m100, 1100 + 300);
  EXPECT_EQ(l[m100 + 1], "To=0");
  EXPECT_EQ(l[m100 + 2], "Out=100");
  EXPECT_EQ(l.last(), "") << "every line ends in CR LF";
}

TEST_F(LibraryFile, ValuesAreWrittenAsTheyStand) {
  PatchRecord p = doc.patch(3);
  // Nine bytes including an embedded NUL, hence the explicit length. The expected name shows that
  // CR, LF and NUL each become a space, and the result is padded to 15 characters.
  p.setName(std::string("Caf\xE9\r\nX\0Y", 9));
  // Channel 9 has no text, so the writer leaves the value empty, as the expected "Channel=" shows.
  p.bytChannel = 9;
  p.bolBassShift = kOn;
  // Tone fields are stored offset by 7, so stored 1 is written as -6 and stored 13 as 6. Volume
  // 200 is written unchecked.
  p.bytBass = 1;
  p.bytMiddle = 13;
  p.bytVolume = 200;
  doc.setPatch(3, p, "setup");
  ASSERT_TRUE(WriteVQX(doc, dir.path("v.vqx")));
  const QStringList l = lines("v.vqx");
  EXPECT_EQ(l.mid(33, 11),
            (QStringList{"[Patch 3]", QString::fromLatin1("Name=Caf\xE9  X Y      "),
                         "Channel=", "BassShift=on", "Volume=200", "Gain=10", "Bass=-6", "Middle=6",
                         "Treble=0", "Presence=0", "Effect=0"}));
  LibraryDocument read;
  ASSERT_TRUE(ReadVQX(read, dir.path("v.vqx")));
  EXPECT_EQ(read.patch(3).bytChannel, 0) << "an empty channel loads as OD 1";
  EXPECT_EQ(read.patch(3).strName, "Caf\xE9  X Y      ");
  EXPECT_EQ(read.patch(3).bytVolume, 200);
}

TEST_F(LibraryFile, RoundTripOfAnArbitraryLibrary) {
  PatchLibraryTable library = doc.PatchLibrary();
  MappingTableTable mapping = doc.MappingTable();
  // Every value stays inside a range the file maps back exactly: volume and gain 0..20, the tone
  // fields 1..13, effect 0..12 and channel 0..3.
  for (int p = 0; p < kPatchCount; ++p) {
    PatchRecord& r = library[p];
    r.setName("N\xFC" + std::to_string(p * 7919));
    r.bytChannel = static_cast<uint8_t>(p % 4);
    r.bolBassShift = p % 2 ? kOn : kOff;
    r.bytVolume = static_cast<uint8_t>(p % 21);
    r.bytGain = static_cast<uint8_t>(20 - p % 21);
    r.bytBass = static_cast<uint8_t>(1 + p % 13);
    r.bytMiddle = static_cast<uint8_t>(13 - p % 13);
    r.bytTreble = static_cast<uint8_t>(1 + (p * 3) % 13);
    r.bytPresence = static_cast<uint8_t>(1 + (p * 7) % 13);
    r.bytEffect = static_cast<uint8_t>(p % 13);
  }
  // To runs from 99 down to 0 and then repeats, while Out is the index itself.
  for (int m = 0; m < kMappingCount; ++m) mapping[m] = {uint8_t(99 - m % 100), uint8_t(m)};
  doc.replace(library, mapping, "setup");
  ASSERT_TRUE(WriteVQX(doc, dir.path("r.vqx")));
  LibraryDocument read;
  ASSERT_TRUE(ReadVQX(read, dir.path("r.vqx")));
  EXPECT_EQ(read.PatchLibrary(), library);
  EXPECT_EQ(read.MappingTable(), mapping);
}

TEST_F(LibraryFile, ReadsAFileWrittenByAnotherIniWriter) {
  ASSERT_TRUE(ReadVQX(doc, QStringLiteral(VQX_TEST_DATA "/configparser.vqx")));
  const PatchRecord& p = doc.patch(13);
  // The expected name is already 15 characters long, so no padding shows.
  EXPECT_EQ(p.strName, "Song 13 lead   ");
  EXPECT_EQ(p.bytChannel, 1);
  EXPECT_EQ(p.bolBassShift, kOn);
  EXPECT_EQ(p.bytVolume, 13);
  EXPECT_EQ(p.bytGain, 7);
  EXPECT_EQ(p.bytBass, 1);
  EXPECT_EQ(p.bytMiddle, 13);
  EXPECT_EQ(p.bytTreble, 7);
  EXPECT_EQ(p.bytEffect, 0);
  EXPECT_EQ(doc.MappingTable()[50], (MappingEntry{50, 77}));
}

TEST_F(LibraryFile, AReadIsOneStepAndMakesTheLibraryTheFiles) {
  const QString file = QStringLiteral(VQX_TEST_DATA "/configparser.vqx");
  // This edit makes the document modified before the read. The read must then be a single undo
  // step that also restores the file name and the modified flag.
  doc.setName(13, "Mine");
  const PatchLibraryTable before = doc.PatchLibrary();
  const MappingTableTable mappingBefore = doc.MappingTable();
  ASSERT_TRUE(ReadVQX(doc, file));
  const PatchLibraryTable read = doc.PatchLibrary();
  ASSERT_EQ(read[13].strName, "Song 13 lead   ");
  EXPECT_EQ(doc.fileName(), file);
  EXPECT_FALSE(doc.isModified()) << "a library just read is the file's";

  doc.undo();
  EXPECT_EQ(doc.PatchLibrary(), before) << "one undo takes the whole read back";
  EXPECT_EQ(doc.MappingTable(), mappingBefore);
  EXPECT_TRUE(doc.fileName().isEmpty());
  EXPECT_TRUE(doc.isModified()) << "the edit made before the read was never saved";
  doc.redo();
  EXPECT_EQ(doc.PatchLibrary(), read);
  EXPECT_EQ(doc.fileName(), file);
  EXPECT_FALSE(doc.isModified());
}

TEST_F(LibraryFile, NumbersAndTextsAreReadByTheRules) {
  struct Case {
    const char* key;
    const char* value;
    bool ok;
    int stored;  // the field after the read, or -1 when the read fails
  };
  // Bass is stored as the read value plus 7, rounded half to even. So 2.5 gives 9.5 and then 10,
  // 100 gives 107 and 248 gives 255, while 249 would give 256 and overflow the byte, and -8 gives
  // -1 and fails. Volume is trimmed, rounded half to even (10.5 to 10, 11.5 to 12) and must lie
  // within 0..255.
  const Case cases[] = {
      {"Bass", "-6", true, 1},      {"Bass", "6", true, 13},      {"Bass", "2.5", true, 10},
      {"Bass", "-8", false, -1},    {"Bass", "100", true, 107},   {"Bass", "248", true, 255},
      {"Bass", "249", false, -1},   {"Volume", " 12 ", true, 12}, {"Volume", "200", true, 200},
      {"Volume", "10.5", true, 10}, {"Volume", "11.5", true, 12}, {"Volume", "abc", false, -1},
      {"Volume", "", false, -1},    {"Volume", "256", false, -1}, {"Volume", "-1", false, -1},
  };
  ASSERT_TRUE(WriteVQX(doc, dir.path("base.vqx")));
  const QByteArray base = test::ReadFile(dir.path("base.vqx"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    QByteArray text = base;
    // Default patches hold Bass=0 and Volume=10. The CR LF on both sides makes the match cover the
    // whole line.
    const QByteArray line =
        QByteArray("\r\n") + c.key + "=" + (QByteArray(c.key) == "Bass" ? "0" : "10") + "\r\n";
    // The search starts at the [Patch 7] header, so the first match is patch 7's line and not
    // patch 0's.
    const qsizetype at = text.indexOf(line, text.indexOf("[Patch 7]"));
    ASSERT_GE(at, 0);
    text.replace(at, line.size(), QByteArray("\r\n") + c.key + "=" + c.value + "\r\n");
    test::WriteFile(dir.path("c.vqx"), text);
    LibraryDocument read;
    // An edit made before the read shows whether a failed read left the document alone.
    read.setName(0, "Before");
    const Outcome r = ReadVQX(read, dir.path("c.vqx"));
    EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
    const PatchRecord& p = read.patch(7);
    if (c.ok) {
      EXPECT_EQ(QByteArray(c.key) == "Bass" ? p.bytBass : p.bytVolume, c.stored);
    } else {
      EXPECT_EQ(p, DefaultPatch(7)) << "a failed read changes nothing";
      EXPECT_EQ(read.patch(0).strName, "Before         ");
      EXPECT_TRUE(r.message.contains("[Patch 7]")) << r.message.toStdString();
      EXPECT_TRUE(r.message.contains(c.key)) << r.message.toStdString();
    }
  }
  // Between them, the failing cases must have logged both an overflow and a type mismatch.
  EXPECT_TRUE(test::LogText().contains("modFileHandling.ReadVQX: Error: 6 - Overflow"));
  EXPECT_TRUE(test::LogText().contains("modFileHandling.ReadVQX: Error: 13 - Type mismatch"));
}

TEST_F(LibraryFile, TextKeysAreExact) {
  // The write must succeed over an existing empty file.
  test::WriteFile(dir.path("t.vqx"), "");
  ASSERT_TRUE(WriteVQX(doc, dir.path("t.vqx")));
  QByteArray text = test::ReadFile(dir.path("t.vqx"));
  // Patch 0 gets a name longer than 15 characters, a channel text in the wrong case and
  // BassShift=On, while patch 1 gets exactly cased texts. The checks show that names are cut to 15
  // characters and that text values match case-sensitively, with an unmatched text falling back to
  // 0 or kOff.
  text.replace("[Patch 0]\r\nName=Patch Number 0 \r\nChannel=OD 1\r\nBassShift=off",
               "[Patch 0]\r\nName=A name that is far too long\r\nChannel=clean 2\r\nBassShift=On");
  text.replace("[Patch 1]\r\nName=Patch Number 1 \r\nChannel=OD 1\r\nBassShift=off",
               "[Patch 1]\r\nName=x\r\nChannel=Clean 2\r\nBassShift=on");
  test::WriteFile(dir.path("t.vqx"), text);
  ASSERT_TRUE(ReadVQX(doc, dir.path("t.vqx")));
  EXPECT_EQ(doc.patch(0).strName, "A name that is ");
  EXPECT_EQ(doc.patch(0).bytChannel, 0);
  EXPECT_EQ(doc.patch(0).bolBassShift, kOff);
  EXPECT_EQ(doc.patch(1).bytChannel, 3);
  EXPECT_EQ(doc.patch(1).bolBassShift, kOn);
}

TEST_F(LibraryFile, BadFilesAreRefusedAndChangeNothing) {
  // 13 bytes with NULs around a [Patch 0] header; the explicit length keeps the NULs.
  test::WriteFile(dir.path("binary.vqx"), QByteArray("\x00\xff\x10[Patch 0]\x00\x01", 13));
  test::WriteFile(dir.path("empty.vqx"), "");
  test::WriteFile(dir.path("other.vqx"), "[Something]\nelse=1\n");
  ASSERT_TRUE(WriteVQX(doc, dir.path("full.vqx")));
  const QByteArray full = test::ReadFile(dir.path("full.vqx"));
  // Half of a valid file, which cuts a section short.
  test::WriteFile(dir.path("truncated.vqx"), full.left(full.size() / 2));
  {
    QFile huge(dir.path("huge.vqx"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // resize extends the file to 100 MiB without writing any data.
    ASSERT_TRUE(huge.resize(100LL * 1024 * 1024));
  }
  QDir().mkpath(dir.path("folder.vqx"));

  for (const char* name : {"binary.vqx", "empty.vqx", "other.vqx", "truncated.vqx", "huge.vqx",
                           "missing.vqx", "folder.vqx"}) {
    SCOPED_TRACE(name);
    // A library that came from a file and has changed since: all of that must survive.
    LibraryDocument mine;
    ASSERT_TRUE(ReadVQX(mine, dir.path("full.vqx")));
    mine.setName(0, "Keep me");
    mine.setMappingEntry(0, {0, 55}, "Out");
    // The history size and undo text are taken after the edits, so the checks below can show that
    // a failed read adds no undo step.
    const std::size_t steps = mine.historySize();
    const Outcome r = ReadVQX(mine, dir.path(name));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(mine.patch(0).strName, "Keep me        ");
    EXPECT_EQ(mine.MappingTable()[0].Out, 55);
    EXPECT_EQ(mine.fileName(), dir.path("full.vqx"));
    EXPECT_TRUE(mine.isModified());
    EXPECT_EQ(mine.historySize(), steps);
    EXPECT_EQ(mine.undoText(), "Out");
  }
  // The missing file must appear in the log as error 53.
  EXPECT_TRUE(test::LogText().contains("modFileHandling.ReadVQX: Error: 53 - File not found"));
}

TEST_F(LibraryFile, SavingKeepsForeignSectionsAndKeysInPlace) {
  // The input uses bare LF line endings and holds a foreign section and a foreign key inside
  // [Patch 0].
  test::WriteFile(dir.path("x.vqx"),
                  "[Comment]\nAuthor=me\n[Patch 0]\nName=Old\nColour=red\nVolume=1\n");
  ASSERT_TRUE(WriteVQX(doc, dir.path("x.vqx")));
  const QStringList l = lines("x.vqx");
  // The foreign section and key keep their places, Name and Volume are rewritten in place with the
  // document's values, and every output line ends in CR LF.
  EXPECT_EQ(l.mid(0, 6), (QStringList{"[Comment]", "Author=me", "[Patch 0]", "Name=Patch Number 0 ",
                                      "Colour=red", "Volume=10"}));
  EXPECT_EQ(l[6], "Channel=OD 1") << "a key the file lacked goes at the end of its section";
  LibraryDocument read;
  // The rewritten file must read back with its foreign content still in it.
  EXPECT_TRUE(ReadVQX(read, dir.path("x.vqx")));
}

TEST_F(LibraryFile, AFailedSaveLeavesTheOldFileAndSaysWhy) {
  test::WriteFile(dir.path("old.vqx"), "[Patch 0]\nName=precious\n");
  QDir().mkpath(dir.path("old.vqx.dir"));
  doc.setName(0, "Unsaved");
  // The target path is a folder, so the write cannot produce a file there.
  const Outcome intoFolder = WriteVQX(doc, dir.path("old.vqx.dir"));
  EXPECT_FALSE(intoFolder.ok);
  const Outcome noFolder = WriteVQX(doc, dir.path("no/such/folder/x.vqx"));
  EXPECT_FALSE(noFolder.ok);
  EXPECT_FALSE(noFolder.message.isEmpty());
  EXPECT_TRUE(test::LogText().contains("modFileHandling.WriteVQX: Error: "));
  EXPECT_EQ(test::ReadFile(dir.path("old.vqx")), "[Patch 0]\nName=precious\n");
  // Listing plain files shows that neither failed write left a temporary file beside old.vqx.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.vqx"}) << "no temporary left";
  EXPECT_TRUE(doc.isModified()) << "a failed save saved nothing";
  EXPECT_TRUE(doc.fileName().isEmpty());

  // Against that, a save that succeeds makes the library the file's, in its present state.
  ASSERT_TRUE(WriteVQX(doc, dir.path("new.vqx")));
  EXPECT_FALSE(doc.isModified());
  EXPECT_EQ(doc.fileName(), dir.path("new.vqx"));
  // Undo after the save steps back past the saved state, so the document counts as modified again.
  doc.undo();
  EXPECT_TRUE(doc.isModified());
}

TEST_F(LibraryFile, AnOlderFileThatCannotBeReadIsNeverReplaced) {
  // Too large to be read, so its foreign content could not be carried over.
  for (const char* name : {"big.vqx", "big.vqe"}) {
    QFile big(dir.path(name));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Both files are 2 MiB of zero bytes. The checks after the writes compare size and content to
    // prove that neither file was touched.
    ASSERT_TRUE(big.resize(2 * 1024 * 1024));
  }
  EXPECT_FALSE(WriteVQX(doc, dir.path("big.vqx")).ok);
  EXPECT_FALSE(WriteVQE(dir.path("big.vqe"), {}).ok);
  for (const char* name : {"big.vqx", "big.vqe"}) {
    const QByteArray content = test::ReadFile(dir.path(name));
    EXPECT_EQ(content.size(), 2 * 1024 * 1024) << name;
    EXPECT_EQ(content.count('\0'), content.size()) << name;
  }
  // Both writers log error 7 for the file they refused to replace.
  EXPECT_TRUE(test::LogText().contains("modFileHandling.WriteVQX: Error: 7"));
  EXPECT_TRUE(test::LogText().contains("modFileHandling.WriteVQE: Error: 7"));
}

TEST_F(LibraryFile, ControlCharactersInAValueCannotBreakTheMessageOrTheLog) {
  ASSERT_TRUE(WriteVQX(doc, dir.path("c.vqx")));
  QByteArray text = test::ReadFile(dir.path("c.vqx"));
  // A control character and a vertical tab inside the value (a NUL would end the value, a lone
  // CR the line).
  static const char kDamaged[] =
      "[Patch 0]\r\nVolume=1\x01"
      "3\vzz";
  // The replacement drops Name, Channel and BassShift, so patch 0 holds only the damaged Volume.
  // Subtracting one from sizeof leaves out the literal's terminating NUL. The literal is split
  // after \x01 because a hex escape takes every hex digit that follows it, and the 3 would
  // otherwise join it.
  text.replace("[Patch 0]\r\nName=Patch Number 0 \r\nChannel=OD 1\r\nBassShift=off\r\nVolume=10",
               QByteArray(kDamaged, sizeof(kDamaged) - 1));
  test::WriteFile(dir.path("c.vqx"), text);
  const Outcome r = ReadVQX(doc, dir.path("c.vqx"));
  EXPECT_FALSE(r.ok);
  // The message shows control characters as \xNN escapes, here \x01 and \x0B for the vertical tab.
  EXPECT_TRUE(r.message.contains("1\\x013\\x0Bzz")) << r.message.toStdString();
  // SetUp emptied the log, so exactly one nonempty CR LF line means the failed read logged one
  // entry containing nothing that breaks lines.
  const QStringList lines = test::LogText().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_FALSE(lines[0].contains(QChar(0)));
  EXPECT_FALSE(lines[0].contains('\v'));
}

#ifndef _WIN32
TEST_F(LibraryFile, APipeIsRefusedInsteadOfBlocking) {
  // A FIFO with no writer would block an open for reading, so every reader and writer tested here
  // must refuse it and return.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe.vqx")).constData(), 0600), 0);
  EXPECT_FALSE(ReadVQX(doc, dir.path("pipe.vqx")).ok);
  EXPECT_FALSE(WriteVQX(doc, dir.path("pipe.vqx")).ok);
  EXPECT_FALSE(ReadSYX(doc, dir.path("pipe.vqx")).ok);
}
#endif

TEST(ControlFileName, AppendsTheExtensionUnlessItIsThere) {
  // The extension counts only at the end of the name and only in matching case. A bare ".vqx", or
  // ".vqx" in a directory name, does not count, and an empty name becomes ".vqx".
  const std::pair<const char*, const char*> cases[] = {{"songs", "songs.vqx"},
                                                       {"songs.vqx", "songs.vqx"},
                                                       {"SONGS.VQX", "SONGS.VQX.vqx"},
                                                       {".vqx", ".vqx.vqx"},
                                                       {"a.syx", "a.syx.vqx"},
                                                       {"a.vqx", "a.vqx"},
                                                       {"/dir.vqx/name", "/dir.vqx/name.vqx"},
                                                       {"", ".vqx"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ControlFileName(in, "vqx"), out) << in;
  EXPECT_EQ(ControlFileName("sheet", "xls"), "sheet.xls");
}

// A file that is no library at all is refused as such, by every reader, and the detail follows;
// a library with one damaged key keeps the precise message that names it. The line between the
// two is the first patch section: without it, or without any of a patch's keys in it, the file
// is something else.
TEST_F(LibraryFile, AFileThatIsNoLibraryIsToldAsSuch) {
  ASSERT_TRUE(WriteVQX(doc, dir.path("full.vqx")));
  const QByteArray full = test::ReadFile(dir.path("full.vqx"));
  const QString noPatch0 = QStringLiteral("not a VQX-1 library: it has no [Patch 0] section");
  struct Case {
    const char* name;
    QByteArray content;
    QString says;  // the whole message
  };
  // The truncated case stops 20 bytes after the [Patch 52] header, inside its Name line. Its
  // message names Volume even though Channel and BassShift are missing too, just as damaged.vqx
  // lacks BassShift yet is reported for Volume.
  const Case cases[] = {
      {"empty.vqx", "", noPatch0},
      {"notes.vqx", "Shopping: strings, picks\r\n", noPatch0},
      {"other.vqx", "[Something]\nelse=1\n", noPatch0},
      {"binary.vqx", QByteArray("\x00\xff\x10[Patch 0]\x00\x01", 13), noPatch0},
      {"patch.vqx", "[Patch]\nName=a single patch\nVolume=3\n", noPatch0},
      {"foreign.vqx", "[Patch 0]\nColour=red\n",
       QStringLiteral("not a VQX-1 library: its [Patch 0] section has none of a patch's keys "
                      "(Name, Channel, BassShift, Volume, Gain, Bass, Middle, Treble, Presence, "
                      "Effect)")},
      // Damaged libraries: the key that is wrong.
      {"damaged.vqx", "[Patch 0]\nName=x\nChannel=OD 1\n",
       QStringLiteral("in section [Patch 0], the key \"Volume\" is missing or empty")},
      {"truncated.vqx", full.left(full.indexOf("[Patch 52]") + 20),
       QStringLiteral("in section [Patch 52], the key \"Volume\" is missing or empty")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir.path(c.name), c.content);
    LibraryDocument read;
    const Outcome loaded = ReadVQX(read, dir.path(c.name));
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.message, c.says);
    // The quiet reader of diff, find and send says the same.
    LoadedLibrary source;
    // LoadLibrarySource must give exactly the same message as ReadVQX for every case.
    const Outcome quiet = LoadLibrarySource(dir.path(c.name), source);
    EXPECT_FALSE(quiet.ok);
    EXPECT_EQ(quiet.message, c.says);
  }
  // The load that was refused is in the error log with its file.
  EXPECT_TRUE(test::LogText().contains(QStringLiteral("not a VQX-1 library")));
  EXPECT_TRUE(test::LogText().contains(QStringLiteral("other.vqx")));

  // A single patch file reads the same way.
  test::WriteFile(dir.path("lib.vqe"), full);
  test::WriteFile(dir.path("damaged.vqe"), "[Patch]\nName=x\n");
  PatchRecord buffer = DefaultPatch(3);
  EXPECT_EQ(ReadVQE(dir.path("lib.vqe"), buffer).message,
            QStringLiteral("not a VQX-1 patch file: it has no [Patch] section"));
  LoadedLibrary single;
  EXPECT_EQ(LoadLibrarySource(dir.path("lib.vqe"), single).message,
            QStringLiteral("not a VQX-1 patch file: it has no [Patch] section"));
  EXPECT_EQ(ReadVQE(dir.path("damaged.vqe"), buffer).message,
            QStringLiteral("in section [Patch], the key \"Volume\" is missing or empty"));
  // The failed patch reads leave the buffer exactly as it was passed in.
  EXPECT_EQ(buffer, DefaultPatch(3));
}
