// Real-time mode: the patch edit strip and the virtual MIDI board, driven through their controls
// against the simulated preamp running in this process.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PatchListText.h"
#include "files/modFileHandling.h"
#include "protocol/RealTimeSender.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmMIDIBoard.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmVQXEdit.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

using Texts = std::vector<std::string>;

// A message as the tests name it: "block 3" for a block message, else its bytes in hex.
std::string describe(const std::vector<uint8_t>& bytes) {
  // Block messages are recognised by their fixed length and the MIDI system-exclusive start byte
  // 0xF0, and are named by the number in byte 6. Any other message, such as a program change,
  // falls through to the hex form below.
  if (bytes.size() == kBlockMessageSize && bytes.front() == 0xF0) {
    return "block " + std::to_string(bytes[6]);
  }
  std::string text;
  for (const uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    // Each byte becomes two upper-case hex digits, zero-padded, so {0xC0, 0x05} reads "C0 05" and
    // 0x7F reads "7F". That is the form the expected lists in the tests are written in.
    text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper().toStdString();
  }
  return text;
}

// Each test gets a fresh main window whose input and output ports both run over one in-process
// simulated preamp. The output is named after the simulator, so opening the output finds the
// simulated device and not a real port.
class RealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared log is cleared first, so tests that search the log text see only what their own
    // run wrote.
    test::ClearLog();
    main = std::make_unique<mdiMain>();
    main->setPorts(std::make_unique<SimulatorInputPort>(host),
                   std::make_unique<SimulatorOutputPort>(host));
    // The output name is set before the window is shown and before any strip or board opens the
    // port, so every open in a test goes to the simulator unless the test renames the output.
    editSettings()->MidiOutName = QString::fromLatin1(kSimulatorName);
    main->show();
  }

  void TearDown() override {
    // Every test, whatever it checks, also requires that the simulated preamp refused nothing it
    // was sent.
    EXPECT_TRUE(test::NothingRefused(host.device()));
    // Each test closes the strip and the board the way the user does; the main window going
    // while they are open is a test of its own.
    if (frmVQXEdit* strip = frmVQXEdit::Current()) strip->close();
    if (frmMIDIBoard* board = frmMIDIBoard::Current()) board->close();
    // Closing can leave the windows waiting for deferred deletion; flushing those events destroys
    // them here, before the fixture's main window is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Runs the event loop and the simulated wire until `done` holds, five seconds at most.
  bool waitFor(const std::function<bool()>& done) {
    // The host is settled on each pass of the wait, so the simulated wire keeps carrying bytes
    // while the event loop runs; without it a send would never finish during the wait.
    return test::WaitFor(done, 5000, [this] { host.settle(); });
  }

  EditorContext& context() { return main->context(); }
  LibraryDocument& library() { return context().library(); }
  const EditorSettings& settings() { return context().settings(); }
  EditorContext::SettingsEdit editSettings() { return context().editSettings(); }

  // Nothing waits to be sent and the preamp has taken everything that was.
  bool idle() {
    // Settling first lets the preamp take bytes already written, so a block that has just finished
    // counts as taken and not as buffered.
    host.settle();
    const RealTimeSender* sender = context().sender();
    // With no strip open there may be no sender at all; a null sender counts as not sending.
    const bool sending = sender && sender->busy();
    return !sending && host.device().buffered() == 0;
  }

  bool preampHolds(int n) {
    // The preamp's copy is given the library's name before the whole record is compared, so every
    // field but the name must match.
    PatchRecord held = host.device().patch(n);
    // The preamp keeps no names.
    held.strName = library().patch(n).strName;
    return held == library().patch(n);
  }

  // The preamp's whole memory is the library's dump.
  bool preampHoldsTheLibrary() {
    // The whole preamp memory must equal, byte for byte, a dump built from the library's patches
    // and mapping table. A single stale block anywhere fails the check.
    return host.device().dump() ==
           BuildSysEx(library().PatchLibrary(), library().MappingTable(), 0);
  }

  std::size_t logSize() { return host.device().log().size(); }

  // What reached the preamp since the log held `from` messages.
  Texts messagesSince(std::size_t from) {
    Texts texts;
    const auto& log = host.device().log();
    // The log only grows, so a size taken before an action and passed here as `from` selects
    // exactly the messages that action caused.
    for (std::size_t i = from; i < log.size(); ++i) texts.push_back(describe(log[i].bytes));
    return texts;
  }

  // Nothing went out: the simulated wire takes what a port sends at once, so an empty wire
  // right after a call means the call sent nothing.
  void expectNothingSentBy(const std::function<void()>& action) {
    // Waiting for idle before taking the count keeps earlier traffic, such as a block still on the
    // wire, from being blamed on the action.
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    const std::size_t before = logSize();
    action();
    // Checked at once, before any settling, because the wire takes a send at once; anything the
    // action sent would show here as buffered.
    EXPECT_EQ(host.device().buffered(), 0u);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    // Checked again after settling, so a send the action only queued, and that went out later, is
    // caught as well.
    EXPECT_EQ(messagesSince(before), Texts{});
  }

  frmVQXEdit* openStrip() {
    // The strip is created as a child of the main window and shown at once; TearDown closes it if
    // a test has not.
    auto* strip = new frmVQXEdit(main.get(), context());
    strip->show();
    return strip;
  }

  frmVQXEdit* openStripAndSettle() {
    frmVQXEdit* strip = openStrip();
    // Opening the strip sends patch 0. The wait lets that traffic finish, so the log counts that
    // callers take afterwards start from a quiet wire.
    EXPECT_TRUE(waitFor([&] { return idle() && preampHolds(0); }));
    return strip;
  }

  // The board as the main window opens it, tied to the strip.
  frmMIDIBoard* openBoard() {
    main->showBoard();
    frmMIDIBoard* board = frmMIDIBoard::Current();
    // This is a non-fatal check, so a missing board returns null and the test's next use of it
    // fails there.
    EXPECT_NE(board, nullptr);
    return board;
  }

  // The host is declared before the main window, so it is destroyed after the window and the ports
  // built over it.
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
};

// A default patch with only its gain changed, so it differs from the default in the gain byte
// alone.
PatchRecord patchWith(int n, uint8_t gain) {
  PatchRecord p = DefaultPatch(n);
  p.bytGain = gain;
  return p;
}

// Where a bar's thumb is drawn, for a mouse to take hold of it.
QRect thumbOf(const SkinBar& bar) {
  return bar.thumbRect();
}

}  // namespace

