// The receive and send windows against the simulated preamp, and the main window's input
// handlers.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "context/DevicePacing.h"
#include "core/LibraryDocument.h"
#include "protocol/BlockSender.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/Messages.h"
#include "ui/mdiMain.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmMIDIBoard.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSysExReceive.h"
#include "ui/windows/frmSysExSend.h"
#include "ui/windows/frmTools.h"
#include "ui/windows/frmVQXEdit.h"
#include "ui/windows/frmWarning.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// Wraps dump bytes as a QByteArray, the form the input port's messages signal carries, and lets
// EXPECT_EQ compare dumps.
QByteArray bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Runs the main window against a SimulatorHost instead of a MIDI device; test::ScriptedUser
// supplies messages, questions and replies, which the tests read for boxes shown and set to answer
// questions.
class DumpWindows : public ::testing::Test, protected test::ScriptedUser {
 protected:
  void SetUp() override {
    test::ClearLog();
    // Each test starts with dumps going whole, whatever an earlier one stored.
    StorePacing(QString::fromLatin1(kSimulatorName), DevicePacing{});
    StorePacing(QString::fromLatin1(kDefaultOutputName), DevicePacing{});
    main = std::make_unique<mdiMain>();
    // Both settings name the simulator, so the receive and send windows show it as their device.
    main->context().editSettings()->MidiInName = QString::fromLatin1(kSimulatorName);
    main->context().editSettings()->MidiOutName = QString::fromLatin1(kSimulatorName);
    // Both ports run through host: what the editor sends reaches host.device(), and what the
    // simulator sends arrives on main->midiInput().
    main->setPorts(std::make_unique<SimulatorInputPort>(host),
                   std::make_unique<SimulatorOutputPort>(host));
    main->show();
    tools = static_cast<frmTools*>(main->toolsPanel());
    // The preamp's memory differs from the editor's, so a taken dump shows.
    host.device().loadFactory();
  }
  void TearDown() override {
    // The simulated preamp must have refused nothing; then windows still open under main are
    // closed.
    EXPECT_TRUE(test::NothingRefused(host.device()));
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != main.get() && w->isVisible() && w->parentWidget() == main.get()) w->close();
    }
  }
  LibraryDocument& library() { return main->context().library(); }
  // The texts of the message boxes shown so far.
  QStringList shown() const {
    QStringList texts;
    for (const test::Message& m : messages) texts << m.text;
    return texts;
  }
  // findChild finds the receive window only while it exists; once deleted it returns null.
  frmSysExReceive* receiveWindow() { return main->client()->findChild<frmSysExReceive*>(); }
  QString status() { return receiveWindow()->liqStatus->text(); }
  // Opens the receive window from the tools panel and starts waiting, checking the status goes
  // from "Start Dump" to "Waiting for data...". An ASSERT here returns only from this helper, not
  // from the test.
  void startWaiting() {
    QTest::mouseClick(tools->btnReceiveSysEx, Qt::LeftButton);
    ASSERT_NE(receiveWindow(), nullptr);
    EXPECT_EQ(receiveWindow()->liqDevice->text(), QString::fromLatin1(kSimulatorName));
    EXPECT_EQ(status(), QStringLiteral("Start Dump"));
    QTest::mouseClick(receiveWindow()->btnReceive, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("Waiting for data..."));
  }
  frmSysExSend* openSend() {
    QTest::mouseClick(tools->btnSendSysEx, Qt::LeftButton);
    return main->client()->findChild<frmSysExSend*>();
  }
  // The box of a check box, where a user clicks it.
  static void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  // Polls done for up to ms milliseconds, settling the simulator between polls so its queued bytes
  // move.
  bool settleUntil(const std::function<bool()>& done, int ms = 5000) {
    return test::WaitFor(done, ms, [&] { host.settle(); });
  }
  // The block numbers of the single-block messages the preamp took, oldest first.
  std::vector<int> blocksReceived() {
    std::vector<int> blocks;
    // Only messages of block size count; byte 6 holds the block number, after the five header
    // bytes and the 0x01.
    for (const SimulatedVqx::Received& r : host.device().log()) {
      if (r.bytes.size() == kBlockMessageSize) blocks.push_back(r.bytes[6]);
    }
    return blocks;
  }
  // The bytes of dump block k (1 to 10) in a whole dump.
  static std::vector<uint8_t> blockOf(const std::vector<uint8_t>& dump, int k) {
    // Offsets follow the whole dump: five header bytes, then kBlockSize bytes per block.
    const auto at = dump.begin() + 5 + static_cast<std::ptrdiff_t>(kBlockSize) * (k - 1);
    return {at, at + static_cast<std::ptrdiff_t>(kBlockSize)};
  }
  // Sets the pacing of the output chosen in the Options band, as a user does, and stores it.
  void storePacing(bool blocks, int pauseMs) {
    // Opens the Options band only when it is closed.
    if (!tools->optionsOpen()) QTest::mouseClick(tools->btnOption, Qt::LeftButton);
    ASSERT_TRUE(tools->chkPaced->isEnabled());
    // A tick toggles the box, so it is clicked only when its state differs; the pause field must
    // be enabled exactly when pacing is on.
    if (tools->chkPaced->isChecked() != blocks) tick(tools->chkPaced);
    ASSERT_EQ(tools->spnPause->isEnabled(), blocks);
    if (blocks) {
      tools->spnPause->setFocus();
      // Ctrl+A selects the old pause, so the typed digits replace it instead of adding to it.
      QTest::keyClick(tools->spnPause, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(tools->spnPause, QString::number(pauseMs));
    }
    // Store saves the setting for the output chosen in cboMIDIOut.
    QTest::mouseClick(tools->btnStore, Qt::LeftButton);
  }

  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;
};

}  // namespace

