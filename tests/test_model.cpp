/*
 * Checks the patch library model: the defaults a fresh LibraryDocument starts with, how names are
 * fitted to fifteen characters, the channel and bass-shift text conversions, indices outside the
 * library and mapping table, and the fixed-width row and tone texts of the patch list.
 */
#include <gtest/gtest.h>

#include "core/LibraryDocument.h"
#include "core/PatchListText.h"
#include "core/modMain.h"
#include "tests/TestSupport.h"

using namespace vqx;

TEST(PatchLibraryModel, DefaultsOfPatchesAndMapping) {
  const LibraryDocument s;
  const PatchRecord& p5 = s.PatchLibrary()[5];
  // Default names are padded to fifteen characters: "Patch Number 5" gains one trailing space,
  // while "Patch Number 42" already fills all fifteen.
  EXPECT_EQ(p5.strName, "Patch Number 5 ");
  EXPECT_EQ(p5.bytChannel, 0);
  EXPECT_EQ(p5.bytVolume, 10);
  EXPECT_EQ(p5.bytGain, 10);
  EXPECT_EQ(p5.bolBassShift, kOff);
  EXPECT_EQ(p5.bytBass, 7);
  EXPECT_EQ(p5.bytMiddle, 7);
  EXPECT_EQ(p5.bytTreble, 7);
  EXPECT_EQ(p5.bytPresence, 7);
  EXPECT_EQ(p5.bytEffect, 0);
  EXPECT_EQ(s.PatchLibrary()[42].strName, "Patch Number 42");

  // The first value of a default entry wraps past 99 while the second stays the index: entry 100
  // gives 0 and entry 127 gives 27.
  EXPECT_EQ(s.MappingTable()[99], (MappingEntry{99, 99}));
  EXPECT_EQ(s.MappingTable()[100], (MappingEntry{0, 100}));
  EXPECT_EQ(s.MappingTable()[127], (MappingEntry{27, 127}));
  EXPECT_FALSE(s.isModified());
  EXPECT_EQ(s.displayName(), "Untitled");
}

TEST(PatchLibraryModel, NamesAreFittedToFifteenCharacters) {
  PatchRecord p;
  p.setName("Lead");
  EXPECT_EQ(p.strName, "Lead" + std::string(11, ' '));
  p.setName("Twenty characters!!!");
  EXPECT_EQ(p.strName, "Twenty characte");
  p.setName("");
  EXPECT_EQ(p.strName, std::string(15, ' '));
}

TEST(PatchLibraryModel, ChannelAndBassShiftTexts) {
  PatchLibraryTable library;
  library[3].bytChannel = 2;
  library[4].bytChannel = 7;
  EXPECT_EQ(PatchToText(library, 3), "Clean 1");
  EXPECT_EQ(PatchToText(library, 4), "");

  const std::pair<const char*, int16_t> cases[] = {{"OD 1", 0},    {"OD 2", 1},    {"Clean 1", 2},
                                                   {"Clean 2", 3}, {"clean 2", 0}, {"Clean 2 ", 0},
                                                   {"", 0},        {"OD1", 0}};
  // Matching is exact: another case, a trailing space, a missing space or empty text all fall back
  // to channel 0.
  for (const auto& [text, channel] : cases) EXPECT_EQ(TextToPatch(text), channel) << text;

  // Only lower-case "on" reads as kOn, and any value but kOn, such as 1, is written as "off".
  EXPECT_EQ(BassSHiftRead("on"), kOn);
  EXPECT_EQ(BassSHiftRead("On"), kOff);
  EXPECT_EQ(BassSHiftRead("ON"), kOff);
  EXPECT_EQ(BassSHiftRead("off"), kOff);
  EXPECT_EQ(BassShiftToText(kOn), "on");
  EXPECT_EQ(BassShiftToText(kOff), "off");
  EXPECT_EQ(BassShiftToText(1), "off");
}

TEST(PatchLibraryModel, IndexOutsideTheLibraryIsLoggedAndGivesEmptyText) {
  test::ClearLog();
  const LibraryDocument doc;
  EXPECT_EQ(PatchToText(doc.PatchLibrary(), 100), "");
  EXPECT_EQ(PatchToText(doc.PatchLibrary(), -1), "");
  const QString log = test::LogText();
  EXPECT_TRUE(log.contains("modMain.PatchToText: Error: 9 - Subscript out of range"))
      << log.toStdString();
  // The text function logs the bad index and returns empty text, while patch() and the mapping
  // table throw VqxError instead.
  EXPECT_THROW(doc.patch(100), VqxError);
  EXPECT_THROW(doc.MappingTable()[128], VqxError);
}

TEST(PatchListText, RowAndToneTexts) {
  PatchRecord p = DefaultPatch(0);
  p.bytChannel = 2;
  EXPECT_EQ(PatchRowText(0, p), "00 Patch Number 0  Clean 1 10 10");
  EXPECT_EQ(PatchRowText(0, p).size(), 32u);
  p.bytChannel = 9;
  p.bytVolume = 5;
  // A channel without text leaves blanks in its column, so the row keeps its width, and the volume
  // is shown with two digits.
  EXPECT_EQ(PatchRowText(42, p), "42 Patch Number 0          05 10");

  p.bytBass = 10;
  p.bytMiddle = 7;
  p.bytTreble = 4;
  p.bytPresence = 13;
  p.bytEffect = 5;
  // Each tone value is shown less 7 in a signed two-character field: bass 10 gives 03, treble 4
  // gives -3, presence 13 gives 06, while the effect, 5, is shown as it is.
  EXPECT_EQ(PatchToneText(p), "03  00  -3  06   05");
  EXPECT_EQ(PatchToneText(p).size(), 19u);
}