// Opening the strip by itself turns real-time mode on, opens the output and shows patch 0. The
// checks below pin down patch 0's defaults: volume 10, bass shown as 0, channel lamp 0 lit and
// bass shift off.
TEST_F(RealTime, OpeningTheStripSendsPatchZeroAsItsBarsMove) {
  frmVQXEdit* strip = openStrip();
  EXPECT_TRUE(context().realTime());
  EXPECT_EQ(frmVQXEdit::Current(), strip);
  EXPECT_TRUE(main->midiOutput()->isOpen());
  EXPECT_EQ(strip->patchStrip()->patchDisplay()->value(), 0);
  EXPECT_EQ(strip->patchStrip()->nameDisplay()->text(), QStringLiteral("Patch Number 0 "));
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Volume)->value(), 10);
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Bass)->value(), 0);
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Effect)->value(), 0);
  EXPECT_TRUE(strip->patchStrip()->channelLamp(0)->isLit());
  EXPECT_FALSE(strip->patchStrip()->bassShiftLamp()->isLit());

  // The preamp must end up holding patch 0 before the exact message list is compared.
  ASSERT_TRUE(waitFor([&] { return idle() && preampHolds(0); }));
  // Seven bars moved, all in block 1: the first went out at once, the other six waited for
  // the wire and went out together. Each block is followed by the program change.
  EXPECT_EQ(messagesSince(0), (Texts{"block 1", "C0 00", "block 1", "C0 00"}));
  EXPECT_TRUE(test::NothingRefused(host.device()));
}

TEST_F(RealTime, APatchSendsOnlyWhatDiffersFromTheOneShown) {
  // The lamps change too, but a lamp set by a patch sends nothing: the gain bar alone moves.
  PatchRecord patch = patchWith(1, 15);
  patch.bytChannel = 3;
  patch.bolBassShift = kOn;
  library().setPatch(1, patch, QStringLiteral("setup"));
  frmVQXEdit* strip = openStripAndSettle();
  // Showing patch 0 again while it is already shown changes nothing, so no message goes out.
  expectNothingSentBy([&] { strip->EditPatches(0); });

  const std::size_t before = logSize();
  strip->EditPatches(1);
  EXPECT_EQ(strip->patchStrip()->patchDisplay()->value(), 1);
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Gain)->value(), 15);
  EXPECT_EQ(strip->patchStrip()->bar(PatchField::Gain)->value(), 15);
  // Only lamp 3 is lit, matching the channel of 3 set in the patch above.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(strip->patchStrip()->channelLamp(i)->isLit(), i == 3) << i;
  EXPECT_EQ(strip->ShownBassShift, kOn);
  EXPECT_TRUE(strip->patchStrip()->bassShiftLamp()->isLit());
  ASSERT_TRUE(waitFor([&] { return idle() && preampHolds(1); }));
  // Three fields differ, yet a single block goes out; the lamp changes add no block of their own.
  EXPECT_EQ(messagesSince(before), (Texts{"block 1", "C0 00"}));
}

TEST_F(RealTime, EachBarShowsStoresAndSendsItsPosition) {
  frmVQXEdit* strip = openStripAndSettle();
  struct Case {
    SkinBar* bar;
    DigitalDisplay* display;
    int position;
    int shown;
    // A pointer to member lets one loop compare the same field in both the library's record and
    // the preamp's record.
    uint8_t PatchRecord::*field;
  };
  // The four tone bars show their position minus 7: Bass at 13 shows 6 and Middle at 1 shows -6.
  // Volume, Gain and Effect show their position as it is.
  const Case cases[] = {
      {strip->patchStrip()->bar(PatchField::Bass), strip->patchStrip()->display(PatchField::Bass),
       13, 6, &PatchRecord::bytBass},
      {strip->patchStrip()->bar(PatchField::Middle),
       strip->patchStrip()->display(PatchField::Middle), 1, -6, &PatchRecord::bytMiddle},
      {strip->patchStrip()->bar(PatchField::Treble),
       strip->patchStrip()->display(PatchField::Treble), 9, 2, &PatchRecord::bytTreble},
      {strip->patchStrip()->bar(PatchField::Presence),
       strip->patchStrip()->display(PatchField::Presence), 4, -3, &PatchRecord::bytPresence},
      {strip->patchStrip()->bar(PatchField::Volume),
       strip->patchStrip()->display(PatchField::Volume), 20, 20, &PatchRecord::bytVolume},
      {strip->patchStrip()->bar(PatchField::Gain), strip->patchStrip()->display(PatchField::Gain),
       0, 0, &PatchRecord::bytGain},
      {strip->patchStrip()->bar(PatchField::Effect),
       strip->patchStrip()->display(PatchField::Effect), 12, 12, &PatchRecord::bytEffect},
  };
  for (const Case& c : cases) {
    const std::string name = c.bar->objectName().toStdString();
    const std::size_t before = logSize();
    // The value must be shown and stored in the library as soon as the drag returns, before any
    // waiting.
    test::DragBarTo(c.bar, c.position);
    EXPECT_EQ(c.display->value(), c.shown) << name;
    EXPECT_EQ(library().patch(0).*c.field, c.position) << name;
    ASSERT_TRUE(waitFor([&] { return idle(); })) << name;
    // The preamp is checked only after the wire is idle, since the block may still be on its way
    // until then.
    EXPECT_EQ(host.device().patch(0).*c.field, c.position) << name;
    // The wire is idle before each drag, so each drag yields exactly one block followed by a
    // program change.
    EXPECT_EQ(messagesSince(before), (Texts{"block 1", "C0 00"})) << name;
  }
  EXPECT_TRUE(preampHolds(0));
}