TEST_F(DumpWindows, ThePreampsDumpIsTakenOnOk) {
  startWaiting();
  // The simulated preamp sends its whole dump; settling moves it into the input.
  host.requestDump();
  ASSERT_TRUE(test::WaitFor([&] { return receiveWindow()->btnOK->isVisible(); }, 5000,
                            [&] { host.settle(); }));
  EXPECT_EQ(status(), QStringLiteral("SysEx Received"));
  EXPECT_TRUE(receiveWindow()->btnReceive->isEnabled());
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Open);  // stopped after the dump

  QTest::mouseClick(receiveWindow()->btnOK, Qt::LeftButton);
  // After OK the library's dump is byte for byte the preamp's.
  EXPECT_EQ(bytes(BuildSysEx(library().PatchLibrary(), library().MappingTable(), 0)),
            bytes(host.device().dump()));
  // The main strip shows patch 0 of the taken library, and the patch display points at it.
  EXPECT_EQ(main->stripPatch(), library().patch(0));
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 0);
  // One step, which undo takes back.
  EXPECT_TRUE(library().isModified());
  EXPECT_EQ(library().historySize(), 1u);
  // Not asked for real time: the patch list stays.
  EXPECT_TRUE(main->patchList()->isVisible());
  EXPECT_EQ(frmVQXEdit::Current(), nullptr);
  // Delivering deferred deletes destroys the closed window, so findChild comes back empty.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(receiveWindow(), nullptr);
}

