#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include "context/DevicePacing.h"
#include "context/EditorContext.h"
#include "protocol/RealTimeSender.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// The context on the simulated preamp, which starts with the editor's own library.
class Context : public ::testing::Test {
 protected:
  void SetUp() override {
    context.setPorts(std::make_unique<SimulatorInputPort>(host),
                     std::make_unique<SimulatorOutputPort>(host));
    context.settings().MidiOutName = kSimulatorName;
    context.settings().MidiInName = kSimulatorName;
  }
  void TearDown() override { EXPECT_TRUE(test::NothingRefused(host.device())); }

  // Whether the preamp comes to hold every value of the library's patches (it keeps no names)
  // once the wire has carried what was sent.
  bool preampHoldsLibrary() {
    return test::WaitFor([&] { return holdsNow(); });
  }
  bool holdsNow() {
    host.settle();
    for (int n = 0; n < kPatchCount; ++n) {
      PatchRecord held = host.device().patch(n);
      PatchRecord ours = context.library().patch(n);
      held.strName = ours.strName;
      if (!(held == ours)) return false;
    }
    return true;
  }

  bool wireIdle() {
    return test::WaitFor([&] { return !context.sender() || !context.sender()->busy(); });
  }

  SimulatorHost host;
  EditorContext context;
};

}  // namespace

TEST_F(Context, TheStripFollowsItsPatchUntilItHoldsEditsOfItsOwn) {
  WorkingPatch& strip = context.strip();
  LibraryDocument& library = context.library();
  strip.show(12);
  library.setValue(12, PatchField::Gain, 4);
  EXPECT_EQ(strip.patch().bytGain, 4) << "a strip without edits shows the library's value";
  EXPECT_FALSE(strip.pending());

  PatchRecord mine = strip.patch();
  mine.bytVolume = 1;
  strip.edit(mine);
  EXPECT_TRUE(strip.pending());
  EXPECT_TRUE(context.unsaved()) << "strip edits count as unsaved work";
  library.setValue(12, PatchField::Gain, 6);
  EXPECT_EQ(strip.patch().bytGain, 4) << "the user's edit is not overwritten";
  EXPECT_EQ(strip.patch().bytVolume, 1);

  library.setPatch(30, strip.patch(), "Store patch 30");
  strip.stored(30);
  EXPECT_EQ(strip.number(), 30);
  EXPECT_FALSE(strip.pending());
  library.undo();
  EXPECT_EQ(strip.patch(), library.patch(30)) << "undoing the store shows in the strip";
}

TEST_F(Context, TheOutputIsOpenWhileALeaseLives) {
  MidiOutputPort& out = *context.midiOutput();
  {
    OutputLease a = context.leaseOutput();
    EXPECT_TRUE(out.isOpen());
    OutputLease b = context.leaseOutput();
    a.release();
    EXPECT_TRUE(out.isOpen()) << "another lease still holds it";
    OutputLease moved = std::move(b);
    EXPECT_EQ(context.outputLeases(), 1);
  }
  EXPECT_FALSE(out.isOpen());
  EXPECT_EQ(context.outputLeases(), 0);

  context.settings().MidiOutName = "No such device";
  EXPECT_THROW(context.leaseOutput(), VqxError);
  EXPECT_EQ(context.outputLeases(), 0);
}