TEST_F(RealTime, AnEditOfASplitPatchGoesInTheBlockThatHoldsIt) {
  frmVQXEdit* strip = openStripAndSettle();
  // Patch 38 begins in block 3 and ends in block 4: Volume, the channel byte, Gain and Bass
  // lie in block 4, the rest in block 3.
  strip->EditPatches(38);
  // Switching to patch 38 sends traffic of its own; waiting here keeps it out of the per-case
  // message lists.
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  struct Case {
    std::function<void()> edit;
    const char* what;
    const char* block;
  };
  const Case cases[] = {
      {[&] { test::DragBarTo(strip->patchStrip()->bar(PatchField::Volume), 3); }, "Volume",
       "block 4"},
      {[&] { test::DragBarTo(strip->patchStrip()->bar(PatchField::Gain), 3); }, "Gain", "block 4"},
      {[&] { test::DragBarTo(strip->patchStrip()->bar(PatchField::Bass), 3); }, "Bass", "block 4"},
      {[&] { test::DragBarTo(strip->patchStrip()->bar(PatchField::Middle), 3); }, "Middle",
       "block 3"},
      {[&] { test::DragBarTo(strip->patchStrip()->bar(PatchField::Treble), 3); }, "Treble",
       "block 3"},
      {[&] { test::DragBarTo(strip->patchStrip()->bar(PatchField::Presence), 3); }, "Presence",
       "block 3"},
      {[&] { test::DragBarTo(strip->patchStrip()->bar(PatchField::Effect), 3); }, "Effect",
       "block 3"},
      {[&] { QTest::mouseClick(strip->patchStrip()->channelLamp(3), Qt::LeftButton); }, "Channel",
       "block 4"},
      {[&] { QTest::mouseClick(strip->patchStrip()->bassShiftLamp(), Qt::LeftButton); },
       "Bass Shift", "block 4"},
  };
  for (const Case& c : cases) {
    const std::size_t before = logSize();
    c.edit();
    ASSERT_TRUE(waitFor([&] { return idle(); })) << c.what;
    // Each edit goes out only in the block that holds its field, always followed by the program
    // change.
    EXPECT_EQ(messagesSince(before), (Texts{c.block, "C0 00"})) << c.what;
  }
  EXPECT_TRUE(preampHolds(38));
}

TEST_F(RealTime, TheBassShiftLampTogglesAndThePreampFollows) {
  frmVQXEdit* strip = openStripAndSettle();
  // Patch 0 starts with bass shift off, so the first click turns it on and the second turns it off
  // again.
  for (const int16_t expected : {kOn, kOff}) {
    QTest::mouseClick(strip->patchStrip()->bassShiftLamp(), Qt::LeftButton);
    EXPECT_EQ(strip->ShownBassShift, expected);
    EXPECT_EQ(strip->patchStrip()->bassShiftLamp()->isLit(), expected == kOn);
    EXPECT_EQ(library().patch(0).bolBassShift, expected);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(host.device().patch(0).bolBassShift, expected);
  }
  // The channel shares the byte and stays as it was.
  EXPECT_TRUE(preampHolds(0));
}

// Lamp 0 is already lit for patch 0, yet clicking it still sends a block and the program change.
TEST_F(RealTime, AChannelLampLightsAloneAndSendsEvenWhenItWasLit) {
  frmVQXEdit* strip = openStripAndSettle();
  std::size_t before = logSize();
  QTest::mouseClick(strip->patchStrip()->channelLamp(0), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(messagesSince(before), (Texts{"block 1", "C0 00"}));

  QTest::mouseClick(strip->patchStrip()->channelLamp(2), Qt::LeftButton);
  // Lighting lamp 2 puts out every other lamp: exactly one channel lamp is lit.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(strip->patchStrip()->channelLamp(i)->isLit(), i == 2) << i;
  EXPECT_EQ(library().patch(0).bytChannel, 2);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(host.device().patch(0).bytChannel, 2);
  EXPECT_TRUE(preampHolds(0));
}

TEST_F(RealTime, TheLampsWaitForTheWireAndTheBarsDoNot) {
  frmVQXEdit* strip = openStripAndSettle();
  auto lampsEnabled = [&] {
    bool all = strip->patchStrip()->bassShiftLamp()->isEnabled();
    for (ImageLamp* lamp : strip->patchStrip()->channelLamps()) all = all && lamp->isEnabled();
    return all;
  };
  EXPECT_TRUE(lampsEnabled());
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Treble), 11);
  // ASSERT, because the checks that follow mean something only while the block is still on the
  // wire.
  ASSERT_TRUE(strip->sender()->busy());
  EXPECT_FALSE(strip->patchStrip()->bassShiftLamp()->isEnabled());
  for (ImageLamp* lamp : strip->patchStrip()->channelLamps()) EXPECT_FALSE(lamp->isEnabled());
  // Every bar stays enabled while the block is on the wire, so dragging continues while the lamps
  // are locked.
  for (QAbstractSlider* bar :
       {strip->patchStrip()->bar(PatchField::Volume), strip->patchStrip()->bar(PatchField::Gain),
        strip->patchStrip()->bar(PatchField::Bass), strip->patchStrip()->bar(PatchField::Middle),
        strip->patchStrip()->bar(PatchField::Treble),
        strip->patchStrip()->bar(PatchField::Presence),
        strip->patchStrip()->bar(PatchField::Effect)}) {
    EXPECT_TRUE(bar->isEnabled()) << bar->objectName().toStdString();
  }
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  // The lamps come back once the block has gone out.
  EXPECT_TRUE(lampsEnabled());
}

TEST_F(RealTime, ADraggedBarEndsAtItsLastPositionWithoutFloodingThePreamp) {
  frmVQXEdit* strip = openStripAndSettle();
  const std::size_t before = logSize();
  SkinBar* bar = strip->patchStrip()->bar(PatchField::Gain);
  // Far faster than the wire can carry a block for each position; the event loop runs now and
  // then, as it would between mouse moves.
  constexpr int kSteps = 600;
  constexpr std::size_t kPauseEvery = 10;
  std::vector<int> positions;
  // The positions cycle through 0, 7 and 14, so every move changes the value. For i = 599, 4193 %
  // 21 = 14, so the drag ends at 14.
  for (int i = 0; i < kSteps; ++i) positions.push_back((i * 7) % 21);
  const int last = positions.back();
  test::DragBarThrough(bar, positions, [&](std::size_t i) {
    // The event loop runs only on every tenth position, so blocks can pile up behind a busy wire
    // unless the sender drops stale ones.
    if (i % kPauseEvery == 0) QCoreApplication::processEvents();
    // The bar must stay enabled and held down for the whole drag; sending must never take the
    // mouse away from it.
    EXPECT_TRUE(bar->isEnabled()) << i;
    EXPECT_TRUE(bar->isSliderDown()) << i;
  });
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(library().patch(0).bytGain, last);
  EXPECT_EQ(host.device().patch(0).bytGain, last);
  // The wire must not overflow or carry a broken message, even at this rate.
  EXPECT_EQ(host.device().counters().overflowBytes, 0u);
  EXPECT_TRUE(test::NothingRefused(host.device()));
  EXPECT_EQ(host.device().counters().broken, 0u);
  // A block goes out only when the wire is free, which the sender learns from the event loop.
  std::size_t blocks = 0;
  for (const std::string& m : messagesSince(before)) blocks += m == "block 1";
  EXPECT_GE(blocks, 1u);
  // At most one block per event-loop pass plus one is allowed: 1 + 600 / 10 = 61 for these
  // numbers.
  EXPECT_LE(blocks, std::size_t{1 + kSteps / kPauseEvery});
}