TEST_F(DumpWindows, WhatArrivesDecidesWhatTheDisplaySaysAndWhatOkTakes) {
  std::vector<uint8_t> dump = host.device().dump();
  std::vector<uint8_t> spoiled = dump;
  spoiled[100] ^= 0x01;  // a wrong checksum: still the preamp's dump
  std::vector<uint8_t> block = BuildSysEx(library().PatchLibrary(), library().MappingTable(), 3);
  const PatchLibraryTable editors = library().PatchLibrary();
  // The editor's patch 0 must differ from the preamp's, or taking the dump would not show.
  ASSERT_NE(editors[0], host.device().patch(0));
  std::vector<uint8_t> longer = dump;
  // One zero before the end byte keeps the end byte last and makes 1317 bytes.
  longer.insert(longer.end() - 1, 0x00);

  struct Case {
    const char* what;
    std::vector<QByteArray> batches;
    const char* status;
    bool ok;
  };
  // A dump with a wrong checksum is still taken; a block message and a 1317-byte message are
  // refused with OK hidden; a foreign message after a dump changes the status but keeps OK and the
  // dump.
  const Case cases[] = {
      {"wrong checksums", {bytes(spoiled)}, "SysEx Received", true},
      {"a block message", {bytes(block)}, "Non VQX-1 SysEx", false},
      {"1317 bytes", {bytes(longer)}, "Non VQX-1 SysEx", false},
      {"a dump, then a foreign message",
       {bytes(dump), QByteArray("\xF0\x7E\x7F\x06\x01\xF7", 6)},
       "Non VQX-1 SysEx",
       true},
  };
  for (const Case& c : cases) {
    startWaiting();
    // Messages go straight onto the input port's signal, one emission per batch, without the
    // simulator.
    for (const QByteArray& message : c.batches) emit main->midiInput()->messages({message});
    EXPECT_EQ(status(), QString::fromLatin1(c.status)) << c.what;
    EXPECT_EQ(receiveWindow()->btnOK->isVisible(), c.ok) << c.what;
    if (c.ok) {
      // OK takes the dump even when something foreign came after it; the name stays.
      QTest::mouseClick(receiveWindow()->btnOK, Qt::LeftButton);
      PatchRecord taken = host.device().patch(0);
      // Only the values come from the preamp; patch 0 keeps the editor's name.
      taken.strName = editors[0].strName;
      EXPECT_EQ(library().patch(0), taken) << c.what;
      // No message box may be shown for a dump that is taken.
      EXPECT_TRUE(messages.empty()) << c.what;
      // Back to the editor's own library for the next case.
      main->Undo();
    } else {
      // Closing without OK must leave the library untouched, checked below for both branches.
      QTest::mouseClick(receiveWindow()->btnClose, Qt::LeftButton);
    }
    EXPECT_EQ(library().PatchLibrary(), editors) << c.what;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(DumpWindows, TheLibrarysNamesStayUnlessTheUserLetsThemGoAndUndoBringsAllBack) {
  // Three names of the user's, so keeping names has something to keep.
  library().setName(0, "Clean Rhythm");
  library().setName(12, "Crunch");
  library().setName(99, "Solo Boost");
  const PatchLibraryTable before = library().PatchLibrary();
  const MappingTableTable mappingBefore = library().MappingTable();
  struct Case {
    const char* what;
    std::function<void(frmSysExReceive*)> choose;
    bool kept;
  };
  // The box is on by default; turning it off by mouse or by keyboard both let the dump's generated
  // names replace the library's.
  const Case cases[] = {
      {"the box left as it is", nullptr, true},
      {"the box clicked off", [](frmSysExReceive* w) { tick(w->chkKeepNames); }, false},
      {"the box turned off from the keyboard",
       [](frmSysExReceive* w) {
         // Tabbing is counted from OK, so the test first waits for OK to take focus; at most three
         // Tabs reach the box.
         ASSERT_TRUE(test::WaitFor([&] { return w->btnOK->hasFocus(); }, 2000));
         // Tab goes on from OK round to the box.
         for (int i = 0; i < 3 && !w->chkKeepNames->hasFocus(); ++i) {
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         }
         ASSERT_TRUE(w->chkKeepNames->hasFocus());
         QTest::keyClick(w->chkKeepNames, Qt::Key_Space);
       },
       false},
  };
  for (const Case& c : cases) {
    startWaiting();
    frmSysExReceive* w = receiveWindow();
    EXPECT_TRUE(w->chkKeepNames->isChecked()) << c.what << ": on by default";
    EXPECT_EQ(w->chkKeepNames->text(), QStringLiteral("Keep the current names"));
    EXPECT_EQ(w->chkKeepNames->accessibleName(), QStringLiteral("Keep the current names"));
    host.requestDump();
    ASSERT_TRUE(settleUntil([&] { return w->btnOK->isVisible(); })) << c.what;
    if (c.choose) c.choose(w);
    EXPECT_EQ(w->chkKeepNames->isChecked(), c.kept) << c.what;
    QTest::mouseClick(w->btnOK, Qt::LeftButton);

    // The values and the mapping are the preamp's, the names the library's or generated ones.
    EXPECT_EQ(bytes(BuildSysEx(library().PatchLibrary(), library().MappingTable(), 0)),
              bytes(host.device().dump()))
        << c.what;
    for (const int p : {0, 12, 50, 99}) {
      // Kept names are those set before; otherwise patch p gets "Patch p" fitted by FitName.
      EXPECT_EQ(library().patch(p).strName,
                c.kept ? before[p].strName : FitName("Patch " + std::to_string(p)))
          << c.what << ", patch " << p;
    }
    // The main strip shows the name patch 0 ended up with, compared as decoded text.
    EXPECT_EQ(FromAnsi(main->stripPatch().strName), FromAnsi(library().patch(0).strName)) << c.what;
    // One undo returns names, values and mapping alike.
    main->Undo();
    EXPECT_EQ(library().PatchLibrary(), before) << c.what << ": undo gives names and values back";
    EXPECT_EQ(library().MappingTable(), mappingBefore) << c.what;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(DumpWindows, BeforeOkTheWindowSaysWhichPatchesTheDumpWouldChange) {
  // References to the live library, so dumpWith reads it as it is at each call.
  const PatchLibraryTable& ours = library().PatchLibrary();
  const MappingTableTable& ourMapping = library().MappingTable();
  // A dump of the library with the gain of `patches` changed, and one mapping entry if asked.
  const auto dumpWith = [&](std::initializer_list<int> patches, bool mapping) {
    PatchLibraryTable preamp = ours;
    MappingTableTable preampMapping = ourMapping;
    // XOR 1 flips the lowest bit, so each listed gain differs from the library's.
    for (const int p : patches) preamp[p].bytGain = static_cast<uint8_t>(ours[p].bytGain ^ 1);
    // (To + 1) % 100 changes entry 100 while keeping To below 100.
    if (mapping) preampMapping[100].To = static_cast<uint8_t>((ourMapping[100].To + 1) % 100);
    return bytes(BuildSysEx(preamp, preampMapping, 0));
  };
  struct Case {
    QByteArray dump;
    const char* line;
    const char* described;  // for the tooltip and screen readers, when the line says less
  };
  // Neighbouring patches join into a range with an en dash (7–9). With twelve patches the line
  // gives only a count, and the full list goes to the accessible description and the tooltip; the
  // tooltip is set only when the line says less.
  const Case cases[] = {
      {dumpWith({}, false), "Same values as the library", nullptr},
      {dumpWith({3}, false), "Differs from the library: patch 3", nullptr},
      {dumpWith({3, 7, 8, 9, 25}, true),
       "Differs from the library: patches 3, 7\u20139, 25 and the mapping table", nullptr},
      {dumpWith({}, true), "Differs from the library: the mapping table", nullptr},
      {dumpWith({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 98, 99}, false),
       "Differs from the library: 12 patches",
       "Differs from the library: patches 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 98\u201399"},
  };
  for (const Case& c : cases) {
    const QString line = QString::fromUtf8(c.line);
    startWaiting();
    frmSysExReceive* w = receiveWindow();
    EXPECT_FALSE(w->lblDifferences->isVisible()) << "nothing to compare while waiting";
    emit main->midiInput()->messages({c.dump});
    ASSERT_EQ(status(), QStringLiteral("SysEx Received")) << c.line;
    EXPECT_TRUE(w->lblDifferences->isVisible()) << c.line;
    EXPECT_EQ(w->lblDifferences->text(), line);
    const QString described = c.described ? QString::fromUtf8(c.described) : line;
    EXPECT_EQ(w->lblDifferences->accessibleDescription(), described);
    EXPECT_EQ(w->lblDifferences->toolTip(), c.described ? described : QString()) << c.line;
    // A foreign message after it leaves OK, and the line, with the dump OK would take.
    emit main->midiInput()->messages({QByteArray("\xF0\x7E\x7F\x06\x01\xF7", 6)});
    EXPECT_EQ(status(), QStringLiteral("Non VQX-1 SysEx"));
    EXPECT_EQ(w->lblDifferences->text(), line);
    QTest::mouseClick(w->btnClose, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The line follows the library while the user thinks it over.
  startWaiting();
  frmSysExReceive* w = receiveWindow();
  emit main->midiInput()->messages({dumpWith({3}, false)});
  ASSERT_EQ(w->lblDifferences->text(), QStringLiteral("Differs from the library: patch 3"));
  // Editing the library to match the dump makes the line say "same" without a new dump arriving.
  library().setValue(3, PatchField::Gain, library().patch(3).bytGain ^ 1);
  EXPECT_EQ(w->lblDifferences->text(), QStringLiteral("Same values as the library"));
  // Waiting anew leaves nothing to compare.
  QTest::mouseClick(w->btnReceive, Qt::LeftButton);
  // Receive again hides the line and empties its text.
  EXPECT_FALSE(w->lblDifferences->isVisible());
  EXPECT_TRUE(w->lblDifferences->text().isEmpty());
  // The only history step is the setValue above: comparing never changes the library.
  EXPECT_EQ(library().historySize(), 1u) << "the window only looks";
}

TEST_F(DumpWindows, AShortMessageThatCameWithTheDumpGoesOnToThePreamp) {
  startWaiting();
  // Counted first, so the wait below sees the program change forwarded after the dump.
  const std::size_t before = host.device().counters().programChanges;
  // A dump and a program change to 5 arrive in one batch; the short one goes on to the preamp and
  // the input stops receiving.
  emit main->midiInput()->messages({bytes(host.device().dump()), QByteArray("\xC0\x05", 2)});
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Open);
  ASSERT_TRUE(test::WaitFor([&] { return host.device().counters().programChanges > before; }, 5000,
                            [&] { host.settle(); }));
  EXPECT_EQ(host.device().currentPatch(), 5);
  // Waiting again, before anything new was received, a short message alone is not passed on
  // and the input keeps waiting: the earlier dump does not count.
  QTest::mouseClick(receiveWindow()->btnReceive, Qt::LeftButton);
  ASSERT_EQ(status(), QStringLiteral("Waiting for data..."));
  // A program change to 9 alone, after waiting anew, is held back.
  emit main->midiInput()->messages({QByteArray("\xC0\x09", 2)});
  host.settle();
  EXPECT_NE(host.device().currentPatch(), 9);
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Receiving);
}

TEST_F(DumpWindows, ProceedInTheWarningLeadsIntoRealTimeMode) {
  // The zero-delay timer fires from the next event loop to run, which lets it find the warning
  // while it is the active modal widget and press Proceed.
  QTimer::singleShot(0, [&] {
    auto* warning = qobject_cast<frmWarning*>(QApplication::activeModalWidget());
    ASSERT_NE(warning, nullptr);
    QTest::mouseClick(warning->btnProceed, Qt::LeftButton);
  });
  QTest::mouseClick(tools->btnRealTime, Qt::LeftButton);
  ASSERT_NE(receiveWindow(), nullptr);
  // Proceeding opens the receive window with RealTimeRequested set; the mode itself starts only
  // when the dump is taken.
  ASSERT_TRUE(receiveWindow()->RealTimeRequested);
  EXPECT_FALSE(main->context().realTime());
  QTest::mouseClick(receiveWindow()->btnReceive, Qt::LeftButton);
  host.requestDump();
  ASSERT_TRUE(test::WaitFor([&] { return receiveWindow()->btnOK->isVisible(); }, 5000,
                            [&] { host.settle(); }));
  PatchRecord taken = host.device().patch(0);
  taken.strName = library().patch(0).strName;
  // OK takes the dump and enters real-time mode: the patch list and picTop hide, and the edit
  // strip and MIDI board open.
  QTest::mouseClick(receiveWindow()->btnOK, Qt::LeftButton);
  EXPECT_EQ(library().patch(0), taken);
  EXPECT_TRUE(main->context().realTime());
  EXPECT_FALSE(main->patchList()->isVisible());
  EXPECT_FALSE(main->picTop->isVisible());
  ASSERT_NE(frmVQXEdit::Current(), nullptr);
  EXPECT_NE(frmMIDIBoard::Current(), nullptr);
  // Closing the edit strip ends the mode and gives the list and the main strip back.
  frmVQXEdit::Current()->close();
  EXPECT_FALSE(main->context().realTime());
  EXPECT_TRUE(main->patchList()->isVisible());
  EXPECT_TRUE(main->picTop->isVisible());
  frmMIDIBoard::Current()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DumpWindows, TheSendWindowSaysSentOnlyOnceTheWireCarriedTheDump) {
  // Gain 3 before the window opens; the loop then sets 4 and 9, so each send must carry the value
  // at press time.
  library().setValue(7, PatchField::Gain, 3);
  QTest::mouseClick(tools->btnSendSysEx, Qt::LeftButton);
  auto* send = main->client()->findChild<frmSysExSend*>();
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->liqDevice->text(), QString::fromLatin1(kSimulatorName));
  // The dump is the library as it is when Send is pressed, not when the window opened.
  for (const int gain : {4, 9}) {
    library().setValue(7, PatchField::Gain, gain);
    const std::vector<uint8_t> expected =
        BuildSysEx(library().PatchLibrary(), library().MappingTable(), 0);
    // dumpsTaken before the press, so the wait needs exactly one more dump.
    const std::size_t taken = host.device().counters().dumpsTaken;
    QTest::mouseClick(send->btnSend, Qt::LeftButton);
    // Right after the press the display says it is sending; it turns to "SysEx sent." only after
    // settling carries the bytes.
    EXPECT_TRUE(send->liqDump->text().startsWith(QStringLiteral("Sending Data ... ")));
    EXPECT_TRUE(send->sending());
    ASSERT_TRUE(
        test::WaitFor([&] { return send->liqDump->text() == QStringLiteral("SysEx sent."); }, 5000,
                      [&] { host.settle(); }));
    ASSERT_TRUE(test::WaitFor([&] { return host.device().counters().dumpsTaken == taken + 1; },
                              5000, [&] { host.settle(); }));
    // The last message the preamp received is the whole dump of the library at press time.
    EXPECT_EQ(host.device().log().back().bytes, expected) << gain;
    EXPECT_EQ(host.device().patch(7).bytGain, gain);
    EXPECT_EQ(send->btnSend->value(), 1);
  }
  // One question per press, asked before each send.
  EXPECT_EQ(questions.size(), 2);
  // The simulator counted no overflow bytes across both sends.
  EXPECT_EQ(host.device().counters().overflowBytes, 0u);
}

TEST_F(DumpWindows, SendAsksFirstAndNoLeavesThePreampAlone) {
  QTest::mouseClick(tools->btnSendSysEx, Qt::LeftButton);
  auto* send = main->client()->findChild<frmSysExSend*>();
  ASSERT_NE(send, nullptr);
  const QString shownBefore = send->liqDump->text();
  const std::vector<uint8_t> preamp = host.device().dump();
  // Answers the send question with No.
  replies = {Answer::No};
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  ASSERT_EQ(questions.size(), 1);
  // The question must name the preamp by the name checked here.
  EXPECT_TRUE(questions[0].contains(QStringLiteral("VQX-1"))) << questions[0].toStdString();
  EXPECT_FALSE(send->sending());
  EXPECT_EQ(send->liqDump->text(), shownBefore);
  host.settle();
  EXPECT_EQ(host.device().counters().dumpsTaken, 0u);
  EXPECT_EQ(host.device().dump(), preamp);
  // After No the output port is not even opened, and the preamp's memory is unchanged.
  EXPECT_FALSE(main->midiOutput()->isOpen());
}

TEST_F(DumpWindows, InputErrorsAreShownExceptTheHarmlessOnes) {
  // Errors 8 and 0 show nothing; error 3 shows its text in a message box.
  emit main->midiInput()->error(8, QStringLiteral("buffer note"));
  emit main->midiInput()->error(0, QStringLiteral("nothing"));
  EXPECT_TRUE(messages.empty());
  emit main->midiInput()->error(3, QStringLiteral("The MIDI device went away"));
  EXPECT_EQ(shown(), QStringList{QStringLiteral("The MIDI device went away")});
}

TEST_F(DumpWindows, ChangedPatchesOnlySendsThePatchBlocksThatDifferFromTheLastDumpSent) {
  frmSysExSend* send = openSend();
  ASSERT_NE(send, nullptr);
  // Nothing is known of the preamp's memory yet.
  EXPECT_FALSE(send->chkChanged->isEnabled());
  // With nothing sent yet, Changed patches stays disabled, with the kNoImage tooltip.
  EXPECT_EQ(send->chkChanged->toolTip(), QString::fromLatin1(frmSysExSend::kNoImage));
  EXPECT_TRUE(send->lblSince->text().isEmpty());
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] {
    return send->liqDump->text() == QStringLiteral("SysEx sent.") &&
           host.device().counters().dumpsTaken == 1;
  }));
  // After a whole dump the window knows what was sent, so Changed patches is enabled and lblSince
  // tells when it was sent.
  EXPECT_TRUE(send->chkChanged->isEnabled());
  EXPECT_TRUE(send->lblSince->text().startsWith(QStringLiteral("against the dump sent at ")))
      << send->lblSince->text().toStdString();
  // The whole dump of a send is followed by nothing.
  EXPECT_EQ(host.device().counters().programChanges, 0u);

  // Patch 30 lies in block 3, patch 80 in block 7.
  library().setValue(30, PatchField::Gain, library().patch(30).bytGain == 17 ? 16 : 17);
  // Each value toggles between two, so it differs from the last dump sent whatever it was.
  library().setValue(80, PatchField::Volume, library().patch(80).bytVolume == 2 ? 3 : 2);
  tick(send->chkChanged);
  ASSERT_TRUE(send->chkChanged->isChecked());
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  ASSERT_EQ(questions.size(), 2);
  // The second question lists the two blocks to send.
  EXPECT_TRUE(questions[1].contains(QStringLiteral("blocks 3, 7"))) << questions[1].toStdString();
  ASSERT_TRUE(
      settleUntil([&] { return !send->sending() && host.device().counters().blocksTaken == 2; }));
  EXPECT_EQ(send->liqDump->text(), QStringLiteral("SysEx sent."));
  // Two block messages are enough: the preamp's dump now equals the library's.
  EXPECT_EQ(host.device().dump(),
            BuildSysEx(library().PatchLibrary(), library().MappingTable(), 0));
  EXPECT_EQ(blocksReceived(), (std::vector<int>{3, 7}));
  EXPECT_EQ(host.device().counters().dumpsTaken, 1u);
  EXPECT_EQ(host.device().counters().programChanges, 0u) << "no program change was asked for";
  // The wire times fit 320 µs per byte at MIDI's 31250 baud: the 1316-byte whole dump takes 421
  // ms, and two 137-byte block messages, 274 bytes, take 88 ms. Patch ranges include patches that
  // straddle a block edge, as 25 does in block 3.
  EXPECT_EQ(send->lblReport->text(),
            QStringLiteral("Changed patches: 30, 80.\n"
                           "Sent blocks 3, 7 (patches 25\u201338, 76\u201389).\n"
                           "Wire time 88 ms instead of 421 ms for the whole dump: 333 ms saved."));

  // What went is now known to be there: a second press finds nothing to send.
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  // The last dump sent now matches the library, so the press sends nothing and asks nothing.
  EXPECT_EQ(send->liqDump->text(), QStringLiteral("Nothing changed"));
  EXPECT_EQ(questions.size(), 2);

  // A mapping entry changed: the mapping travels only in the whole dump, so that is what goes,
  // and both the question and the report say why.
  library().setMappingEntry(7, MappingEntry{42, 7}, QStringLiteral("Mapping"));
  // A patch changes too, yet because the mapping differs the whole dump goes, not block 3.
  library().setValue(30, PatchField::Bass, library().patch(30).bytBass == 3 ? 4 : 3);
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  ASSERT_EQ(questions.size(), 3);
  EXPECT_TRUE(questions[2].startsWith(QStringLiteral("The mapping table differs")))
      << questions[2].toStdString();
  ASSERT_TRUE(
      settleUntil([&] { return !send->sending() && host.device().counters().dumpsTaken == 2; }));
  // One more settle, so a block sent after the dump would have arrived before blocksTaken is
  // checked.
  host.settle();
  EXPECT_EQ(host.device().counters().blocksTaken, 2u) << "no block went alone";
  EXPECT_EQ(host.device().mapping(7).To, 42);
  EXPECT_EQ(send->lblReport->text(),
            QStringLiteral("The mapping table differs from what the VQX-1 holds, and it travels "
                           "only in the whole dump: sent the whole dump."));
  EXPECT_EQ(host.device().counters().programChanges, 0u);
}

