/*
 * Checks that WriteSYX writes exactly the 1316-byte dump VQXToSysEx builds, and that ReadSYX takes
 * such a file into an open library as one undoable step. Files of the wrong size, or without their
 * end byte, are refused with their messages, and the library and its history stay as they were.
 * The fixture gives each test a temporary folder, a fresh LibraryDocument and a cleared log.
 */
#include <QDir>

#include <gtest/gtest.h>

#include "core/LibraryDocument.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

class SysExFile : public ::testing::Test {
 protected:
  void SetUp() override { test::ClearLog(); }
  test::TempDir dir;
  LibraryDocument doc;
};

}  // namespace

TEST_F(SysExFile, WrittenFileIsTheDumpAndReadsBack) {
  doc.setValue(10, PatchField::Gain, 17);
  doc.setValue(10, PatchField::BassShift, kOn);
  doc.setMappingEntry(3, {42, 24}, "setup");
  // A longer file stands at the path first, so the size check shows the write replaced it rather
  // than overwrote its start.
  test::WriteFile(dir.path("d.syx"), QByteArray(2000, 'x'));
  ASSERT_TRUE(WriteSYX(doc, dir.path("d.syx"), 0));
  const QByteArray file = test::ReadFile(dir.path("d.syx"));
  ASSERT_EQ(file.size(), 1316) << "an older, longer file is replaced whole";
  EXPECT_TRUE(file.startsWith(QByteArray("\xF0\x00\x20\x16\x01\x01\x01", 7)));
  EXPECT_EQ(static_cast<uint8_t>(file.back()), 0xF7);
  const SysExBytes dump = VQXToSysEx(doc, 0);
  // The file must equal the dump byte for byte.
  EXPECT_EQ(file, QByteArray(reinterpret_cast<const char*>(dump.data()), 1316));

  LibraryDocument read;
  // A library loaded from a file first, so the check below can show the import keeps that file
  // name.
  ASSERT_TRUE(ReadVQX(read, QStringLiteral(VQX_TEST_DATA "/configparser.vqx")));
  const PatchLibraryTable before = read.PatchLibrary();
  ASSERT_TRUE(ReadSYX(read, dir.path("d.syx")));
  for (int p = 0; p < kPatchCount; ++p) {
    PatchRecord expected = doc.patch(p);
    // The dump holds no names; reading it names each patch "Patch " and its number.
    expected.setName("Patch " + std::to_string(p));
    EXPECT_EQ(read.patch(p), expected) << p;
  }
  EXPECT_EQ(read.MappingTable(), doc.MappingTable());
  // A dump is taken into the library, which stays the library file's, now changed: saving
  // must never write library text over the dump file.
  EXPECT_EQ(read.fileName(), QStringLiteral(VQX_TEST_DATA "/configparser.vqx"));
  EXPECT_TRUE(read.isModified());
  read.undo();
  EXPECT_EQ(read.PatchLibrary(), before) << "one undo takes the whole import back";
  // Undo back to the loaded state also clears the modified flag.
  EXPECT_FALSE(read.isModified());
}

TEST_F(SysExFile, WrongSizesAndBytesAreRefusedWithTheirMessages) {
  ASSERT_TRUE(WriteSYX(doc, dir.path("good.syx"), 0));
  const QByteArray good = test::ReadFile(dir.path("good.syx"));
  QByteArray noEnd = good;
  // 1315 is the last byte of the 1316; zeroing it removes the end byte.
  noEnd[1315] = 0x00;
  QByteArray badSums = good;
  // Changes one byte inside the dump while its size and end byte stay right.
  badSums[135] = 0x01;
  test::WriteFile(dir.path("1315.syx"), good.left(1315));
  test::WriteFile(dir.path("1317.syx"), good + "\xF7");
  test::WriteFile(dir.path("empty.syx"), "");
  test::WriteFile(dir.path("noend.syx"), noEnd);
  test::WriteFile(dir.path("sums.syx"), badSums);

  const std::pair<const char*, const char*> refused[] = {
      {"1315.syx", kSyxSizeMessage},
      {"1317.syx", kSyxSizeMessage},
      {"empty.syx", kSyxSizeMessage},
      {"noend.syx", kDumpCorruptMessage},
  };
  for (const auto& [name, message] : refused) {
    // A fresh library for each file, named so that an unwanted change would show. A history size
    // of 1 means no step was added.
    LibraryDocument mine;
    mine.setName(0, "Mine");
    const Outcome r = ReadSYX(mine, dir.path(name));
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.message, message) << name;
    // Names are padded to 15 characters.
    EXPECT_EQ(mine.patch(0).strName, "Mine           ") << name;
    EXPECT_EQ(mine.historySize(), 1u) << name;
  }
  // The file with the changed byte is still taken.
  EXPECT_TRUE(ReadSYX(doc, dir.path("sums.syx"))) << "checksums are not examined";

  const Outcome missing = ReadSYX(doc, dir.path("missing.syx"));
  EXPECT_FALSE(missing.ok);
  // A missing file is reported through the log with the error code after "Error: ".
  EXPECT_TRUE(test::LogText().contains("modFileHandling.ReadSYX: Error: 53"));
  QDir().mkpath(dir.path("folder.syx"));
  // A folder at the path is refused like a missing file.
  EXPECT_FALSE(ReadSYX(doc, dir.path("folder.syx")).ok);
  EXPECT_FALSE(WriteSYX(doc, dir.path("no/such/dir/x.syx"), 0).ok);
  EXPECT_TRUE(test::LogText().contains("modFileHandling.WriteSYX: Error: "));
}