TEST_F(RealTime, TheNameIsEditedInPlaceAndStoredWithoutSending) {
  frmVQXEdit* strip = openStripAndSettle();
  // A click on the name display opens the name box over it, filled with the current text.
  QTest::mouseClick(strip->patchStrip()->nameDisplay(), Qt::LeftButton);
  ASSERT_TRUE(strip->patchStrip()->nameBox()->isVisible());
  EXPECT_EQ(strip->patchStrip()->nameBox()->text(), strip->patchStrip()->nameDisplay()->text());
  strip->patchStrip()->nameBox()->selectAll();
  QTest::keyClicks(strip->patchStrip()->nameBox(), QStringLiteral("Crunch"));
  expectNothingSentBy([&] { QTest::keyClick(strip->patchStrip()->nameBox(), Qt::Key_Return); });
  EXPECT_FALSE(strip->patchStrip()->nameBox()->isVisible());
  EXPECT_EQ(strip->patchStrip()->nameDisplay()->text().trimmed(), QStringLiteral("Crunch"));
  // Names are stored padded with spaces to 15 characters: "Crunch" followed by nine spaces.
  EXPECT_EQ(library().patch(0).strName, "Crunch         ");

  // The focus leaving the box ends the edit too; a name too long is cut.
  strip->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(strip));
  QTest::mouseClick(strip->patchStrip()->nameDisplay(), Qt::LeftButton);
  ASSERT_TRUE(strip->patchStrip()->nameBox()->hasFocus());
  strip->patchStrip()->nameBox()->selectAll();
  QTest::keyClicks(strip->patchStrip()->nameBox(), QStringLiteral("Lead with a long tail"));
  // Moving focus to the Volume bar ends the edit. The 21-character text is cut to its first 15
  // characters, and the name goes to the library without being sent.
  expectNothingSentBy([&] { strip->patchStrip()->bar(PatchField::Volume)->setFocus(); });
  EXPECT_FALSE(strip->patchStrip()->nameBox()->isVisible());
  EXPECT_EQ(library().patch(0).strName, "Lead with a lon");
}

TEST_F(RealTime, AValueOutsideItsBarIsShownLoggedAndTheLaterBarsStay) {
  PatchRecord damaged = DefaultPatch(3);
  // Volume is 25 and channel is 6; the test expects neither to fit the strip's controls, while
  // gain 4 and bass 12 are meant to move their bars.
  damaged.bytVolume = 25;
  damaged.bytGain = 4;
  damaged.bytBass = 12;
  damaged.bytChannel = 6;
  library().setPatch(3, damaged, QStringLiteral("setup"));
  frmVQXEdit* strip = openStripAndSettle();
  // The log is cleared after opening, so only what EditPatches writes is searched below.
  test::ClearLog();
  strip->EditPatches(3);
  EXPECT_EQ(strip->patchStrip()->patchDisplay()->value(), 3);
  EXPECT_EQ(strip->patchStrip()->nameDisplay()->text(), QStringLiteral("Patch Number 3 "));
  // A channel the preamp does not have lights no lamp.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(strip->patchStrip()->channelLamp(i)->isLit()) << i;
  // The display shows the stored 25 even though the bar cannot take that value.
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Volume)->value(), 25);
  // Loading stops at the volume value: its bar and the gain and bass bars after it stay where they
  // were (10, 10 and 7) rather than taking patch 3's gain 4 and bass 12.
  EXPECT_EQ(strip->patchStrip()->bar(PatchField::Volume)->value(), 10);
  EXPECT_EQ(strip->patchStrip()->bar(PatchField::Gain)->value(), 10);
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Gain)->value(), 10);
  EXPECT_EQ(strip->patchStrip()->bar(PatchField::Bass)->value(), 7);
  const QString log = test::LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("frmVQXEdit.EditPatches: Error: 380")))
      << log.toStdString();
  // The library keeps the damaged value; nothing was written back.
  EXPECT_EQ(library().patch(3).bytVolume, 25);
  EXPECT_EQ(library().patch(3).bytGain, 4);
}

TEST_F(RealTime, APatchNumberOutsideTheLibraryChangesNothing) {
  frmVQXEdit* strip = openStripAndSettle();
  // Both -1 and 100 lie outside the patch numbers the library holds. Each is refused with a logged
  // error, nothing is sent and the strip still shows patch 0.
  for (const int16_t n : {int16_t{-1}, int16_t{100}}) {
    test::ClearLog();
    expectNothingSentBy([&] { strip->EditPatches(n); });
    EXPECT_EQ(strip->patchStrip()->patchDisplay()->value(), 0) << n;
    EXPECT_EQ(strip->patchStrip()->nameDisplay()->text(), QStringLiteral("Patch Number 0 ")) << n;
    EXPECT_TRUE(test::LogText().contains(QStringLiteral("frmVQXEdit.EditPatches: Error: 9"))) << n;
  }
}