TEST_F(DumpWindows, AProgramChangeFollowsTheSendOnlyWhenAskedFor) {
  // Program 17 before the window opens; the box text names it.
  main->context().setCurrentProgram(17);
  frmSysExSend* send = openSend();
  ASSERT_NE(send, nullptr);
  EXPECT_FALSE(send->chkProgram->isChecked());
  EXPECT_EQ(send->chkProgram->text(), QStringLiteral("Program change 17 afterwards"));
  // The window follows a program chosen while it is open.
  main->context().setCurrentProgram(16);
  EXPECT_EQ(send->chkProgram->text(), QStringLiteral("Program change 16 afterwards"));
  main->context().setCurrentProgram(17);
  // Ticked only after 17 is set back, so the program change sent is 17.
  tick(send->chkProgram);
  ASSERT_TRUE(send->chkProgram->isChecked());
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return host.device().counters().programChanges == 1; }));
  EXPECT_EQ(host.device().counters().dumpsTaken, 1u);
  // The program change comes after the dump, not before or within it.
  const auto& log = host.device().log();
  ASSERT_GE(log.size(), 2u);
  // The second-last message is the whole dump and the last the program change {0xC0, 17}.
  EXPECT_EQ(log[log.size() - 2].bytes.size(), kDumpSize);
  EXPECT_EQ(log.back().bytes, (std::vector<uint8_t>{0xC0, 17}));
  EXPECT_EQ(send->lblReport->text(), QStringLiteral("Then program change 17."));
  // Verify becomes available after the send.
  EXPECT_TRUE(send->btnVerify->isEnabled());
}

