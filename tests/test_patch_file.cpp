/*
 * Checks the patch export and import. WriteVQE writes one strip of values as a [Patch] section
 * with CRLF line endings, and ReadVQE reads such a file back into a PatchRecord. A file with no
 * [Patch] section, or no file at all, fails the read and leaves the record untouched. Each test
 * starts with a fresh temporary directory and an empty log.
 */
#include <gtest/gtest.h>

#include "core/LibraryDocument.h"
#include "files/modFileHandling.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

class PatchFile : public ::testing::Test {
 protected:
  void SetUp() override { test::ClearLog(); }
  test::TempDir dir;
};

// The tone values are written shifted by 7, so bass 1, middle 13, treble 7 and presence 9 come out
// as -6, 6, 0 and 2, and channel 3 comes out as Clean 2.
PatchStripValues strip() {
  PatchStripValues v;
  v.name = "Crunch";
  v.channel = 3;
  v.bassShift = 1;  // any value but 0 is on
  v.volume = 15;
  v.gain = 4;
  v.bass = 1;
  v.middle = 13;
  v.treble = 7;
  v.presence = 9;
  v.effect = 12;
  return v;
}

}  // namespace

TEST_F(PatchFile, ExportWritesTheStripValuesInOrder) {
  ASSERT_TRUE(WriteVQE(dir.path("p.vqe"), strip()));
  EXPECT_EQ(test::ReadFile(dir.path("p.vqe")),
            "[Patch]\r\nName=Crunch\r\nChannel=Clean 2\r\nBassShift=on\r\nVolume=15\r\nGain=4\r\n"
            "Bass=-6\r\nMiddle=6\r\nTreble=0\r\nPresence=2\r\nEffect=12\r\n");
}

TEST_F(PatchFile, ImportGivesBackTheSameValues) {
  ASSERT_TRUE(WriteVQE(dir.path("p.vqe"), strip()));
  PatchRecord b = DefaultPatch(77);
  ASSERT_TRUE(ReadVQE(dir.path("p.vqe"), b));
  EXPECT_EQ(b.strName, "Crunch         ");
  EXPECT_EQ(b.bytChannel, 3);
  EXPECT_EQ(b.bolBassShift, kOn);
  EXPECT_EQ(b.bytVolume, 15);
  EXPECT_EQ(b.bytGain, 4);
  EXPECT_EQ(b.bytBass, 1);
  EXPECT_EQ(b.bytMiddle, 13);
  EXPECT_EQ(b.bytTreble, 7);
  EXPECT_EQ(b.bytPresence, 9);
  EXPECT_EQ(b.bytEffect, 12);
}

TEST_F(PatchFile, ALibraryFileIsNoPatchFileAndLeavesTheBufferAlone) {
  LibraryDocument library;
  ASSERT_TRUE(WriteVQX(library, dir.path("lib.vqx")));
  PatchRecord buffer = DefaultPatch(77);
  const Outcome r = ReadVQE(dir.path("lib.vqx"), buffer);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, QStringLiteral("not a VQX-1 patch file: it has no [Patch] section"));
  EXPECT_EQ(buffer, DefaultPatch(77));
  EXPECT_TRUE(test::LogText().contains("modFileHandling.ReadVQE: Error: 13"));
  EXPECT_FALSE(ReadVQE(dir.path("missing.vqe"), buffer).ok);
  EXPECT_EQ(buffer, DefaultPatch(77));
}

// Keys the old file already has are rewritten where they stand, and unknown keys such as Note
// stay. The other keys follow in the same order as a fresh export. A line break in the name turns
// into a space, channel 7 writes an empty value, and bassShift 0 writes off.
TEST_F(PatchFile, ExportOverAnOlderFileReplacesItsKeysInPlace) {
  test::WriteFile(dir.path("p.vqe"), "[Patch]\nEffect=1\nNote=keep\n");
  PatchStripValues v = strip();
  v.name = "Line\nbreak";
  v.channel = 7;
  v.bassShift = 0;
  ASSERT_TRUE(WriteVQE(dir.path("p.vqe"), v));
  EXPECT_EQ(test::ReadFile(dir.path("p.vqe")),
            "[Patch]\r\nEffect=12\r\nNote=keep\r\nName=Line break\r\nChannel=\r\nBassShift=off\r\n"
            "Volume=15\r\nGain=4\r\nBass=-6\r\nMiddle=6\r\nTreble=0\r\nPresence=2\r\n");
}