TEST_F(RealTime, WithoutItsOutputTheStripLogsEachEditAndStaysUsable) {
  // No port carries this name, so every attempt to open the output fails.
  editSettings()->MidiOutName = QStringLiteral("Nowhere");
  frmVQXEdit* strip = openStrip();
  EXPECT_FALSE(main->midiOutput()->isOpen());
  QString log = test::LogText();
  // The failure is logged both when the form loads and when it first tries to send. The sender is
  // left idle, so the lamps stay usable.
  EXPECT_TRUE(log.contains(QStringLiteral("frmVQXEdit.Form.Load"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Nowhere"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("frmVQXEdit.SendRealTimeEdit"))) << log.toStdString();
  EXPECT_FALSE(strip->sender()->busy());
  EXPECT_TRUE(strip->patchStrip()->channelLamp(3)->isEnabled());

  test::ClearLog();
  QTest::mouseClick(strip->patchStrip()->channelLamp(3), Qt::LeftButton);
  // The edit still reaches the library even though it cannot reach the preamp.
  EXPECT_EQ(library().patch(0).bytChannel, 3);
  EXPECT_TRUE(test::LogText().contains(QStringLiteral("frmVQXEdit.SendRealTimeEdit")));
  EXPECT_TRUE(strip->patchStrip()->bassShiftLamp()->isEnabled());
  // Nothing at all reached the simulated preamp.
  EXPECT_EQ(logSize(), 0u);
}

TEST_F(RealTime, ClosingTheStripBringsBackTheListAndLeavesTheBoard) {
  // Real-time mode: the strip and the board take the place of the list and the main strip.
  main->EnterRealTime();
  frmVQXEdit* strip = frmVQXEdit::Current();
  frmMIDIBoard* board = frmMIDIBoard::Current();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(board, nullptr);
  EXPECT_FALSE(main->patchList()->isVisible());
  EXPECT_FALSE(main->picTop->isVisible());
  ASSERT_TRUE(waitFor([&] { return idle() && preampHolds(0); }));
  // The QPointer becomes null once the strip object is destroyed, which shows below whether
  // closing also deleted it.
  QPointer<frmVQXEdit> alive(strip);
  QTest::mouseClick(strip->btnClose, Qt::LeftButton);
  EXPECT_TRUE(main->patchList()->isVisible());
  EXPECT_TRUE(main->picTop->isVisible());
  EXPECT_FALSE(context().realTime());
  EXPECT_EQ(frmVQXEdit::Current(), nullptr);
  // Closing the strip ends real-time mode and closes the output, even though the board stays open.
  EXPECT_FALSE(main->midiOutput()->isOpen());
  EXPECT_TRUE(board->isVisible());
  EXPECT_EQ(frmMIDIBoard::Current(), board);
  // The strip is deleted only when deferred deletions run, so the pointer is checked after
  // flushing them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());

  // The board opens the port again for its own program changes.
  const std::size_t before = logSize();
  // Button 4 in bank 0 sends program 4 on channel 1, "C0 04".
  QTest::mouseClick(board->btnProgramChange[4], Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(messagesSince(before), Texts{"C0 04"});
}

// The strip edits the library itself: the library has the value at once, and the list and the
// main window's strip, which stand aside meanwhile, show it when they come back. The main strip
// then stores the new values, never the ones it showed before real-time mode.
TEST_F(RealTime, AnEditReachesTheLibraryAtOnceAndTheMainWindowAfterTheStrip) {
  // The list is scrolled to the top, so its first row shows patch 0 before and after real-time
  // mode.
  main->patchList()->scrPatches()->setValue(0);
  const QString rowBefore = main->patchList()->liqPatch(0)->text();
  const QString toneBefore = main->patchList()->liqEQ(0)->text();
  main->EnterRealTime();
  frmVQXEdit* strip = frmVQXEdit::Current();
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(waitFor([&] { return idle() && preampHolds(0); }));
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Gain), 17);
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Treble), 12);
  // The lamps take no clicks while a block is on the wire.
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  // Channel lamp 2 is clicked only once the wire is idle, so the click is not refused.
  QTest::mouseClick(strip->patchStrip()->channelLamp(2), Qt::LeftButton);
  EXPECT_EQ(library().patch(0).bytGain, 17);
  EXPECT_EQ(library().patch(0).bytTreble, 12);
  EXPECT_EQ(library().patch(0).bytChannel, 2);
  // The edits mark the library modified, and the main window's file label later shows it with "
  // *".
  EXPECT_TRUE(library().isModified());
  ASSERT_TRUE(waitFor([&] { return idle() && preampHolds(0); }));

  QTest::mouseClick(strip->btnClose, Qt::LeftButton);
  frmMIDIBoard::Current()->close();
  ASSERT_TRUE(main->patchList()->isVisible());
  const PatchRecord edited = library().patch(0);
  // The list's row and tone text for patch 0 are rebuilt from the edited record, not kept from
  // before.
  EXPECT_NE(main->patchList()->liqPatch(0)->text(), rowBefore);
  EXPECT_NE(main->patchList()->liqEQ(0)->text(), toneBefore);
  EXPECT_EQ(main->patchList()->liqPatch(0)->text(), FromAnsi(PatchRowText(0, edited)));
  EXPECT_EQ(main->patchList()->liqEQ(0)->text(), FromAnsi(PatchToneText(edited)));
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 0);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Gain)->value(), 17);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Gain)->value(), 17);
  // The Treble bar at 12 shows 12 - 7 = 5.
  EXPECT_EQ(main->patchStrip()->display(PatchField::Treble)->value(), 5);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Treble)->value(), 12);
  EXPECT_TRUE(main->patchStrip()->channelLamp(2)->isLit());
  EXPECT_FALSE(main->patchStrip()->channelLamp(0)->isLit());
  EXPECT_EQ(main->stripPatch(), edited);
  // The main strip has nothing pending: it took the library's record instead of keeping the values
  // it showed before.
  EXPECT_FALSE(context().strip().pending());
  EXPECT_TRUE(main->lblFile->text().endsWith(QStringLiteral(" *")));

  // Store, to patch 7.
  bool answered = false;
  // The Store click below blocks until its modal dialog closes. A zero-delay timer runs inside the
  // dialog's own event loop, answers the dialog, and sets `answered` to prove it ran.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<frmPatchStore*>(QApplication::activeModalWidget());
    // An ASSERT inside the lambda returns only from the lambda; the check of `answered` after the
    // click stops the test if the dialog was never found.
    ASSERT_NE(dialog, nullptr);
    answered = true;
    EXPECT_EQ(dialog->digWasPatch->value(), 0);
    dialog->scrPatch->setValue(7);
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
  });
  QTest::mouseClick(main->btnStore, Qt::LeftButton);
  ASSERT_TRUE(answered);
  // Storing copies the edited record to patch 7 and leaves patch 0 as it is; the main strip then
  // shows patch 7.
  EXPECT_EQ(library().patch(7), edited);
  EXPECT_EQ(library().patch(0), edited);
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 7);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Gain)->value(), 17);
}

