/*
 * Exercises EditorContext against a simulated preamp, covering the strip and the library,
 * reference-counted leases on the MIDI ports, change signals, real-time sending, what the context
 * records as the preamp's memory, file loading and crash-recovery copies. The Context fixture
 * plugs simulator ports into the context and names the simulator as both MIDI devices. After each
 * test it checks that the simulated device refused no message. Recovery builds on it and empties
 * the recovery folder around every test. Checks on the wire poll with test::WaitFor and settle the
 * host, so that bytes already sent have reached the device before it is compared.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "context/DevicePacing.h"
#include "context/EditorContext.h"
#include "files/modFileHandling.h"
#include "protocol/RealTimeSender.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "tests/RecoveryTestSupport.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// The context on the simulated preamp, which starts with the editor's own library.
class Context : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both ports talk to the same host, so whatever the context sends is what host.device() later
    // reports as received.
    context.setPorts(std::make_unique<SimulatorInputPort>(host),
                     std::make_unique<SimulatorOutputPort>(host));
    // Leases look their device up by these names: the tests that set "No such device" get an error
    // from leaseOutput and leaseInput.
    context.editSettings()->MidiOutName = kSimulatorName;
    context.editSettings()->MidiInName = kSimulatorName;
  }
  void TearDown() override { EXPECT_TRUE(test::NothingRefused(host.device())); }

  // Whether the preamp comes to hold every value of the library's patches (it keeps no names)
  // once the wire has carried what was sent.
  bool preampHoldsLibrary() {
    // Polls holdsNow until it holds or WaitFor gives up, because sending runs asynchronously and
    // the device may still be behind.
    return test::WaitFor([&] { return holdsNow(); });
  }
  bool holdsNow() {
    // Settling first delivers any bytes still in flight, so one poll sees the device's latest
    // state.
    host.settle();
    for (int n = 0; n < kPatchCount; ++n) {
      PatchRecord held = host.device().patch(n);
      PatchRecord ours = context.library().patch(n);
      // The device stores no names, so ours is copied into the device's record and only the values
      // decide equality.
      held.strName = ours.strName;
      if (!(held == ours)) return false;
    }
    return true;
  }

  bool wireIdle() {
    // A context with no sender counts as idle, so this also holds when real time never created
    // one.
    return test::WaitFor([&] { return !context.sender() || !context.sender()->busy(); });
  }

  // The host is declared before the context and is therefore destroyed after it, so the ports the
  // context owns never outlive the host they were built on.
  SimulatorHost host;
  EditorContext context;
};

}  // namespace

TEST_F(Context, TheStripFollowsItsPatchUntilItHoldsEditsOfItsOwn) {
  WorkingPatch& strip = context.strip();
  LibraryDocument& library = context.library();
  strip.show(12);
  // With no pending edits the strip reads through to the library, so this change shows at once.
  library.setValue(12, PatchField::Gain, 4);
  EXPECT_EQ(strip.patch().bytGain, 4) << "a strip without edits shows the library's value";
  EXPECT_FALSE(strip.pending());

  PatchRecord mine = strip.patch();
  mine.bytVolume = 1;
  // From here the strip holds its own record, and later library changes to patch 12 no longer
  // reach it.
  strip.edit(mine);
  EXPECT_TRUE(strip.pending());
  EXPECT_TRUE(context.unsaved()) << "strip edits count as unsaved work";
  library.setValue(12, PatchField::Gain, 6);
  EXPECT_EQ(strip.patch().bytGain, 4) << "the user's edit is not overwritten";
  EXPECT_EQ(strip.patch().bytVolume, 1);

  library.setPatch(30, strip.patch(), "Store patch 30");
  // Tells the strip its record now lives in patch 30, which moves it there and clears pending, so
  // it follows the library again.
  strip.stored(30);
  EXPECT_EQ(strip.number(), 30);
  EXPECT_FALSE(strip.pending());
  // Because the strip follows patch 30 again, undoing the store changes what the strip shows.
  library.undo();
  EXPECT_EQ(strip.patch(), library.patch(30)) << "undoing the store shows in the strip";
}

TEST_F(Context, TheOutputIsOpenWhileALeaseLives) {
  // The output opens when its first lease is taken and closes when the last lease goes.
  MidiOutputPort& out = *context.midiOutput();
  {
    OutputLease a = context.leaseOutput();
    EXPECT_TRUE(out.isOpen());
    OutputLease b = context.leaseOutput();
    // Releasing early drops a's share at once instead of at the end of the scope.
    a.release();
    EXPECT_TRUE(out.isOpen()) << "another lease still holds it";
    // The moved-from lease no longer counts, so only one share remains.
    OutputLease moved = std::move(b);
    EXPECT_EQ(context.outputLeases(), 1);
  }
  // Leaving the scope destroyed moved, and with it the last share.
  EXPECT_FALSE(out.isOpen());
  EXPECT_EQ(context.outputLeases(), 0);

  context.editSettings()->MidiOutName = "No such device";
  // A failed lease must not leave a share counted, or the port could never close again.
  EXPECT_THROW(context.leaseOutput(), VqxError);
  EXPECT_EQ(context.outputLeases(), 0);
}

// Two windows may wait for a dump at once: they share the one wait, and the input stays open
// until the last of them lets it go.
TEST_F(Context, TheInputListensWhileALeaseWaitsAndTheLastLeaseClosesIt) {
  MidiInputPort& in = *context.midiInput();
  {
    InputLease a = context.leaseInput();
    InputLease b = context.leaseInput();
    // Taking a lease does not open the input; only a listening lease does.
    EXPECT_EQ(in.state(), MidiInputPort::Closed) << "taken, nobody listens yet";
    a.listen();
    b.listen();
    EXPECT_EQ(context.inputListeners(), 2);
    // Releasing one listener keeps the port receiving as long as another listener is waiting.
    a.release();
    EXPECT_EQ(in.state(), MidiInputPort::Receiving) << "the other lease still waits";

    host.device().loadFactory();
    host.requestDump();
    // Polls for up to 5000 and settles the host on every poll, so the dump travels while the test
    // waits.
    ASSERT_TRUE(test::WaitFor([&] { return context.reception().okOffered(); }, 5000,
                              [&] { host.settle(); }));
    // After a whole dump the port stays open but stops receiving, until someone listens again.
    EXPECT_EQ(in.state(), MidiInputPort::Open) << "stopped after the dump";
    // Listening again starts the wait over.
    b.listen();
    EXPECT_FALSE(context.reception().okOffered());
    EXPECT_EQ(in.state(), MidiInputPort::Receiving);
    InputLease moved = std::move(b);
    // Moving a lease hands over its listening, so the listener count stays at one.
    EXPECT_FALSE(b.listening());
    EXPECT_EQ(context.inputListeners(), 1);
  }
  EXPECT_EQ(in.state(), MidiInputPort::Closed) << "the last lease went";
  EXPECT_EQ(context.inputListeners(), 0);

  context.editSettings()->MidiInName = "No such device";
  // try/catch rather than EXPECT_THROW, so that the error's number and text can be checked too.
  try {
    context.leaseInput();
    ADD_FAILURE() << "a lease on a device that is not there";
  } catch (const VqxError& e) {
    EXPECT_EQ(e.number(), err::kInvalidProperty);
    EXPECT_EQ(e.description(), "No MIDI input named \"No such device\"");
  }
}

TEST_F(Context, TheSettingsAndTheProgramAnnounceEachChange) {
  QSignalSpy settings(&context, &EditorContext::settingsChanged);
  QSignalSpy program(&context, &EditorContext::currentProgramChanged);
  context.editSettings()->MidiChannel = 5;
  EXPECT_EQ(context.settings().MidiChannel, 5);
  // Setting the settings that are already in place emits nothing, so the edit made above is the
  // only emitted change.
  context.setSettings(context.settings());
  EXPECT_EQ(settings.count(), 1) << "the same settings again are no change";
  context.setCurrentProgram(42);
  // A second call with the same program is no change and emits no signal.
  context.setCurrentProgram(42);
  ASSERT_EQ(program.count(), 1);
  EXPECT_EQ(program.front().front().toInt(), 42);
  EXPECT_EQ(context.CurrentProgram(), 42);
}

TEST_F(Context, InRealTimeOnlyTheStripsEditsGoOutAndAnyOtherChangeLeavesThePreampBehind) {
  // The preamp holds the library, as after an accepted dump.
  OutputLease lease = context.leaseOutput();
  // Sends the library as one dump through a short-lived lease, then records that dump as accepted,
  // so the context's image and the device agree before real time starts.
  const SysExBytes dump = VQXToSysEx(context.library(), 0);
  context.midiOutput()->send(dump);
  lease.release();
  ASSERT_TRUE(preampHoldsLibrary());
  context.recordDump(dump, true);

  context.setRealTime(true);
  QSignalSpy behind(&context, &EditorContext::preampBehind);
  LibraryDocument& library = context.library();
  context.LiveEdit(25, PatchField::Volume, 3);  // a patch split over two blocks
  // Three edits in a row: the checks that follow need each one's block to arrive.
  context.LiveEdit(89, PatchField::Channel, 2);
  context.LiveEdit(51, PatchField::Middle, 2);
  ASSERT_TRUE(wireIdle());
  EXPECT_TRUE(preampHoldsLibrary());

  // Two undos take back the edits to patches 51 and 89, and each restored value is sent as a live
  // edit would be.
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
         // Switches between 19 and 18, so the store always changes the value whatever the patch
         // held.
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
    // The count before the change lets the wait demand exactly one new preampBehind for it.
    const qsizetype asked = behind.size();
    other.change();
    // preampDiffers is true right after the change, while the signal may arrive later, hence the
    // wait that follows.
    EXPECT_TRUE(context.preampDiffers()) << other.what;
    ASSERT_TRUE(test::WaitFor([&] { return behind.size() == asked + 1; })) << other.what;
  }
  ASSERT_TRUE(wireIdle());
  host.settle();
  EXPECT_EQ(host.device().counters().blocksTaken, blocks);
  EXPECT_EQ(host.device().counters().dumpsTaken, dumps);

  // Renaming sends nothing, because the device keeps no names.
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

  // Outside real time, edits leave preampDiffers false and send nothing; the mode also releases
  // its lease on the output.
  context.setRealTime(false);
  library.setValue(5, PatchField::Gain, 0);
  ASSERT_TRUE(wireIdle());
  EXPECT_EQ(host.device().counters().blocksTaken, blocks) << "outside real time nothing goes";
  EXPECT_FALSE(context.preampDiffers());
  EXPECT_FALSE(context.midiOutput()->isOpen()) << "the mode gives its share of the output back";
}

TEST_F(Context, AQuietTimeFollowsEachRealTimeProgramChangeBeforeTheNextBlock) {
  // Pacing is stored per device name. The quiet time this test measures is at least 0.150 s.
  StorePacing(kSimulatorName, DevicePacing{false, 0, 150});
  context.setRealTime(true);
  context.LiveEdit(5, PatchField::Gain, 3);
  context.LiveEdit(40, PatchField::Gain, 3);
  ASSERT_TRUE(test::WaitFor([&] { return !context.sender()->busy(); }));
  // Restores the default pacing, so the setting does not carry into later tests.
  StorePacing(kSimulatorName, DevicePacing{});
  host.settle();
  // Block, program change, block, program change: the second block waits after the first
  // program change.
  std::vector<double> blockTimes;
  double programTime = -1;
  for (const SimulatedVqx::Received& r : host.device().log()) {
    // Blocks are told apart by their message size and program changes by being two bytes long.
    // Only the first program change's time is kept.
    if (r.bytes.size() == kBlockMessageSize) blockTimes.push_back(r.time);
    if (r.bytes.size() == 2 && programTime < 0) programTime = r.time;
  }
  ASSERT_EQ(blockTimes.size(), 2u);
  ASSERT_GT(programTime, blockTimes[0]);
  // The gap must be at least 150 ms, less half a millisecond of slack for timing.
  EXPECT_GE(blockTimes[1] - programTime, 0.150 - 0.0005);
  context.setRealTime(false);
}

// ---- crash recovery

namespace {

// The crash-recovery tests start and end with an empty recovery folder.
class Recovery : public Context {
 protected:
  void SetUp() override {
    // The base SetUp runs first, and the folder is emptied afterwards; TearDown clears it again
    // before the base checks run.
    Context::SetUp();
    test::ClearRecoveryFolder();
  }
  void TearDown() override {
    test::ClearRecoveryFolder();
    Context::TearDown();
  }
  static PatchLibraryTable patchesWithEffect(int n, uint8_t effect) {
    // Starts from a new EditorContext's default library, so the result differs from the default
    // only in patch n's effect.
    PatchLibraryTable patches = EditorContext().library().PatchLibrary();
    patches[n].bytEffect = effect;
    return patches;
  }
  static MappingTableTable defaultMapping() { return EditorContext().library().MappingTable(); }
};

}  // namespace

TEST_F(Recovery, EachEditorKeepsItsOwnCopyAndNoRunningEditorsCopyIsOfferedAsWaiting) {
  test::TempDir dir;
  ASSERT_TRUE(context.Save(dir.path("gig.vqx")));
  context.library().setValue(9, PatchField::Effect, 11);
  // Writes this editor's copy of its unsaved work into the recovery folder.
  context.keepRecovery();
  // A second editor, started with --new-instance while the first runs.
  EditorContext second;
  second.library().setValue(3, PatchField::Gain, 5);
  second.keepRecovery();

  EXPECT_NE(context.recoveryFile(), second.recoveryFile()) << "one copy per editor";
  EXPECT_TRUE(QFileInfo(context.recoveryFile()).isFile());
  EXPECT_TRUE(QFileInfo(second.recoveryFile()).isFile());
  EXPECT_EQ(QFileInfo(context.recoveryFile()).absolutePath(), EditorContext::RecoveryFolder());
  // A copy whose editor still runs is never offered, not even to another running editor.
  EXPECT_TRUE(second.WaitingRecoveries().empty()) << "the first editor's live work is no crash";
  EXPECT_TRUE(context.WaitingRecoveries().empty());
  {
    EditorContext third;
    EXPECT_TRUE(third.WaitingRecoveries().empty()) << "a start while both run offers nothing";
  }
  // Merely asking which copies are waiting deletes none of them.
  EXPECT_TRUE(QFileInfo(context.recoveryFile()).isFile()) << "a look at the copies keeps them";
  EXPECT_TRUE(QFileInfo(second.recoveryFile()).isFile());

  // The second editor ends cleanly: its own copy goes, and only its own.
  const QString secondCopy = second.recoveryFile();
  // A clean exit removes this editor's copy only.
  second.dropRecovery();
  EXPECT_FALSE(QFileInfo::exists(secondCopy));
  EXPECT_TRUE(QFileInfo(context.recoveryFile()).isFile());

  // A save removes the editor's own copy too, and only its own.
  EditorContext fourth;
  fourth.library().setValue(4, PatchField::Gain, 2);
  fourth.keepRecovery();
  // Saving the library to a file makes its copy unneeded, so the copy is removed; other editors'
  // copies stay.
  ASSERT_TRUE(context.Save(dir.path("gig.vqx")));
  EXPECT_FALSE(QFileInfo::exists(context.recoveryFile())) << "nothing to recover once saved";
  EXPECT_TRUE(QFileInfo(fourth.recoveryFile()).isFile());
}

TEST_F(Recovery, TheCopyOfAnEditorThatIsGoneIsOfferedAndRestoredAsOneStep) {
  const QString file = QStringLiteral("/songs/gig.vqx");
  const QDateTime keptAt = QDateTime::currentDateTime().addSecs(-3600);
  // Leaves a copy with a lock that no running process holds, stamped an hour ago.
  const QString copy = test::LeaveCopyOfKilledEditor(
      QStringLiteral("4242-dead"), patchesWithEffect(9, 11), defaultMapping(), file, keptAt);

  std::vector<RecoveryCopy> waiting = context.WaitingRecoveries();
  ASSERT_EQ(waiting.size(), 1u) << "a stale lock counts as gone";
  EXPECT_EQ(waiting[0].path(), copy);
  EXPECT_EQ(waiting[0].libraryFile(), file);
  // The time is stored with a precision of about a second, so one second of difference is allowed.
  EXPECT_LE(std::abs(waiting[0].keptAt().secsTo(keptAt)), 1);
  {
    EditorContext other;
    // While one editor is still deciding about a copy, no other editor is offered it.
    EXPECT_TRUE(other.WaitingRecoveries().empty())
        << "a copy being asked about is not offered twice";
  }

  // Restoring adopts the copy as this editor's own, keeps the original file name and marks the
  // library modified.
  ASSERT_TRUE(context.RestoreRecovery(waiting[0]));
  EXPECT_EQ(context.library().patch(9).bytEffect, 11);
  EXPECT_EQ(context.library().fileName(), file)
      << "the recovered library still belongs to its file";
  EXPECT_TRUE(context.library().isModified()) << "and is not saved in it";
  EXPECT_EQ(context.recoveryFile(), copy) << "the restored copy is this editor's own from now on";
  EXPECT_TRUE(QFileInfo(copy).isFile());
  {
    EditorContext other;
    EXPECT_TRUE(other.WaitingRecoveries().empty()) << "restored, it belongs to a running editor";
  }
  context.library().undo();
  // The restore is its own undo step, so undoing it brings back the default effect, 0.
  EXPECT_EQ(context.library().patch(9).bytEffect, 0) << "the restore is a step of its own";
}

TEST_F(Recovery, ACopyIsOfferedOnceTheEditorHoldingItsLockIsKilled) {
  const QString copy = test::LeaveCopyOfKilledEditor(
      QStringLiteral("777-alive"), patchesWithEffect(1, 3), defaultMapping(), QString());
  // A separate process holds the copy's lock, the way a live editor does.
  test::LockHoldingProcess editor(test::RecoveryPath(QStringLiteral("777-alive"), ".lock"));
  ASSERT_TRUE(editor.holding());
  EXPECT_TRUE(context.WaitingRecoveries().empty()) << "another process runs with that copy";
  // Once the holder is gone the lock is stale, and the copy is offered.
  editor.kill();  // kill -9
  std::vector<RecoveryCopy> waiting = context.WaitingRecoveries();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].path(), copy);
  EXPECT_TRUE(waiting[0].libraryFile().isEmpty()) << "a library that had no file";
}

TEST_F(Recovery, KeepForLaterLeavesTheCopyForTheNextStartAndDiscardAloneRemovesIt) {
  const QString copy =
      test::LeaveCopyOfKilledEditor(QStringLiteral("1-kept"), patchesWithEffect(2, 4),
                                    defaultMapping(), QStringLiteral("/a.vqx"));
  {
    // The list goes out of scope with no restore or discard: the copy and its lock are released,
    // not removed.
    std::vector<RecoveryCopy> waiting = context.WaitingRecoveries();
    ASSERT_EQ(waiting.size(), 1u);
    // Nothing decided: let go.
  }
  EXPECT_TRUE(QFileInfo(copy).isFile());
  EditorContext next;  // the next start
  std::vector<RecoveryCopy> waiting = next.WaitingRecoveries();
  ASSERT_EQ(waiting.size(), 1u) << "kept for later: offered again";
  // Discarding removes the copy, its .name file and its lock all together.
  EditorContext::DiscardRecovery(waiting[0]);
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_FALSE(QFileInfo::exists(copy + ".name"));
  EXPECT_FALSE(QFileInfo::exists(test::RecoveryPath(QStringLiteral("1-kept"), ".lock")));
  EXPECT_TRUE(EditorContext().WaitingRecoveries().empty());
}

TEST_F(Recovery, SeveralCopiesAreOfferedNewestFirst) {
  const QDateTime now = QDateTime::currentDateTime();
  test::LeaveCopyOfKilledEditor(QStringLiteral("1-old"), patchesWithEffect(1, 1), defaultMapping(),
                                QStringLiteral("/old.vqx"), now.addSecs(-600));
  test::LeaveCopyOfKilledEditor(QStringLiteral("2-new"), patchesWithEffect(1, 2), defaultMapping(),
                                QStringLiteral("/new.vqx"), now.addSecs(-60));
  std::vector<RecoveryCopy> waiting = context.WaitingRecoveries();
  ASSERT_EQ(waiting.size(), 2u) << "two editors killed together leave both their work";
  // Copies are ordered by when they were kept, newest first.
  EXPECT_EQ(waiting[0].libraryFile(), QStringLiteral("/new.vqx"));
  EXPECT_EQ(waiting[1].libraryFile(), QStringLiteral("/old.vqx"));
}

TEST_F(Recovery, ALinkAtTheCopysPlaceIsNeitherFollowedNorOffered) {
  test::TempDir dir;
  const QString victim = dir.path("victim.txt");
  test::WriteFile(victim, "precious");
  QDir().mkpath(EditorContext::RecoveryFolder());
  // A link planted where this editor's copy goes, and one posing as a dead editor's copy.
  ASSERT_TRUE(QFile::link(victim, context.recoveryFile()));
  ASSERT_TRUE(QFile::link(victim, test::RecoveryPath(QStringLiteral("9-link"), ".vqx")));
  QSignalSpy told(&context, &EditorContext::recoveryFailed);

  context.library().setValue(9, PatchField::Effect, 11);
  context.keepRecovery();
  // keepRecovery refuses to write through a link, so the target keeps its content.
  EXPECT_EQ(test::ReadFile(victim), QByteArray("precious")) << "the link's target is not written";
  EXPECT_TRUE(QFileInfo(context.recoveryFile()).isSymLink()) << "the link is left alone";
  // The refusal is reported once through recoveryFailed.
  EXPECT_EQ(told.count(), 1) << "and the user is told that no copy is kept";
  EXPECT_TRUE(context.WaitingRecoveries().empty()) << "a link is no copy";
  context.dropRecovery();
  // dropRecovery also leaves the link in place.
  EXPECT_TRUE(QFileInfo(context.recoveryFile()).isSymLink()) << "nor removed at the exit";
  EXPECT_EQ(test::ReadFile(victim), QByteArray("precious"));
}

TEST_F(Recovery, TheSingleCopyOfAnOlderVersionIsOfferedLikeAnyOtherAndALinkThereIsNot) {
  // The older single copy lives one level above the recovery folder, named recovery.vqx, with the
  // library's file name in a .name file beside it.
  const QString above = QFileInfo(EditorContext::RecoveryFolder()).absolutePath();
  const QString older = above + QStringLiteral("/recovery.vqx");
  QDir().mkpath(above);
  ASSERT_TRUE(WriteLibraryFile(older, patchesWithEffect(5, 7), defaultMapping()));
  test::WriteFile(older + QStringLiteral(".name"), "/songs/old.vqx");

  std::vector<RecoveryCopy> waiting = context.WaitingRecoveries();
  ASSERT_EQ(waiting.size(), 1u) << "the work of a crash before the update is not lost";
  EXPECT_EQ(waiting[0].libraryFile(), QStringLiteral("/songs/old.vqx"));
  // Being found moves it into the folder, after which it is handled like any other copy.
  EXPECT_FALSE(QFileInfo::exists(older)) << "it moved into the folder";
  ASSERT_TRUE(context.RestoreRecovery(waiting[0]));
  EXPECT_EQ(context.library().patch(5).bytEffect, 7);
  context.dropRecovery();

  // A link in the old place is no copy: neither moved nor followed.
  test::TempDir dir;
  const QString victim = dir.path("victim.vqx");
  ASSERT_TRUE(WriteLibraryFile(victim, patchesWithEffect(5, 9), defaultMapping()));
  // A link at the old place is neither moved nor followed, and the victim file stays a regular
  // file.
  ASSERT_TRUE(QFile::link(victim, older));
  EditorContext next;
  EXPECT_TRUE(next.WaitingRecoveries().empty());
  EXPECT_TRUE(QFileInfo(older).isSymLink());
  EXPECT_TRUE(QFileInfo(victim).isFile());
  QFile::remove(older);
}

TEST_F(Recovery, TheFolderIsPrivate) {
  context.library().setValue(9, PatchField::Effect, 11);
  context.keepRecovery();
  ASSERT_TRUE(QFileInfo(context.recoveryFile()).isFile());
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(EditorContext::RecoveryFolder()).constData(), &st), 0);
  // The folder allows its owner alone to read, write and enter it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(QFile::encodeName(context.recoveryFile()).constData(), &st), 0);
  // The copy grants no permissions to group or others.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the copy is the user's alone";
}

TEST_F(Recovery, ACopyThatCannotBeWrittenIsToldOnceAndLogged) {
  // The folder's place is taken by a file: no copy can be kept, whoever runs the test.
  QDir().mkpath(QFileInfo(EditorContext::RecoveryFolder()).absolutePath());
  // A regular file where the folder should be makes every write fail, whatever the user's
  // permissions.
  test::WriteFile(EditorContext::RecoveryFolder(), "in the way");
  test::ClearLog();
  QSignalSpy told(&context, &EditorContext::recoveryFailed);
  // Five failed writes in a row must give a single notice.
  for (int i = 0; i < 5; ++i) {
    context.library().setValue(9, PatchField::Effect, i + 1);
    context.keepRecovery();
  }
  ASSERT_EQ(told.count(), 1) << "one notice, not one at every change";
  EXPECT_TRUE(
      told[0][0].toString().contains(QDir::toNativeSeparators(EditorContext::RecoveryFolder())))
      << told[0][0].toString().toStdString();
  EXPECT_TRUE(test::LogText().contains(QStringLiteral("keepRecovery"))) << "the log has it too";

  // Once the folder can be had again the copy is written, and a failure after that is told
  // again, once.
  QFile::remove(EditorContext::RecoveryFolder());
  context.keepRecovery();
  EXPECT_TRUE(QFileInfo(context.recoveryFile()).isFile());
  EXPECT_EQ(told.count(), 1);
  ASSERT_TRUE(QDir(EditorContext::RecoveryFolder()).removeRecursively());
  test::WriteFile(EditorContext::RecoveryFolder(), "in the way");
  // After a success, a fresh failure is reported again, but once for the two attempts.
  context.keepRecovery();
  context.keepRecovery();
  EXPECT_EQ(told.count(), 2);
  QFile::remove(EditorContext::RecoveryFolder());
}

TEST_F(Recovery, AFolderThatCannotBeWrittenIsToldOnce) {
  const QString folder = EditorContext::RecoveryFolder();
  ASSERT_TRUE(QDir().mkpath(folder));
  // Owner may read and enter the folder but not write to it.
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  test::PermissionBitsCount bitsCount;
  QFile probe(folder + QStringLiteral("/probe"));
  // A process that can write anyway, such as the superuser, makes the test meaningless, so this
  // probe decides whether it is skipped.
  const bool writable = probe.open(QIODevice::WriteOnly);
  QSignalSpy told(&context, &EditorContext::recoveryFailed);
  if (!writable) {
    for (int i = 0; i < 5; ++i) {
      context.library().setValue(9, PatchField::Effect, i + 1);
      context.keepRecovery();
    }
  }
  // Write permission is restored before any skip or assertion, so TearDown can still clear the
  // folder.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (writable) GTEST_SKIP() << "this process writes into any folder";
  ASSERT_EQ(told.count(), 1);
  EXPECT_TRUE(told[0][0].toString().contains(QDir::toNativeSeparators(folder)))
      << told[0][0].toString().toStdString();
  EXPECT_FALSE(QFileInfo::exists(context.recoveryFile()));
}

TEST_F(Recovery, AFileOfAnotherUserAtTheCopysPlaceIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  QDir().mkpath(EditorContext::RecoveryFolder());
  test::WriteFile(context.recoveryFile(), "someone else's");
  // Hands the file to another user; keepRecovery must neither overwrite it nor take it over.
  ASSERT_EQ(chown(QFile::encodeName(context.recoveryFile()).constData(), 65534, 65534), 0);
  QSignalSpy told(&context, &EditorContext::recoveryFailed);
  context.library().setValue(9, PatchField::Effect, 11);
  context.keepRecovery();
  EXPECT_EQ(test::ReadFile(context.recoveryFile()), QByteArray("someone else's"));
  EXPECT_EQ(told.count(), 1);
}

TEST_F(Context, FileCommandsLoadIntoTheLibraryAndShowPatchZero) {
  test::TempDir dir;
  context.library().setName(0, "Saved");
  ASSERT_TRUE(context.Save(dir.path("a.vqx")));
  context.library().setName(0, "Changed");
  context.strip().show(40);
  // A successful load replaces the library, shows patch 0 in the strip and leaves nothing unsaved.
  ASSERT_TRUE(context.Load(dir.path("a.vqx")));
  // The loaded name comes back padded with trailing spaces.
  EXPECT_EQ(context.library().patch(0).strName, "Saved          ");
  EXPECT_EQ(context.strip().number(), 0);
  EXPECT_FALSE(context.unsaved());

  const Outcome missing = context.Load(dir.path("none.vqx"));
  EXPECT_FALSE(missing.ok);
  // A failed load leaves the library bound to its previous file.
  EXPECT_EQ(context.library().fileName(), dir.path("a.vqx")) << "a refused load changes nothing";
}

TEST_F(Context, WhatThePreampHoldsFollowsTheDumpsAndTheRealTimeBlocks) {
  LibraryDocument& library = context.library();
  const auto whole = [&] { return BuildSysEx(library.PatchLibrary(), library.MappingTable(), 0); };
  // At the start nothing is known of the preamp's memory.
  EXPECT_FALSE(context.preampImage());
  // A block alone tells nothing of the rest of the memory.
  context.recordBlock(BuildSysEx(library.PatchLibrary(), library.MappingTable(), 3));
  EXPECT_FALSE(context.preampImage());

  QSignalSpy known(&context, &EditorContext::preampImageChanged);
  const SysExBytes sent = whole();
  // A whole dump makes the image known and emits preampImageChanged once.
  context.recordDump(sent);
  EXPECT_EQ(context.preampImage(), sent);
  EXPECT_EQ(known.size(), 1);

  // A real-time edit counts once its block went out.
  context.setRealTime(true);
  // Switches between 9 and 8, so the edit always changes patch 30's gain.
  context.LiveEdit(30, PatchField::Gain, library.patch(30).bytGain == 9 ? 8 : 9);
  ASSERT_TRUE(wireIdle());
  ASSERT_TRUE(context.preampImage());
  // Only block 3 differs from the dump, so recording the live edit patched that one block.
  EXPECT_EQ(ChangedBlocks(*context.preampImage(), sent), std::vector<int>{3});
  EXPECT_EQ(context.preampImage(), whole());
  context.setRealTime(false);

  // A mapping block never travels alone, so it never refines what is known.
  SysExBytes mappingBlock(kBlockMessageSize, 0);
  // Builds a block message: a five-byte header copied from the dump, the ninth block's payload
  // after it, one bit flipped and the SysEx end byte 0xF7. If it were recorded, the image would
  // differ from whole().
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
