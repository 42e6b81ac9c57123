/*
 * Tests how LibraryDocument records edits as undo history and reports them through Qt signals,
 * which QSignalSpy counts. Value, name, mapping and whole-library changes each count as one step,
 * and undo and redo replay them in order. Edits that change nothing add no step, and an open step
 * merges many edits into one. The modified mark is checked against the saved or loaded state
 * through loads, saves, undo and redo. The history limit and the refusal of bad input are also
 * checked.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/LibraryDocument.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// Reverses the order of the patches, so slot n gets patch kPatchCount-1-n; patch 12, for example,
// lands in slot kPatchCount-13.
PatchLibraryTable shuffled(const PatchLibraryTable& from) {
  PatchLibraryTable t = from;
  for (int n = 0; n < kPatchCount; ++n) t[n] = from[kPatchCount - 1 - n];
  return t;
}

}  // namespace

TEST(LibraryDocument, EachKindOfChangeIsAnnouncedAndUndoneAsOneStep) {
  LibraryDocument doc;
  QSignalSpy patches(&doc, &LibraryDocument::patchChanged);
  QSignalSpy mapping(&doc, &LibraryDocument::mappingChanged);
  QSignalSpy whole(&doc, &LibraryDocument::libraryReplaced);
  const PatchLibraryTable start = doc.PatchLibrary();
  const MappingTableTable startMap = doc.MappingTable();

  // The first signal argument is the index of the patch that changed.
  doc.setValue(12, PatchField::Gain, 3);
  ASSERT_EQ(patches.count(), 1);
  EXPECT_EQ(patches.takeFirst().at(0).toInt(), 12);
  doc.setName(12, "Lead");
  doc.setMappingEntry(5, {40, 41}, "entry");
  EXPECT_EQ(mapping.count(), 1);
  doc.replace(shuffled(doc.PatchLibrary()), doc.MappingTable(), "Sort");
  EXPECT_EQ(whole.count(), 1);
  // Four steps: the gain, the name, the mapping entry and the reordering.
  EXPECT_EQ(doc.historySize(), 4u);
  EXPECT_TRUE(doc.isModified());

  doc.undo();  // the sort
  EXPECT_EQ(whole.count(), 2) << "undoing a whole-library step replaces the whole library";
  // The name comes back padded with trailing spaces, which shows the stored name has a fixed
  // width.
  EXPECT_EQ(doc.patch(12).strName, "Lead           ");
  doc.undo();  // the mapping entry
  EXPECT_EQ(doc.MappingTable(), startMap);
  // These two undo the name and then the gain, which returns the document to its first state.
  doc.undo();
  doc.undo();
  EXPECT_EQ(doc.PatchLibrary(), start);
  EXPECT_FALSE(doc.isModified()) << "back where it started is unchanged";
  EXPECT_FALSE(doc.canUndo());

  for (int i = 0; i < 4; ++i) doc.redo();
  // After the reversal is redone, the gain set on patch 12 sits in the mirrored slot.
  EXPECT_EQ(doc.patch(kPatchCount - 1 - 12).bytGain, 3) << "redo replays the steps in order";
  EXPECT_EQ(doc.MappingTable()[5], (MappingEntry{40, 41}));
}

TEST(LibraryDocument, AChangeThatChangesNothingIsNoStep) {
  LibraryDocument doc;
  QSignalSpy patches(&doc, &LibraryDocument::patchChanged);
  // Each of these calls writes back the value the document already holds.
  doc.setValue(3, PatchField::Volume, doc.patch(3).bytVolume);
  doc.setPatch(3, doc.patch(3), "same");
  doc.replace(doc.PatchLibrary(), doc.MappingTable(), "same");
  EXPECT_EQ(patches.count(), 0);
  EXPECT_EQ(doc.historySize(), 0u);
  EXPECT_FALSE(doc.isModified());
}

TEST(LibraryDocument, AnOpenStepGathersADragIntoOneStep) {
  LibraryDocument doc;
  const uint8_t before = doc.patch(7).bytTreble;
  doc.beginStep("Treble of patch 7");
  // Thirteen edits to one field while the step is open.
  for (int v = 1; v <= 13; ++v) doc.setValue(7, PatchField::Treble, v);
  EXPECT_TRUE(doc.isModified()) << "a drag in progress is already a change";
  doc.endStep();
  EXPECT_EQ(doc.historySize(), 1u);
  EXPECT_EQ(doc.undoText(), "Treble of patch 7");
  doc.undo();
  EXPECT_EQ(doc.patch(7).bytTreble, before);

  // A drag that ends where it began leaves no step and no change.
  doc.beginStep("Gain");
  doc.setValue(7, PatchField::Gain, 1);
  doc.setValue(7, PatchField::Gain, doc.PatchLibrary()[8].bytGain);
  doc.endStep();
  // Only the earlier treble step remains, because the gain step ended unchanged.
  EXPECT_EQ(doc.historySize(), 1u);
  EXPECT_FALSE(doc.isModified());
}

TEST(LibraryDocument, TheFileAndTheModifiedMarkFollowLoadsSavesAndUndo) {
  LibraryDocument doc;
  QSignalSpy modified(&doc, &LibraryDocument::modifiedChanged);
  EXPECT_EQ(doc.displayName(), "Untitled");

  PatchLibraryTable other = doc.PatchLibrary();
  other[0].setName("From file");
  doc.load(other, doc.MappingTable(), "/songs/gig.vqx", "Load");
  EXPECT_EQ(doc.fileName(), "/songs/gig.vqx");
  EXPECT_EQ(doc.displayName(), "gig.vqx");
  EXPECT_FALSE(doc.isModified());

  doc.setValue(0, PatchField::Effect, 9);
  EXPECT_TRUE(doc.isModified());
  doc.undo();
  EXPECT_FALSE(doc.isModified()) << "undo back to the file's state";
  doc.redo();
  // Marks the current state as saved and takes the new file name.
  doc.setSaved("/songs/gig2.vqx");
  EXPECT_FALSE(doc.isModified());
  doc.undo();
  // This undo leaves the load's state, which is no longer the saved one.
  EXPECT_TRUE(doc.isModified()) << "the saved state lies ahead";
  doc.undo();  // the load
  EXPECT_EQ(doc.fileName(), "") << "undoing a load gives back the file before it";
  EXPECT_TRUE(doc.isModified());
  EXPECT_GE(modified.count(), 4);

  // A new change after undo drops the saved state from reach for good.
  doc.redo();
  doc.redo();
  EXPECT_FALSE(doc.isModified());
  doc.undo();
  // A new edit after an undo discards the redo steps, and the saved state goes with them. The
  // following undo therefore lands on a state that was never saved.
  doc.setValue(1, PatchField::Gain, 2);
  doc.undo();
  EXPECT_TRUE(doc.isModified());
}

TEST(LibraryDocument, TheHistoryKeepsItsLimitAndDropsTheOldest) {
  LibraryDocument doc;
  const std::size_t steps = LibraryDocument::kHistoryLimit + 10;
  for (std::size_t i = 0; i < steps; ++i) {
    // The volumes stay in 0..20, and the edits cycle over the patches.
    doc.setValue(static_cast<int>(i % kPatchCount), PatchField::Volume, static_cast<int>(i % 21));
  }
  EXPECT_EQ(doc.historySize(), LibraryDocument::kHistoryLimit);
  while (doc.canUndo()) doc.undo();
  // Once the oldest steps are dropped, even undoing everything cannot reach the unchanged state.
  EXPECT_TRUE(doc.isModified()) << "the unchanged state went with the oldest steps";
  EXPECT_GE(LibraryDocument::kHistoryLimit, 1000u);
}

TEST(LibraryDocument, ValuesOutsideAByteAndUnknownFieldsAreRefused) {
  LibraryDocument doc;
  // 256 does not fit in a byte, Name is not a numeric field, and 100 is refused as a patch index;
  // none of these leaves a step.
  EXPECT_THROW(doc.setValue(0, PatchField::Gain, 256), VqxError);
  EXPECT_THROW(doc.setValue(0, PatchField::Name, 1), VqxError);
  EXPECT_THROW(doc.setValue(100, PatchField::Gain, 1), VqxError);
  EXPECT_EQ(doc.historySize(), 0u);
  doc.setValue(0, PatchField::BassShift, 1);
  // Setting a switch to 1 stores kOn.
  EXPECT_EQ(doc.patch(0).bolBassShift, kOn) << "any non-zero switch is on (-1)";
}