// Undo reaches the preamp like any other change of the library: the block that holds the
// restored value goes out, and the preamp holds the library again. Redo likewise.
TEST_F(RealTime, UndoAndRedoOfAnEditPutThePreampRight) {
  // The library holds what the preamp holds, as after the dump that starts real-time mode.
  const SysExBytes memory = host.device().dump();
  // The preamp's own dump is loaded into the library first, so the two start out equal.
  ASSERT_TRUE(SyxToVQX(
      library(), std::string_view(reinterpret_cast<const char*>(memory.data()), memory.size())));
  ASSERT_TRUE(preampHoldsTheLibrary());
  frmVQXEdit* strip = openStrip();
  strip->EditPatches(25);
  ASSERT_TRUE(waitFor([&] { return idle() && preampHoldsTheLibrary(); }));
  const PatchRecord original = library().patch(25);
  // Choosing 3 when the original is 2, and 2 otherwise, makes the edit differ from the original
  // whatever the original holds.
  const uint8_t edited = original.bytMiddle == 2 ? 3 : 2;
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Middle), edited);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  ASSERT_EQ(library().patch(25).bytMiddle, edited);
  ASSERT_EQ(host.device().patch(25).bytMiddle, edited);

  struct Case {
    const char* what;
    void (mdiMain::*command)();
    uint8_t middle;
  };
  // Undo is run first and then redo, each through a pointer to a member function of the main
  // window.
  for (const Case& c :
       {Case{"undo", &mdiMain::Undo, original.bytMiddle}, Case{"redo", &mdiMain::Redo, edited}}) {
    const std::size_t before = logSize();
    (main.get()->*c.command)();
    EXPECT_EQ(library().patch(25).bytMiddle, c.middle) << c.what;
    EXPECT_EQ(strip->patchStrip()->bar(PatchField::Middle)->value(), c.middle) << c.what;
    // The Middle display shows the bar position minus 7.
    EXPECT_EQ(strip->patchStrip()->display(PatchField::Middle)->value(), c.middle - 7) << c.what;
    ASSERT_TRUE(waitFor([&] { return idle(); })) << c.what;
    // Patch 25's Middle value lies in block 2, and each change ends with the program change to
    // program 0.
    EXPECT_EQ(messagesSince(before), (Texts{"block 2", "C0 00"})) << c.what;
    EXPECT_TRUE(preampHoldsTheLibrary()) << c.what;
  }
  // After the redo, one more undo brings the whole record back to the original, and the preamp
  // follows.
  main->Undo();
  EXPECT_EQ(library().patch(25), original);
  ASSERT_TRUE(waitFor([&] { return idle() && preampHoldsTheLibrary(); }));
  EXPECT_TRUE(test::NothingRefused(host.device()));
}

TEST_F(RealTime, ALoadOrASortWhileTheStripIsOpenShowsInItAndReachesThePreamp) {
  const SysExBytes memory = host.device().dump();
  ASSERT_TRUE(SyxToVQX(
      library(), std::string_view(reinterpret_cast<const char*>(memory.data()), memory.size())));
  frmVQXEdit* strip = openStrip();
  strip->EditPatches(3);
  ASSERT_TRUE(waitFor([&] { return idle() && preampHoldsTheLibrary(); }));

  // A library file with other values for patch 3 and patch 60.
  test::TempDir dir;
  PatchLibraryTable other = library().PatchLibrary();
  // The gain is toggled between 1 and 2, and the effect of patch 60 between 5 and 6, so both are
  // sure to differ from what the library holds.
  other[3].bytGain = other[3].bytGain == 1 ? 2 : 1;
  other[3].bytTreble = 12;
  other[60].bytEffect = other[60].bytEffect == 5 ? 6 : 5;
  ASSERT_TRUE(WriteLibraryFile(dir.path("other.vqx"), other, library().MappingTable()));
  ASSERT_TRUE(context().Load(dir.path("other.vqx")));
  EXPECT_EQ(strip->patchStrip()->bar(PatchField::Gain)->value(), other[3].bytGain)
      << "the strip shows the loaded patch";
  // Treble 12 is shown as 12 - 7 = 5.
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Treble)->value(), 5);
  ASSERT_TRUE(waitFor([&] { return idle() && preampHoldsTheLibrary(); }))
      << "the preamp takes the blocks that changed";

  // A sort moves another patch under the strip's number.
  PatchLibraryTable sorted = library().PatchLibrary();
  std::swap(sorted[3], sorted[4]);
  // Patches 3 and 4 are swapped through replace, under the label "Sort", so a different record now
  // sits under the strip's patch number.
  library().replace(sorted, library().MappingTable(), QStringLiteral("Sort"));
  EXPECT_EQ(strip->patchStrip()->bar(PatchField::Gain)->value(), sorted[3].bytGain);
  EXPECT_EQ(strip->patchStrip()->nameDisplay()->text().trimmed(),
            QString::fromLatin1(sorted[3].strName).trimmed());
  ASSERT_TRUE(waitFor([&] { return idle() && preampHoldsTheLibrary(); }));
  EXPECT_TRUE(test::NothingRefused(host.device()));
}

// The user takes the thumb, moves it through several positions and lets go: one step, which
// one undo takes back whole.
TEST_F(RealTime, OneDragOfABarThumbIsOneStep) {
  frmVQXEdit* strip = openStripAndSettle();
  // The undo history starts empty, so the one undo below must take back exactly the drag.
  ASSERT_FALSE(library().canUndo());
  SkinBar* bar = strip->patchStrip()->bar(PatchField::Gain);
  // At the bar's own size, as the user meets it.
  const int start = bar->value();
  std::vector<int> passed;
  // Every value the bar passes during the drag is recorded, to prove the drag really went through
  // several positions.
  QObject::connect(bar, &QAbstractSlider::valueChanged, [&](int v) { passed.push_back(v); });

  // The press lands on the thumb's centre, so the bar takes the drag rather than a page step.
  QPoint at = thumbOf(*bar).center();
  QTest::mousePress(bar, Qt::LeftButton, {}, at);
  ASSERT_TRUE(bar->isSliderDown());
  // The pointer moves one pixel at a time, for at most 60 moves, stopping early if the bar reaches
  // its maximum.
  for (int i = 0; i < 60 && bar->value() < bar->maximum(); ++i) {
    at.rx() += 1;
    QTest::mouseMove(bar, at);
  }
  // The pointer must still be over the thumb when released; otherwise the release would not end
  // the drag that was made.
  ASSERT_TRUE(thumbOf(*bar).contains(at));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
  EXPECT_FALSE(bar->isSliderDown());
  const int end = bar->value();
  ASSERT_GE(passed.size(), 2u) << "the drag moved the bar only once";
  ASSERT_NE(end, start);
  EXPECT_EQ(library().patch(0).bytGain, end);

  main->Undo();
  EXPECT_EQ(library().patch(0).bytGain, start);
  EXPECT_EQ(bar->value(), start);
  // A single undo restores the start value and leaves nothing more to undo, so the whole drag was
  // recorded as one step.
  EXPECT_FALSE(library().canUndo());
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_TRUE(preampHolds(0));

  main->Redo();
  EXPECT_EQ(library().patch(0).bytGain, end);
  // After redo there is nothing left to redo, which again shows the drag was one step.
  EXPECT_FALSE(library().canRedo());
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_TRUE(preampHolds(0));
}