TEST_F(Context, InRealTimeOnlyTheStripsEditsGoOutAndAnyOtherChangeLeavesThePreampBehind) {
  // The preamp holds the library, as after an accepted dump.
  OutputLease lease = context.leaseOutput();
  const SysExBytes dump = VQXToSysEx(context.library(), 0);
  context.midiOutput()->send(dump);
  lease.release();
  ASSERT_TRUE(preampHoldsLibrary());
  context.recordDump(dump, true);

  context.setRealTime(true);
  QSignalSpy behind(&context, &EditorContext::preampBehind);
  LibraryDocument& library = context.library();
  context.LiveEdit(25, PatchField::Volume, 3);  // a patch split over two blocks
  context.LiveEdit(89, PatchField::Channel, 2);
  context.LiveEdit(51, PatchField::Middle, 2);
  ASSERT_TRUE(wireIdle());
  EXPECT_TRUE(preampHoldsLibrary());

  library.undo();
  library.undo();
  ASSERT_TRUE(wireIdle());
  EXPECT_TRUE(preampHoldsLibrary()) << "undo of a strip edit sends the restored value";
  library.redo();
  ASSERT_TRUE(wireIdle());
  EXPECT_TRUE(preampHoldsLibrary()) << "and so does redo";
  EXPECT_FALSE(context.preampDiffers());

  // Everything else stays off the wire, and says so once per change.
  const std::size_t blocks = host.device().counters().blocksTaken;
  const std::size_t dumps = host.device().counters().dumpsTaken;
  const struct {
    const char* what;
    std::function<void()> change;
  } others[] = {
      {"a store",
       [&] {
         PatchRecord p = library.patch(60);
         p.bytGain = p.bytGain == 19 ? 18 : 19;
         library.setPatch(60, p, "Store patch 60");
       }},
      {"a sort",
       [&] {
         PatchLibraryTable sorted = library.PatchLibrary();
         std::swap(sorted[3], sorted[77]);
         library.replace(sorted, library.MappingTable(), "Sort");
       }},
      {"a mapping edit",
       [&] {
         library.setMappingEntry(9, MappingEntry{1, 2}, "Mapping");
       }},
      {"undo of a sort", [&] { library.undo(); }},
  };
  for (const auto& other : others) {
    const qsizetype asked = behind.size();
    other.change();
    EXPECT_TRUE(context.preampDiffers()) << other.what;
    ASSERT_TRUE(test::WaitFor([&] { return behind.size() == asked + 1; })) << other.what;
  }
  ASSERT_TRUE(wireIdle());
  host.settle();
  EXPECT_EQ(host.device().counters().blocksTaken, blocks);
  EXPECT_EQ(host.device().counters().dumpsTaken, dumps);

  library.setName(4, "No wire");
  ASSERT_TRUE(wireIdle());
  EXPECT_EQ(host.device().counters().blocksTaken, blocks) << "the preamp keeps no names";

  // Yes to the question: one whole dump, and the preamp holds the library again.
  context.SendWholeLibrary();
  ASSERT_TRUE(wireIdle());
  EXPECT_TRUE(preampHoldsLibrary());
  EXPECT_EQ(host.device().counters().dumpsTaken, dumps + 1);
  EXPECT_EQ(host.device().counters().blocksTaken, blocks);
  EXPECT_FALSE(context.preampDiffers());
  EXPECT_EQ(context.preampImage(), VQXToSysEx(library, 0));

  context.setRealTime(false);
  library.setValue(5, PatchField::Gain, 0);
  ASSERT_TRUE(wireIdle());
  EXPECT_EQ(host.device().counters().blocksTaken, blocks) << "outside real time nothing goes";
  EXPECT_FALSE(context.preampDiffers());
  EXPECT_FALSE(context.midiOutput()->isOpen()) << "the mode gives its share of the output back";
}

TEST_F(Context, AQuietTimeFollowsEachRealTimeProgramChangeBeforeTheNextBlock) {
  StorePacing(kSimulatorName, DevicePacing{false, 0, 150});
  context.setRealTime(true);
  context.LiveEdit(5, PatchField::Gain, 3);
  context.LiveEdit(40, PatchField::Gain, 3);
  ASSERT_TRUE(test::WaitFor([&] { return !context.sender()->busy(); }));
  StorePacing(kSimulatorName, DevicePacing{});
  host.settle();
  // Block, program change, block, program change: the second block waits after the first
  // program change.
  std::vector<double> blockTimes;
  double programTime = -1;
  for (const SimulatedVqx::Received& r : host.device().log()) {
    if (r.bytes.size() == kBlockMessageSize) blockTimes.push_back(r.time);
    if (r.bytes.size() == 2 && programTime < 0) programTime = r.time;
  }
  ASSERT_EQ(blockTimes.size(), 2u);
  ASSERT_GT(programTime, blockTimes[0]);
  EXPECT_GE(blockTimes[1] - programTime, 0.150 - 0.0005);
  context.setRealTime(false);
}