TEST_F(DumpWindows, APacedOutputGetsThePatchBlocksWithItsPauseOnceTheMappingIsKnown) {
  // Pacing on with a 100 ms pause for the simulator output, stored under its name.
  storePacing(true, 100);
  EXPECT_EQ(StoredPacing(QString::fromLatin1(kSimulatorName)), (DevicePacing{true, 100}));
  frmSysExSend* send = openSend();
  ASSERT_NE(send, nullptr);
  const std::vector<uint8_t> factory = host.device().dump();

  // What the preamp holds is not known: its mapping table may differ, and goes only whole.
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  // The first paced send asks as a whole dump, since nothing is known of the preamp's mapping, and
  // no block goes alone.
  ASSERT_FALSE(questions.isEmpty());
  EXPECT_TRUE(questions.back().startsWith(QStringLiteral("What the VQX-1 holds is not known")))
      << questions.back().toStdString();
  ASSERT_TRUE(
      settleUntil([&] { return !send->sending() && host.device().counters().dumpsTaken == 1; }));
  EXPECT_TRUE(blocksReceived().empty());

  // Now known: the eight patch blocks, each after the pause, the progress moving through them.
  for (int p : {3, 50, 99}) {
    // Gains of patches 3, 50 and 99 toggle between 5 and 6.
    library().setValue(p, PatchField::Gain, library().patch(p).bytGain == 5 ? 6 : 5);
  }
  const std::vector<uint8_t> expected =
      BuildSysEx(library().PatchLibrary(), library().MappingTable(), 0);
  std::vector<int> seen;
  // Records every value the bar takes.
  QObject::connect(send->prgBlocks, &QProgressBar::valueChanged, send,
                   [&](int v) { seen.push_back(v); });
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  // While blocks go, sending stays true, the bar shows and the close button reads Cancel.
  EXPECT_TRUE(send->sending());
  EXPECT_TRUE(send->prgBlocks->isVisible());
  EXPECT_EQ(send->btnCancel->caption(), QStringLiteral("Cancel"));
  // Eight blocks with 100 ms pauses, so the wait allows 10 s.
  ASSERT_TRUE(settleUntil(
      [&] { return !send->sending() && host.device().counters().blocksTaken == 8; }, 10000));
  // The bar starts at 0 and rises once per block to 8; blocks 1 to 8 go in order, and 9 and 10,
  // the mapping, never go alone.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(blocksReceived(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(host.device().dump(), expected);
  EXPECT_EQ(host.device().counters().dumpsTaken, 1u);
  EXPECT_EQ(host.device().counters().programChanges, 0u);
  // Each block message must come at least 0.1 after the one before it, the stored 100 ms pause.
  double last = -1;
  for (const SimulatedVqx::Received& r : host.device().log()) {
    if (r.bytes.size() != kBlockMessageSize) continue;
    if (last >= 0) {
      EXPECT_GE(r.time - last, 0.1) << "block " << int(r.bytes[6]);
    }
    last = r.time;
  }
  EXPECT_EQ(send->lblReport->text(),
            QStringLiteral("Sent blocks 1\u20138 of 8 (patches 0\u201399)."));
  EXPECT_EQ(send->liqDump->text(), QStringLiteral("SysEx sent."));
  EXPECT_EQ(send->btnCancel->caption(), QStringLiteral("Close"));

  // The preamp back at other sounds behind the editor's back, then a run cancelled midway.
  host.device().loadFactory();
  // The preamp holds the factory dump again while the window still counts the library as sent; a
  // new paced run then sends patch blocks until Cancel.
  ASSERT_EQ(host.device().dump(), factory);
  const std::size_t before = host.device().counters().blocksTaken;
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  // Cancel once the bar reaches 3, so at least three blocks went and fewer than eight.
  ASSERT_TRUE(settleUntil([&] { return send->prgBlocks->value() >= 3; }));
  QTest::mouseClick(send->btnCancel, Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return !send->sending(); }));
  EXPECT_TRUE(send->isVisible());
  const int sent = send->prgBlocks->value();
  ASSERT_GE(sent, 3);
  ASSERT_LT(sent, 8);
  // Blocks already on their way still arrive: the preamp must take exactly as many as the bar
  // shows, and no more.
  ASSERT_TRUE(settleUntil([&] { return host.device().counters().blocksTaken == before + sent; }));
  host.settle();
  EXPECT_EQ(host.device().counters().blocksTaken, before + sent);
  // Blocks 1 to sent hold the library's bytes, the rest still the factory's.
  for (int k = 1; k <= kPatchBlocks; ++k) {
    EXPECT_EQ(blockOf(host.device().dump(), k), blockOf(k <= sent ? expected : factory, k))
        << "block " << k;
  }
  EXPECT_EQ(send->lblReport->text(),
            QStringLiteral("Sent blocks 1\u2013%1 of 8 (patches 0\u2013%2); "
                           "cancelled.")
                .arg(sent)
                .arg(PatchesOfBlock(sent).second));
  EXPECT_EQ(send->liqDump->text(), QStringLiteral("Send cancelled"));
  // Escape now closes, as before.
  QTest::keyClick(send, Qt::Key_Escape);
  EXPECT_FALSE(send->isVisible());
}