TEST_F(RealTime, TheBoardFindsItsDeviceByName) {
  struct Case {
    const char* name;
    std::optional<int> device;
    const char* shown;
  };
  // The simulator is found as device 0 and the default output as -1. An unknown name finds no
  // device and shows an empty name.
  const Case cases[] = {
      {"VQX-1 Simulator", 0, "VQX-1 Simulator"},
      {"Default MIDI Output", -1, "Default MIDI Output"},
      {"Somewhere else", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    editSettings()->MidiOutName = QString::fromLatin1(c.name);
    test::ClearLog();
    frmMIDIBoard* board = openBoard();
    EXPECT_EQ(board->device(), c.device) << c.name;
    EXPECT_EQ(board->liqDevice->text().trimmed(), QString::fromLatin1(c.shown)) << c.name;
    EXPECT_EQ(board->CurrentBank(), 0);
    EXPECT_EQ(board->digPatch->value(), 0);
    // The form's load logs an entry exactly when no device was found.
    EXPECT_EQ(test::LogText().contains(QStringLiteral("frmMIDIBoard.Form.Load")), !c.device)
        << c.name;
    board->close();
  }
}

TEST_F(RealTime, TheBoardSendsTheProgramsOfBankZero) {
  frmMIDIBoard* board = openBoard();
  Texts expected;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(board->lblProgramChange[i]->text(), QString::number(i));
    QTest::mouseClick(board->btnProgramChange[i], Qt::LeftButton);
    EXPECT_EQ(board->digPatch->value(), i);
    EXPECT_EQ(context().CurrentProgram(), i);
    // Bank 0's buttons send programs 0 to 9 on channel 1, "C0 00" to "C0 09".
    expected.push_back("C0 0" + std::to_string(i));
  }
  // No strip is open, so there is no sender to wait on; the wait is on the count of messages in
  // the log instead.
  ASSERT_TRUE(waitFor([&] { return logSize() == expected.size(); }));
  EXPECT_EQ(messagesSince(0), expected);
  EXPECT_EQ(host.device().currentPatch(), 9);
}

TEST_F(RealTime, TheBanksWrapAndTheLastHidesItsTwoEmptyButtons) {
  frmMIDIBoard* board = openBoard();
  auto captions = [&] {
    QStringList shown;
    for (int i = 0; i < 10; ++i) {
      if (board->lblProgramChange[i]->isVisible()) shown << board->lblProgramChange[i]->text();
    }
    return shown;
  };
  expectNothingSentBy([&] {
    // Three clicks of Bank Up move from bank 0 to bank 3; changing bank sends nothing.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(board->btnBankUp, Qt::LeftButton);
  });
  EXPECT_EQ(board->CurrentBank(), 3);
  EXPECT_EQ(captions(), (QStringList{"30", "31", "32", "33", "34", "35", "36", "37", "38", "39"}));

  // Three clicks of Bank Down return to bank 0. The fourth, checked for sending nothing, wraps
  // round to bank 12.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(board->btnBankDown, Qt::LeftButton);
  expectNothingSentBy([&] { QTest::mouseClick(board->btnBankDown, Qt::LeftButton); });
  EXPECT_EQ(board->CurrentBank(), 12);
  // Bank 12 holds only programs 120 to 127, so buttons 8 and 9 are hidden.
  EXPECT_EQ(captions(), (QStringList{"120", "121", "122", "123", "124", "125", "126", "127"}));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(board->btnProgramChange[i]->isVisible(), i < 8) << i;

  QTest::mouseClick(board->btnProgramChange[7], Qt::LeftButton);
  EXPECT_EQ(board->digPatch->value(), 127);
  ASSERT_TRUE(waitFor([&] { return logSize() == 1; }));
  // Program 127 is 0x7F.
  EXPECT_EQ(messagesSince(0), Texts{"C0 7F"});

  // Bank Up from bank 12 wraps round to bank 0, and all ten buttons show again.
  QTest::mouseClick(board->btnBankUp, Qt::LeftButton);
  EXPECT_EQ(board->CurrentBank(), 0);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(board->btnProgramChange[i]->isVisible()) << i;
}

TEST_F(RealTime, TheProgramChangeGoesOnTheChosenChannel) {
  frmMIDIBoard* board = openBoard();
  struct Case {
    int16_t channel;
    const char* sent;
  };
  // The channel setting 1 to 16 goes into the low four bits of the program-change byte as channel
  // minus 1, so channel 10 gives C9 and channel 16 gives CF.
  for (const Case c : {Case{1, "C0 03"}, Case{10, "C9 03"}, Case{16, "CF 03"}}) {
    editSettings()->MidiChannel = c.channel;
    const std::size_t before = logSize();
    QTest::mouseClick(board->btnProgramChange[3], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return logSize() == before + 1; })) << c.channel;
    EXPECT_EQ(messagesSince(before), Texts{c.sent}) << c.channel;
  }
}

TEST_F(RealTime, AProgramBringsItsMappedPatchIntoTheOpenStrip) {
  library().setPatch(5, patchWith(5, 3), QStringLiteral("setup"));
  frmMIDIBoard* board = openBoard();
  // Programs 100 to 109: three banks down from the first.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(board->btnBankDown, Qt::LeftButton);
  ASSERT_EQ(board->lblProgramChange[5]->text(), QStringLiteral("105"));

  // Without the strip only the program change goes out.
  QTest::mouseClick(board->btnProgramChange[5], Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return idle() && logSize() == 1; }));
  // Program 105 is 0x69. With no strip open, only the program change goes out.
  EXPECT_EQ(messagesSince(0), Texts{"C0 69"});

  frmVQXEdit* strip = openStripAndSettle();
  const std::size_t before = logSize();
  // With the strip open, the same program also brings patch 5, the patch the program maps to, into
  // the strip.
  QTest::mouseClick(board->btnProgramChange[5], Qt::LeftButton);
  EXPECT_EQ(strip->patchStrip()->patchDisplay()->value(), 5);
  EXPECT_EQ(strip->patchStrip()->nameDisplay()->text(), QStringLiteral("Patch Number 5 "));
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Gain)->value(), 3);
  EXPECT_EQ(context().CurrentProgram(), 105);
  ASSERT_TRUE(waitFor([&] { return idle() && preampHolds(5); }));
  // The strip's block first, the board's change behind it, and the change that ends the block.
  EXPECT_EQ(messagesSince(before), (Texts{"block 1", "C0 69", "C0 69"}));
  EXPECT_EQ(host.device().currentPatch(), 5);
}

TEST_F(RealTime, EditsEndWithTheProgramTheBoardChose) {
  editSettings()->MidiChannel = 16;
  frmVQXEdit* strip = openStripAndSettle();
  frmMIDIBoard* board = openBoard();
  // Two clicks of Bank Up reach bank 2, so button 5 is program 25, 0x19, sent on channel 16 as "CF
  // 19".
  for (int i = 0; i < 2; ++i) QTest::mouseClick(board->btnBankUp, Qt::LeftButton);
  std::size_t before = logSize();
  QTest::mouseClick(board->btnProgramChange[5], Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(messagesSince(before), Texts{"CF 19"});
  EXPECT_EQ(context().CurrentProgram(), 25);
  // The strip follows the board's choice and shows patch 25.
  EXPECT_EQ(strip->patchStrip()->patchDisplay()->value(), 25);

  before = logSize();
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Middle), 2);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  // An edit now ends with the board's program on its channel, not with "C0 00".
  EXPECT_EQ(messagesSince(before), (Texts{"block 2", "CF 19"}));
}

