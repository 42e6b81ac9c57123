// The MIDI monitor: what it makes of each message, the tap on the editor's ports, its bounded
// history, and the window against the simulated preamp.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "context/EditorContext.h"
#include "core/modMain.h"
#include "protocol/MidiDescription.h"
#include "protocol/MidiMonitor.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/mdiMain.h"
#include "ui/widgets/ActivityLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/frmMIDIMonitor.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// Copies the bytes of a built message into a QByteArray, the form the monitor and DescribeMidi
// take.
QByteArray bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Lets the test messages below be written as hex text.
QByteArray hex(const char* text) {
  return QByteArray::fromHex(text);
}

// A whole dump and the single-block messages of the factory library.
struct Library {
  // Holds the factory library; message(0) is the whole dump and message(1) to message(10) are the
  // single blocks, as the description cases below show.
  Library() { SetDefaults(patches, mapping); }
  QByteArray message(int n) const { return bytes(BuildSysEx(patches, mapping, n)); }
  PatchLibraryTable patches;
  MappingTableTable mapping;
};

// The message with one data byte of dump block `block` (1 to 10) changed, its checksum not.
QByteArray spoiled(QByteArray message, int block) {
  // In a whole dump the changed byte sits two bytes into the block, past a five-byte start: block
  // 3 gives 5 + 2 * kBlockSize + 2; a single-block message is changed at offset 7.
  const qsizetype at = message.size() == static_cast<qsizetype>(kDumpSize)
                           ? 5 + static_cast<qsizetype>(kBlockSize) * (block - 1) + 2
                           : 7;
  // Adding one modulo 128 keeps the byte below 0x80, so the message stays well formed and only its
  // checksum disagrees.
  message[at] = static_cast<char>((static_cast<uint8_t>(message[at]) + 1) & 0x7F);
  return message;
}

// Turns a test message back into the MidiMessage that tapOut takes.
MidiMessage vec(const QByteArray& b) {
  return MidiMessage(b.begin(), b.end());
}

}  // namespace