TEST_F(Context, AModifiedLibraryIsKeptForRecoveryAndASaveRemovesTheCopy) {
  test::TempDir dir;
  const QString file = dir.path("gig.vqx");
  ASSERT_TRUE(context.Save(file));
  context.library().setValue(9, PatchField::Effect, 11);
  context.keepRecovery();
  ASSERT_TRUE(EditorContext::RecoveryWaiting());

  EditorContext next;  // the next start
  ASSERT_TRUE(next.RestoreRecovery());
  EXPECT_EQ(next.library().patch(9).bytEffect, 11);
  EXPECT_EQ(next.library().fileName(), file) << "the recovered library still belongs to its file";
  EXPECT_TRUE(next.library().isModified()) << "and is not saved in it";
  next.library().undo();
  EXPECT_EQ(next.library().patch(9).bytEffect, 0) << "the restore is a step of its own";

  ASSERT_TRUE(context.Save(file));
  EXPECT_FALSE(EditorContext::RecoveryWaiting()) << "nothing to recover once saved";
}

TEST_F(Context, FileCommandsLoadIntoTheLibraryAndShowPatchZero) {
  test::TempDir dir;
  context.library().setName(0, "Saved");
  ASSERT_TRUE(context.Save(dir.path("a.vqx")));
  context.library().setName(0, "Changed");
  context.strip().show(40);
  ASSERT_TRUE(context.Load(dir.path("a.vqx")));
  EXPECT_EQ(context.library().patch(0).strName, "Saved          ");
  EXPECT_EQ(context.strip().number(), 0);
  EXPECT_FALSE(context.unsaved());

  const Outcome missing = context.Load(dir.path("none.vqx"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(context.library().fileName(), dir.path("a.vqx")) << "a refused load changes nothing";
}

TEST_F(Context, WhatThePreampHoldsFollowsTheDumpsAndTheRealTimeBlocks) {
  LibraryDocument& library = context.library();
  const auto whole = [&] { return BuildSysEx(library.PatchLibrary(), library.MappingTable(), 0); };
  EXPECT_FALSE(context.preampImage());
  // A block alone tells nothing of the rest of the memory.
  context.recordBlock(BuildSysEx(library.PatchLibrary(), library.MappingTable(), 3));
  EXPECT_FALSE(context.preampImage());

  QSignalSpy known(&context, &EditorContext::preampImageChanged);
  const SysExBytes sent = whole();
  context.recordDump(sent);
  EXPECT_EQ(context.preampImage(), sent);
  EXPECT_EQ(known.size(), 1);

  // A real-time edit counts once its block went out.
  context.setRealTime(true);
  context.LiveEdit(30, PatchField::Gain, library.patch(30).bytGain == 9 ? 8 : 9);
  ASSERT_TRUE(wireIdle());
  ASSERT_TRUE(context.preampImage());
  EXPECT_EQ(ChangedBlocks(*context.preampImage(), sent), std::vector<int>{3});
  EXPECT_EQ(context.preampImage(), whole());
  context.setRealTime(false);

  // A mapping block never travels alone, so it never refines what is known.
  SysExBytes mappingBlock(kBlockMessageSize, 0);
  std::copy_n(sent.begin(), 5, mappingBlock.begin());
  std::copy_n(sent.begin() + 5 + 8 * static_cast<std::ptrdiff_t>(kBlockSize), kBlockSize,
              mappingBlock.begin() + 5);
  mappingBlock[9] ^= 1;
  mappingBlock.back() = 0xF7;
  context.recordBlock(mappingBlock);
  EXPECT_EQ(context.preampImage(), whole());

  // A dump cut short leaves nothing known.
  context.forgetPreampImage();
  EXPECT_FALSE(context.preampImage());
  EXPECT_EQ(known.size(), 2);
}