TEST_F(RealTime, ABoardFailureIsLoggedAndTheDisplayKeepsTheProgram) {
  editSettings()->MidiOutName = QStringLiteral("Somewhere else");
  frmMIDIBoard* board = openBoard();
  test::ClearLog();
  QTest::mouseClick(board->btnProgramChange[6], Qt::LeftButton);
  // The display shows 6 even though the send failed; the current program stays 0 and nothing
  // reaches the preamp.
  EXPECT_EQ(board->digPatch->value(), 6);
  EXPECT_EQ(context().CurrentProgram(), 0);
  EXPECT_FALSE(main->midiOutput()->isOpen());
  EXPECT_TRUE(test::LogText().contains(QStringLiteral("frmMIDIBoard.btnProgramChange.Click")));
  EXPECT_EQ(logSize(), 0u);
}

TEST_F(RealTime, TheBoardClosesThePortUnlessTheStripStillSendsOnIt) {
  frmMIDIBoard* board = openBoard();
  QTest::mouseClick(board->btnProgramChange[1], Qt::LeftButton);
  ASSERT_TRUE(main->midiOutput()->isOpen());
  QTest::mouseClick(board->btnClose, Qt::LeftButton);
  EXPECT_EQ(frmMIDIBoard::Current(), nullptr);
  // With no strip open, closing the board closes the output.
  EXPECT_FALSE(main->midiOutput()->isOpen());

  frmVQXEdit* strip = openStripAndSettle();
  board = openBoard();
  QTest::mouseClick(board->btnClose, Qt::LeftButton);
  // With the strip still sending, closing the board leaves the output open.
  EXPECT_TRUE(main->midiOutput()->isOpen());
  const std::size_t before = logSize();
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Effect), 6);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  // The edit ends with program 1, the one the board chose at the start of the test.
  EXPECT_EQ(messagesSince(before), (Texts{"block 1", "C0 01"}));
}

TEST_F(RealTime, TheStripAndTheBoardMeetAtTheMainWindowsMiddle) {
  frmVQXEdit* strip = openStrip();
  frmMIDIBoard* board = openBoard();
  const QRect frame = main->geometry();
  for (QWidget* w : {static_cast<QWidget*>(strip), static_cast<QWidget*>(board)}) {
    EXPECT_EQ(w->size(), QSize(Tw(10065), Tw(1515)));
    EXPECT_LE(std::abs(w->geometry().center().x() - frame.center().x()), 1);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
  }
  // The strip's bottom edge sits Tw(50) above the main window's vertical middle, and the board's
  // top edge Tw(50) below it.
  const int middle = frame.y() + frame.height() / 2;
  EXPECT_EQ(strip->y() + strip->height() + Tw(50), middle);
  EXPECT_EQ(board->y(), middle + Tw(50));
}

// Every control of a window inside its panel and clear of every other; captions by the text
// they draw, which may be narrower than the label.
TEST_F(RealTime, NoControlOverlapsAnotherOrLeavesThePanel) {
  frmVQXEdit* strip = openStrip();
  frmMIDIBoard* board = openBoard();
  for (QWidget* window : {static_cast<QWidget*>(strip), static_cast<QWidget*>(board)}) {
    struct Placed {
      QString name;
      QRect rect;
    };
    std::vector<Placed> placed;
    // Only direct children are taken, so the parts inside a composite control are not checked
    // against one another.
    QList<QWidget*> controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The patch strip is what the strip's controls stand on, not a control of its own.
    if (auto* surface = window->findChild<PatchStrip*>(QString(), Qt::FindDirectChildrenOnly)) {
      controls.removeOne(surface);
      controls << surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    }
    for (QWidget* w : controls) {
      if (!w->isVisible()) continue;
      QRect rect(w->mapTo(window, QPoint(0, 0)), w->size());
      QString name = w->objectName();
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
        const QSize text = label->fontMetrics().size(0, label->text());
        // A label with text is measured by the text it draws, placed by the label's own alignment
        // inside its rectangle.
        rect = QStyle::alignedRect(Qt::LeftToRight, label->alignment(), text, rect);
        if (name.isEmpty()) name = label->text();
      }
      placed.push_back({name, rect});
    }
    // Every control must lie at least 5 pixels inside the window's edges.
    const QRect panel = window->rect().adjusted(5, 5, -5, -5);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_TRUE(panel.contains(placed[i].rect))
          << window->objectName().toStdString() << ": " << placed[i].name.toStdString();
      // Starting j at i + 1 checks each pair once.
      for (std::size_t j = i + 1; j < placed.size(); ++j) {
        EXPECT_FALSE(placed[i].rect.intersects(placed[j].rect))
            << window->objectName().toStdString() << ": " << placed[i].name.toStdString() << " and "
            << placed[j].name.toStdString();
      }
    }
  }
}

// Exit while real-time mode runs: the main window goes, and the strip and the board with it,
// ending the mode and letting go of the port on the way.
TEST_F(RealTime, ExitWithTheStripAndTheBoardOpenEndsTheModeCleanly) {
  main->EnterRealTime();
  QPointer<frmVQXEdit> strip = frmVQXEdit::Current();
  QPointer<frmMIDIBoard> board = frmMIDIBoard::Current();
  ASSERT_TRUE(strip && board);
  // The board's program change and the strip's edit make both windows use the port before Exit is
  // pressed.
  QTest::mouseClick(board->btnProgramChange[2], Qt::LeftButton);
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Volume), 4);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  ASSERT_TRUE(main->midiOutput()->isOpen());

  QTest::mouseClick(main->btnExit, Qt::LeftButton);
  EXPECT_FALSE(main->isVisible());
  // Exit hides the main window and closes the output before the window object is destroyed.
  EXPECT_FALSE(main->midiOutput()->isOpen());
  main.reset();
  // Destroying the main window also destroyed the strip and the board, so both QPointers are null
  // and neither class has a current window.
  EXPECT_TRUE(strip.isNull());
  EXPECT_TRUE(board.isNull());
  EXPECT_EQ(frmVQXEdit::Current(), nullptr);
  EXPECT_EQ(frmMIDIBoard::Current(), nullptr);
}