// Each case pairs a message with the expected description and whether it is flagged as a problem;
// foreign and universal system exclusive, and an F7 alone, are described without being problems.
TEST(MidiDescription, SaysWhatEachMessageIs) {
  const Library lib;
  // The first 500 bytes of a dump, closed with F7, make a complete message whose length is neither
  // a dump's nor a block's.
  QByteArray oddSize = lib.message(0).left(500);
  oddSize[499] = static_cast<char>(0xF7);
  QByteArray misnumbered = lib.message(3);
  // Byte 6 is where the description reads the block number, so 11 names a block that does not
  // exist.
  misnumbered[6] = 11;
  const struct {
    QByteArray message;
    const char* text;
    bool problem;
  } cases[] = {
      {lib.message(0), "VQX-1 dump, 10 blocks, checksums right", false},
      {spoiled(lib.message(0), 3), "VQX-1 dump, 10 blocks: checksum wrong in block 3", true},
      {spoiled(spoiled(lib.message(0), 2), 10),
       "VQX-1 dump, 10 blocks: checksum wrong in blocks 2, 10", true},
      // The patches run through the blocks in ten-byte slots: the edges are shared.
      {lib.message(1), "VQX-1 block 1: patches 0-12, checksum right", false},
      {spoiled(lib.message(3), 3), "VQX-1 block 3: patches 25-38, checksum wrong", true},
      {lib.message(8), "VQX-1 block 8: patches 89-99, checksum right", false},
      {lib.message(9), "VQX-1 mapping block 9: To values of entries 0-127, checksum right", false},
      {spoiled(lib.message(10), 10),
       "VQX-1 mapping block 10: Out values of entries 0-127, checksum wrong", true},
      {misnumbered, "VQX-1 block 11: no such block", true},
      {oddSize, "VQX-1 system exclusive of 500 bytes: neither a dump (1316) nor a block (137)",
       true},
      {lib.message(0).left(700), "VQX-1 system exclusive cut short: 700 bytes, no F7 at the end",
       true},
      {hex("f0411042"), "System exclusive cut short: 4 bytes, no F7 at the end", true},
      {hex("f041104212400000007f0041f7"), "Foreign system exclusive, manufacturer 41, 13 bytes",
       false},
      {hex("f0002109010203f7"), "Foreign system exclusive, manufacturer 00 21 09, 8 bytes", false},
      {hex("f07e7f0601f7"),
       "Universal system exclusive (non-real-time), device 7F: identity request", false},
      {hex("c005"), "Program change ch 1: 5", false},
      {hex("cf7f"), "Program change ch 16: 127", false},
      {hex("c0"), "Program change ch 1 cut short: 1 of 2 bytes", true},
      {hex("b00764"), "Control change ch 1: 7 (Volume) = 100", false},
      {hex("b57b00"), "Control change ch 6: All notes off (123), 0", false},
      {hex("903c64"), "Note on ch 1: note 60, velocity 100", false},
      {hex("913c00"), "Note on ch 2: note 60, velocity 0 (off)", false},
      {hex("803c40"), "Note off ch 1: note 60, velocity 64", false},
      {hex("e00040"), "Pitch bend ch 1: 0", false},
      {hex("e07f7f"), "Pitch bend ch 1: +8191", false},
      {hex("c00506"), "Program change ch 1: 5, then 1 more byte", true},
      {hex("f8"), "Clock", false},
      {hex("fe"), "Active sensing", false},
      {hex("f7"), "End of exclusive without a start", false},
      {hex("05"), "1 data byte without a status byte", true},
  };
  // The hex form of each message is printed on failure to tell the cases apart.
  for (const auto& c : cases) {
    const MidiDescription d = DescribeMidi(c.message);
    EXPECT_EQ(d.text, QString::fromUtf8(c.text)) << c.message.toHex(' ').toStdString();
    EXPECT_EQ(d.problem, c.problem) << c.text;
  }
  // HexPrefix shows at most the given number of bytes and adds the ellipsis only when more follow,
  // so a two-byte message is shown whole.
  EXPECT_EQ(HexPrefix(hex("f000201601"), 4), QStringLiteral("F0 00 20 16 …"));
  EXPECT_EQ(HexPrefix(hex("c005"), 4), QStringLiteral("C0 05"));
}

// ---- the history

namespace {

// Fixture for the history alone: recording is on and the clock always answers 1000, so entries do
// not depend on real time.
class History : public ::testing::Test {
 protected:
  void SetUp() override {
    monitor.setRecording(true);
    monitor.setClock([] { return int64_t{1000}; });
  }
  QStringList texts() const {
    QStringList list;
    for (const MonitorEntry& e : monitor.entries()) list << e.text;
    return list;
  }
  MidiMonitor monitor;
};

}  // namespace