TEST_F(DumpWindows, EachOutputKeepsItsOwnPacing) {
  // A 120 ms pause stored for the simulator.
  storePacing(true, 120);
  // Another output, chosen in the list, shows its own (none), and keeps what is set for it.
  tools->cboMIDIOut->setFocus();
  // Key_Up picks the entry above the simulator, the default output.
  QTest::keyClick(tools->cboMIDIOut, Qt::Key_Up);
  ASSERT_EQ(tools->cboMIDIOut->currentText(), QString::fromLatin1(kDefaultOutputName));
  // The default output has no stored pacing yet, so the box is off and the pause disabled.
  EXPECT_FALSE(tools->chkPaced->isChecked());
  EXPECT_FALSE(tools->spnPause->isEnabled());
  storePacing(true, 40);
  EXPECT_EQ(StoredPacing(QString::fromLatin1(kDefaultOutputName)), (DevicePacing{true, 40, 0}));
  EXPECT_EQ(StoredPacing(QString::fromLatin1(kSimulatorName)), (DevicePacing{true, 120, 0}));
  // Back on the simulator, its stored 120 ms shows again.
  QTest::keyClick(tools->cboMIDIOut, Qt::Key_Down);
  EXPECT_TRUE(tools->chkPaced->isChecked());
  EXPECT_EQ(tools->spnPause->value(), 120);
  // Off again: the window sends the whole dump as before.
  storePacing(false, 0);
  // Turning pacing off keeps the stored pause of 120.
  EXPECT_EQ(StoredPacing(QString::fromLatin1(kSimulatorName)), (DevicePacing{false, 120, 0}));
}