// Entries are numbered from 1, so after kMaxEntries + 5 messages the first five are gone: the
// oldest kept is number 6, which carries i = 5, and the next number is kMaxEntries + 6.
TEST_F(History, KeepsTheNewestWithinItsBoundsAndEveryMessageWhole) {
  for (std::size_t i = 0; i < MidiMonitor::kMaxEntries + 5; ++i) {
    monitor.tapOut(ProgramChange(1, static_cast<int>(i % 128)));
  }
  ASSERT_EQ(monitor.entries().size(), MidiMonitor::kMaxEntries);
  EXPECT_EQ(monitor.firstNumber(), 6u);
  EXPECT_EQ(monitor.nextNumber(), MidiMonitor::kMaxEntries + 6);
  EXPECT_EQ(monitor.entries().front().text, QStringLiteral("Program change ch 1: 5"));
  EXPECT_EQ(monitor.find(5), nullptr);
  ASSERT_NE(monitor.find(6), nullptr);
  // Each program change counts two bytes towards the byte bound.
  EXPECT_EQ(monitor.bytes(), 2 * MidiMonitor::kMaxEntries);

  // Large messages count in bytes: the oldest go until the rest fits, and none is cut.
  monitor.clear();
  // Two of these fit under kMaxBytes and three do not, so of the four sent only the last two are
  // kept.
  const std::size_t big = MidiMonitor::kMaxBytes / 3 + 1;
  MidiMessage sysex(big, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  for (int i = 0; i < 4; ++i) monitor.tapOut(sysex);
  EXPECT_EQ(monitor.entries().size(), 2u);
  EXPECT_EQ(monitor.bytes(), 2 * big);
  for (const MonitorEntry& e : monitor.entries()) EXPECT_EQ(e.bytes.size(), qsizetype(big));
  // One message over the bound alone is still kept: it is the newest.
  MidiMessage huge(MidiMonitor::kMaxBytes + 10, 0x22);
  huge.front() = 0xF0;
  huge.back() = 0xF7;
  monitor.tapOut(huge);
  ASSERT_EQ(monitor.entries().size(), 1u);
  EXPECT_EQ(monitor.entries().front().bytes.size(), qsizetype(huge.size()));
}

// Clock and active sensing are counted in clockHidden instead of listed, while other real-time
// messages such as the one shown as "Start" are listed.
TEST_F(History, HidesClockAndSensingUnlessAskedAndDropsWhatComesWhilePaused) {
  QSignalSpy in(&monitor, &MidiMonitor::inActivity);
  monitor.tapIn({hex("f8"), hex("fe"), hex("fa"), hex("c001")});
  EXPECT_EQ(texts(), QStringList({"Start", "Program change ch 1: 1"}));
  EXPECT_EQ(monitor.clockHidden(), 2u);
  monitor.setShowClock(true);
  monitor.tapIn({hex("f8")});
  EXPECT_EQ(texts().last(), QStringLiteral("Clock"));

  monitor.setPaused(true);
  monitor.tapIn({hex("c002"), hex("c003")});
  monitor.tapOut(ProgramChange(1, 4));
  EXPECT_EQ(monitor.entries().size(), 3u);
  // Two incoming and one outgoing message came while paused, so three are counted as dropped.
  EXPECT_EQ(monitor.droppedWhilePaused(), 3u);
  // The lamps keep going: the MIDI still moves.
  EXPECT_EQ(in.count(), 3);
  monitor.setPaused(false);
  monitor.tapIn({hex("c005")});
  EXPECT_EQ(texts().last(), QStringLiteral("Program change ch 1: 5"));
  // The next pause counts afresh.
  monitor.setPaused(true);
  EXPECT_EQ(monitor.droppedWhilePaused(), 0u);
}

// sysExOf takes entry numbers in any order and with repeats, and joins the whole system exclusive
// messages among them in arrival order.
TEST_F(History, SavesOnlyWholeSystemExclusiveMessagesInTheOrderTheyCame) {
  const Library lib;
  monitor.tapIn({lib.message(0)});            // 1
  monitor.tapOut(ProgramChange(1, 3));        // 2
  monitor.tapOut(vec(lib.message(4)));        // 3
  monitor.tapIn({hex("f0002016")});           // 4, cut short
  monitor.tapOut(vec(lib.message(5)), "no");  // 5, never went out
  EXPECT_EQ(monitor.sysExOf({5, 4, 3, 2, 1, 3}), lib.message(0) + lib.message(4));
  // A program change, a system exclusive cut short and a message that failed to go out are all
  // left out, so these three give nothing.
  EXPECT_TRUE(monitor.sysExOf({2, 4, 5}).isEmpty());
  EXPECT_TRUE(monitor.entries().back().failed);
  // A reason passed to tapOut marks the entry as failed and is added to its text in brackets.
  EXPECT_EQ(monitor.entries().back().text,
            QStringLiteral("VQX-1 block 5: patches 51-63, checksum right (not sent: no)"));
}

// ---- the tap on the editor's ports

namespace {

// Fixture with an EditorContext whose ports talk to a simulated preamp, and whose settings name
// the simulator for both input and output.
class Tap : public ::testing::Test {
 protected:
  void SetUp() override {
    context.setPorts(std::make_unique<SimulatorInputPort>(host),
                     std::make_unique<SimulatorOutputPort>(host));
    context.editSettings()->MidiOutName = kSimulatorName;
    context.editSettings()->MidiInName = kSimulatorName;
  }
  QStringList listed() {
    QStringList list;
    for (const MonitorEntry& e : context.monitor().entries()) {
      list << QStringLiteral("%1 %2").arg(e.direction == MidiDirection::In ? "In" : "Out", e.text);
    }
    return list;
  }
  SimulatorHost host;
  EditorContext context;
};

}  // namespace

// Holding the output lease lets the test send; until recording is on, nothing is listening, so
// messages pass without being listed.
TEST_F(Tap, SeesBothWaysOnlyWhileSomeoneListens) {
  MidiMonitor& monitor = context.monitor();
  const OutputLease lease = context.leaseOutput();
  context.midiOutput()->send(ProgramChange(1, 1));
  emit context.midiInput()->messages({hex("c002")});
  EXPECT_FALSE(monitor.live());
  EXPECT_TRUE(monitor.entries().empty());

  monitor.setRecording(true);
  context.midiOutput()->send(ProgramChange(2, 3));
  emit context.midiInput()->messages({hex("c104")});
  EXPECT_EQ(listed(), QStringList({"Out Program change ch 2: 3", "In Program change ch 2: 4"}));
  // Listing a message does not keep it from the port: the simulated device log must end with the
  // program change that was sent.
  EXPECT_TRUE(test::WaitFor([&] {
    host.settle();
    const auto& log = host.device().log();
    return !log.empty() && log.back().bytes == ProgramChange(2, 3);
  })) << "it still reached the preamp";

  // A message the port refuses is listed as refused, and the sender still hears of it.
  context.midiOutput()->close();
  // The send on a closed port still throws to the sender after the monitor has listed the message
  // as refused.
  EXPECT_THROW(context.midiOutput()->send(ProgramChange(1, 9)), std::exception);
  EXPECT_TRUE(monitor.entries().back().failed);
  EXPECT_TRUE(monitor.entries().back().text.startsWith("Program change ch 1: 9 (not sent: "));
  monitor.setRecording(false);
  EXPECT_FALSE(monitor.live());
}

TEST_F(Tap, ListsADumpBeforeTheMessageItsReceptionPassesOn) {
  context.monitor().setRecording(true);
  context.midiInput()->open(0);
  context.midiInput()->start();
  context.reception().restart();
  const Library lib;
  // The preamp's dump with a program change behind it: the reception passes the change on.
  emit context.midiInput()->messages({lib.message(0), hex("c007")});
  // The dump and the program change behind it are listed as they came in, and the change the
  // reception passes on is listed after them as outgoing.
  EXPECT_EQ(listed(), QStringList({"In VQX-1 dump, 10 blocks, checksums right",
                                   "In Program change ch 1: 7", "Out Program change ch 1: 7"}));
}

// Connecting the activity signals is enough to make the monitor live, yet with recording off it
// keeps no entries.
TEST_F(Tap, LampsAloneMakeItListenWithoutKeepingAnything) {
  MidiMonitor& monitor = context.monitor();
  const OutputLease lease = context.leaseOutput();
  auto lamp = std::make_unique<ActivityLamp>();
  QObject::connect(&monitor, &MidiMonitor::inActivity, lamp.get(), &ActivityLamp::pulseIn);
  QObject::connect(&monitor, &MidiMonitor::outActivity, lamp.get(), &ActivityLamp::pulseOut);
  EXPECT_TRUE(monitor.live());
  context.midiOutput()->send(ProgramChange(1, 1));
  // Only the lamp of the direction that carried a message lights.
  EXPECT_TRUE(lamp->outLit());
  EXPECT_FALSE(lamp->inLit());
  emit context.midiInput()->messages({hex("c002")});
  EXPECT_TRUE(lamp->inLit());
  EXPECT_TRUE(monitor.entries().empty());
  // Each goes dark by itself once nothing more comes.
  EXPECT_TRUE(test::WaitFor([&] { return !lamp->inLit() && !lamp->outLit(); }, 2000));
  // Gone with its lamps, the tap is back to one check a message from the next message on.
  lamp.reset();
  context.midiOutput()->send(ProgramChange(1, 2));
  EXPECT_FALSE(monitor.live());
}

TEST(ActivityLamp, NamesItsLedsForScreenReaders) {
  ActivityLamp lamp;
  EXPECT_EQ(lamp.accessibleName(), QStringLiteral("MIDI activity"));
  const auto* in = lamp.findChild<QWidget*>(QStringLiteral("lampIn"));
  const auto* out = lamp.findChild<QWidget*>(QStringLiteral("lampOut"));
  ASSERT_TRUE(in && out);
  EXPECT_EQ(in->accessibleName(), QStringLiteral("MIDI In"));
  EXPECT_EQ(out->accessibleName(), QStringLiteral("MIDI Out"));
  EXPECT_FALSE(in->geometry().intersects(out->geometry()));
  EXPECT_TRUE(lamp.rect().contains(out->geometry()));
}

// ---- the window

namespace {

// Fixture with the full main window on simulated ports, the simulated preamp loaded with its
// factory library, and the monitor window open.
class MonitorWindow : public ::testing::Test, protected test::ScriptedUser {
 protected:
  void SetUp() override {
    main = std::make_unique<mdiMain>();
    main->context().editSettings()->MidiInName = QString::fromLatin1(kSimulatorName);
    main->context().editSettings()->MidiOutName = QString::fromLatin1(kSimulatorName);
    main->setPorts(std::make_unique<SimulatorInputPort>(host),
                   std::make_unique<SimulatorOutputPort>(host));
    main->show();
    host.device().loadFactory();
    window = frmMIDIMonitor::Open(main->context(), main.get());
  }
  // Posted deferred deletes are sent so a window closed here is destroyed before the next test
  // starts.
  void TearDown() override {
    if (frmMIDIMonitor* w = frmMIDIMonitor::Current()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  MidiMonitor& monitor() { return main->context().monitor(); }
  QAbstractItemModel* model() { return window->tblMessages->model(); }
  int rows() { return model()->rowCount(); }
  QString cell(int row, int column) { return model()->index(row, column).data().toString(); }
  // Column 5 holds the description; the tests read the direction from column 1, the byte count
  // from 2, the time from 3 and the hex start from 4.
  QString lastMessage() { return cell(rows() - 1, 5); }
  // The list after the window's own short wait for more.
  bool listed(int count) {
    // Polls for up to five seconds, letting the simulator settle between checks, because the
    // window lists new messages after a short wait of its own.
    return test::WaitFor([&] { return rows() == count; }, 5000, [&] { host.settle(); });
  }
  // The row is scrolled into view first so that its visual rect, and thus the click, lands inside
  // the viewport.
  void clickRow(int row) {
    QTableView* t = window->tblMessages;
    t->scrollTo(model()->index(row, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualRect(model()->index(row, 5)).center());
  }
  // The preamp's dump arriving: the monitor hears the input by itself.
  void receiveDump() { host.requestDump(); }

  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmMIDIMonitor* window = nullptr;
};

}  // namespace

TEST_F(MonitorWindow, ShowsTheDumpFromThePreampAndSavesItAsSysEx) {
  EXPECT_EQ(window->lblListening->text(), QStringLiteral("MIDI In is listening."));
  // The dump requested from the simulated preamp arrives on the input, and the open monitor window
  // lists it without any receive window waiting.
  receiveDump();
  ASSERT_TRUE(listed(1));
  EXPECT_EQ(cell(0, 1), QStringLiteral("In"));
  EXPECT_EQ(cell(0, 2), QStringLiteral("1316"));
  EXPECT_EQ(cell(0, 3), QStringLiteral("421 ms"));
  EXPECT_TRUE(cell(0, 4).startsWith("F0 00 20 16 01 01 01 ")) << cell(0, 4).toStdString();
  EXPECT_TRUE(cell(0, 4).endsWith(QStringLiteral(" …"))) << cell(0, 4).toStdString();
  EXPECT_EQ(lastMessage(), QStringLiteral("VQX-1 dump, 10 blocks, checksums right"));
  EXPECT_EQ(window->liqStatus->text(), QStringLiteral("1 message"));
  const QByteArray dump = bytes(host.device().dump());

  // A block sent from the editor, then the dump saved alone.
  {
    const OutputLease lease = main->context().leaseOutput();
    main->midiOutput()->send(VQXToSysEx(main->context().library(), 2));
  }
  ASSERT_TRUE(listed(2));
  EXPECT_EQ(cell(1, 1), QStringLiteral("Out"));
  EXPECT_TRUE(lastMessage().startsWith("VQX-1 block 2: patches 12-25"));
  test::TempDir dir;
  // The queued answer is the path the save dialog will return; the saved file gets the .syx
  // ending.
  answers.push_back(dir.path("dump"));
  clickRow(0);
  QTest::mouseClick(window->btnSave, Qt::LeftButton);
  // Only the selected first row is saved, so the file holds the dump from the device and not the
  // block sent after it.
  EXPECT_EQ(test::ReadFile(dir.path("dump.syx")), dump);
  EXPECT_TRUE(messages.empty());

  // A program change alone holds nothing to save, and says so.
  {
    const OutputLease lease = main->context().leaseOutput();
    main->midiOutput()->send(ProgramChange(1, 5));
  }
  ASSERT_TRUE(
      test::WaitFor([&] { return lastMessage() == QStringLiteral("Program change ch 1: 5"); }, 5000,
                    [&] { host.settle(); }));
  clickRow(rows() - 1);
  QTest::mouseClick(window->btnSave, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  // The save with nothing to save shows one message and opens no second file dialog.
  EXPECT_EQ(requests.size(), 1) << "no file dialog for nothing to save";
}

// The input is the monitor's while nobody waits for a dump: what comes is only listed, and a
// window that waits takes the input over and gives it back when it closes.
TEST_F(MonitorWindow, HearsTheInputAloneAndSharesItWithAWaitForADump) {
  // With the monitor window open the input is receiving; a dump that arrives while no lease is
  // held is listed but the reception does not offer OK.
  MidiInputPort* in = main->midiInput();
  EXPECT_EQ(in->state(), MidiInputPort::Receiving);
  receiveDump();
  ASSERT_TRUE(listed(1));
  EXPECT_FALSE(main->context().reception().okOffered()) << "nobody waited for that dump";

  // A receive window's wait.
  InputLease wait = main->context().leaseInput();
  // Once an input lease listens, the reception offers OK for the next dump, and releasing the
  // lease hands the input back to the monitor still receiving.
  wait.listen();
  receiveDump();
  ASSERT_TRUE(listed(2));
  EXPECT_TRUE(main->context().reception().okOffered());
  wait.release();
  EXPECT_EQ(in->state(), MidiInputPort::Receiving);

  // Closed, the monitor lets the input go.
  window->close();
  EXPECT_EQ(in->state(), MidiInputPort::Closed);
}

TEST_F(MonitorWindow, PauseStopsTheListAndCountsWhatItMissed) {
  emit main->midiInput()->messages({hex("c001")});
  ASSERT_TRUE(listed(1));
  QTest::mouseClick(window->btnPause, Qt::LeftButton);
  EXPECT_EQ(window->liqStatus->text(), QStringLiteral("Paused"));
  emit main->midiInput()->messages({hex("c002"), hex("c003")});
  // The dropped count in the status appears after the window's wait, hence the poll.
  EXPECT_TRUE(test::WaitFor(
      [&] { return window->liqStatus->text() == QStringLiteral("Paused: 2 messages dropped"); }));
  EXPECT_EQ(rows(), 1);
  QTest::mouseClick(window->btnPause, Qt::LeftButton);
  emit main->midiInput()->messages({hex("c004")});
  ASSERT_TRUE(listed(2));
  EXPECT_EQ(lastMessage(), QStringLiteral("Program change ch 1: 4"));

  // Clock shows once asked for.
  emit main->midiInput()->messages({hex("f8")});
  // The click lands six pixels in, on the box itself, at half the height; the first clock, sent
  // before the box was checked, is not listed.
  QTest::mouseClick(window->chkClock, Qt::LeftButton, {},
                    QPoint(6, window->chkClock->height() / 2));
  EXPECT_TRUE(window->chkClock->isChecked());
  emit main->midiInput()->messages({hex("f8")});
  ASSERT_TRUE(listed(3));
  EXPECT_EQ(lastMessage(), QStringLiteral("Clock"));

  QTest::mouseClick(window->btnClear, Qt::LeftButton);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(window->liqStatus->text(), QStringLiteral("0 messages"));
}

// After a batch the list follows the newest row, unless the user has moved away from the bottom.
TEST_F(MonitorWindow, KeepsToTheNewestUnlessTheUserScrolledUp) {
  QList<QByteArray> batch;
  for (int i = 0; i < 200; ++i) batch << hex("c001");
  emit main->midiInput()->messages(batch);
  ASSERT_TRUE(listed(200));
  QScrollBar* bar = window->tblMessages->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_GT(bar->maximum(), 0);

  window->tblMessages->setFocus();
  QTest::keyClick(window->tblMessages, Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(bar->value(), 0);
  emit main->midiInput()->messages({hex("c002")});
  ASSERT_TRUE(listed(201));
  // With the view at the top, a new message leaves the scroll position where it was.
  EXPECT_EQ(bar->value(), 0) << "the user reads at the top";

  QTest::keyClick(window->tblMessages, Qt::Key_End, Qt::ControlModifier);
  emit main->midiInput()->messages(batch);
  ASSERT_TRUE(listed(401));
  // Back at the end, the view follows again once the window refreshes.
  window->refresh();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_GT(bar->maximum(), 200);
}

// With the list full, two more messages push the two oldest out, so the first kept number is 3 and
// the dump is listed last, whole.
TEST_F(MonitorWindow, AFullListTakesADumpAtTheEnd) {
  QList<QByteArray> batch;
  for (std::size_t i = 0; i < MidiMonitor::kMaxEntries; ++i) batch << hex("c001");
  emit main->midiInput()->messages(batch);
  ASSERT_TRUE(listed(static_cast<int>(MidiMonitor::kMaxEntries)));
  const Library lib;
  emit main->midiInput()->messages({hex("c002")});
  emit main->midiInput()->messages({lib.message(0)});
  window->refresh();
  ASSERT_EQ(rows(), static_cast<int>(MidiMonitor::kMaxEntries));
  EXPECT_EQ(cell(rows() - 2, 5), QStringLiteral("Program change ch 1: 2"));
  EXPECT_EQ(lastMessage(), QStringLiteral("VQX-1 dump, 10 blocks, checksums right"));
  EXPECT_EQ(cell(0, 5), QStringLiteral("Program change ch 1: 1"));
  EXPECT_EQ(monitor().firstNumber(), 3u);
}

// Pausing before Escape shows that closing also clears the pause along with recording.
TEST_F(MonitorWindow, EscapeClosesItAndTheTapStopsListening) {
  EXPECT_TRUE(monitor().recording());
  emit main->midiInput()->messages({hex("c001")});
  ASSERT_TRUE(listed(1));
  QTest::mouseClick(window->btnPause, Qt::LeftButton);
  QPointer<frmMIDIMonitor> open = window;
  QTest::keyClick(window->tblMessages, Qt::Key_Escape);
  // Deferred deletes are sent so the closed window is destroyed and the QPointer turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(open.isNull());
  EXPECT_EQ(frmMIDIMonitor::Current(), nullptr);
  EXPECT_FALSE(monitor().recording());
  EXPECT_FALSE(monitor().paused());
  // Only the title strip's lamps still listen, and the input is let go.
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Closed);
  // Opened again, it shows what was kept before and listens again.
  window = frmMIDIMonitor::Open(main->context(), main.get());
  // Reopening turns recording back on and shows the one entry kept while the window was closed.
  EXPECT_TRUE(monitor().live());
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(window->liqStatus->text(), QStringLiteral("1 message"));
  // A second Open returns the window that is already open.
  EXPECT_EQ(frmMIDIMonitor::Open(main->context(), main.get()), window) << "one window";
}
