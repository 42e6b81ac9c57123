// The real-time road through the editor's windows over real MIDI ports: the editor on RtMidi
// JACK ports, the simulated preamp on ports of its own. After each step the preamp's memory
// must be the library's dump.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/MidiMonitor.h"
#include "protocol/RealTimeSender.h"
#include "protocol/RtMidiPorts.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatedVqx.h"
#include "sim/SimulatorNode.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/Messages.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmMIDIBoard.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSysExReceive.h"
#include "ui/windows/frmTools.h"
#include "ui/windows/frmVQXEdit.h"
#include "ui/windows/frmWarning.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// Long enough for a loaded machine; a JACK cycle can keep a message back for a while.
constexpr int kWaitMs = 15000;

// Real Time Control on the Tools panel, then Proceed on the warning: the receive window opens
// for the dump that starts real-time mode.
frmSysExReceive* askForRealTime(mdiMain& main) {
  auto* tools = qobject_cast<frmTools*>(main.toolsPanel());
  if (!tools) {
    ADD_FAILURE() << "no Tools panel";
    return nullptr;
  }
  bool warned = false;
  QTimer::singleShot(0, [&] {
    auto* warning = qobject_cast<frmWarning*>(QApplication::activeModalWidget());
    ASSERT_NE(warning, nullptr);
    warned = true;
    QTest::mouseClick(warning->btnProceed, Qt::LeftButton);
  });
  QTest::mouseClick(tools->btnRealTime, Qt::LeftButton);
  EXPECT_TRUE(warned);
  return main.client()->findChild<frmSysExReceive*>();
}

}  // namespace

TEST(RealTimeOverJack, EveryStepReachesThePreampByteForByte) {
  SetMessageSink([](MessageKind, const QString&, const QString& text) {
    ADD_FAILURE() << "message box: " << text.toStdString();
  });
  const QString name = QStringLiteral("VQX-1 Road %1").arg(QCoreApplication::applicationPid());
  SimulatorNode node(QStringLiteral("jack"), name);
  const auto settle = [&] { node.settle(); };
  node.device().loadFactory();

  mdiMain main;
  main.setPorts(std::make_unique<RtMidiInputPort>(QStringLiteral("jack")),
                std::make_unique<RtMidiOutputPort>(QStringLiteral("jack")));
  EditorSettings settings = main.context().settings();
  settings.MidiInName = name + QStringLiteral(" Out:out");
  settings.MidiOutName = name + QStringLiteral(":in");
  settings.MidiChannel = 1;
  main.context().setSettings(settings);
  main.show();
  const LibraryDocument& library = main.context().library();
  auto preampHoldsTheLibrary = [&] {
    return node.device().dump() == BuildSysEx(library.PatchLibrary(), library.MappingTable(), 0);
  };

  // Real Time Control, Proceed, Start Dump, the dump, OK.
  frmSysExReceive* receive = askForRealTime(main);
  ASSERT_NE(receive, nullptr);
  QTest::mouseClick(receive->btnReceive, Qt::LeftButton);
  // JACK makes the connection in one of its next cycles, later on a busy machine: like a
  // user who sees nothing arrive, press the preamp's dump button again.
  for (int press = 0; press < 10 && !receive->btnOK->isVisible(); ++press) {
    node.sendDump();
    test::WaitFor([&] { return receive->btnOK->isVisible(); }, 1000, settle);
  }
  ASSERT_TRUE(receive->btnOK->isVisible());
  QTest::mouseClick(receive->btnOK, Qt::LeftButton);
  frmVQXEdit* strip = frmVQXEdit::Current();
  frmMIDIBoard* board = frmMIDIBoard::Current();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(board, nullptr);
  EXPECT_FALSE(main.patchList()->isVisible());
  ASSERT_TRUE(test::WaitFor(preampHoldsTheLibrary, kWaitMs, settle)) << "after the dump";

  // A board button: bank 2, button 5 sends program 25 and loads the mapped patch.
  QTest::mouseClick(board->btnBankUp, Qt::LeftButton);
  QTest::mouseClick(board->btnBankUp, Qt::LeftButton);
  QTest::mouseClick(board->btnProgramChange[5], Qt::LeftButton);
  const int mapped = library.MappingTable()[25].To;
  EXPECT_EQ(strip->patchStrip()->patchDisplay()->value(), mapped);
  ASSERT_TRUE(
      test::WaitFor([&] { return node.device().currentPatch() == mapped; }, kWaitMs, settle));
  EXPECT_EQ(main.context().CurrentProgram(), 25);

  // Bars dragged, lamps clicked: the library changes at once and the preamp follows.
  std::vector<int> everyGain(21);
  std::iota(everyGain.begin(), everyGain.end(), 0);
  test::DragBarThrough(strip->patchStrip()->bar(PatchField::Gain), everyGain);
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Bass), 13);
  // The lamps take no clicks while a block is on the wire.
  ASSERT_TRUE(test::WaitFor([&] { return !strip->sender()->busy(); }, kWaitMs, settle));
  QTest::mouseClick(strip->patchStrip()->channelLamp(2), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor(preampHoldsTheLibrary, kWaitMs, settle)) << "after the edits";
  EXPECT_EQ(library.patch(mapped).bytGain, 20);
  EXPECT_EQ(library.patch(mapped).bytChannel, 2);
  ASSERT_TRUE(test::WaitFor([&] { return !strip->sender()->busy(); }, kWaitMs, settle));
  QTest::mouseClick(strip->patchStrip()->bassShiftLamp(), Qt::LeftButton);
  EXPECT_EQ(library.patch(mapped).bolBassShift != kOff, strip->ShownBassShift != 0);
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Effect), 9);
  ASSERT_TRUE(test::WaitFor(preampHoldsTheLibrary, kWaitMs, settle))
      << "after Bass Shift and Effect";
  // Every edit ends with the board's program change, so the preamp stays on program 25.
  EXPECT_TRUE(test::WaitFor(
      [&] {
        return node.device().log().back().bytes == std::vector<uint8_t>{0xC0, 25};
      },
      kWaitMs, settle));
  EXPECT_TRUE(test::NothingRefused(node.device()));
  EXPECT_EQ(node.device().counters().overflowBytes, 0u);

  // Close brings the patch list back; the board stays.
  QTest::mouseClick(strip->btnClose, Qt::LeftButton);
  EXPECT_TRUE(main.patchList()->isVisible());
  EXPECT_TRUE(main.picTop->isVisible());
  EXPECT_NE(frmMIDIBoard::Current(), nullptr);
  frmMIDIBoard::Current()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetMessageSink({});
}

namespace {

// The outside preamp (python-rtmidi) and the files through which the test talks to it.
class OutsidePeer {
 public:
  OutsidePeer() {
    const std::vector<uint8_t> factory = [] {
      SimulatedVqx preamp;
      preamp.loadFactory();
      return preamp.dump();
    }();
    test::WriteFile(dir.path("initial.syx"), bytes(factory));
    tag = QString::number(QCoreApplication::applicationPid());
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VQX_PEER_DIR "/preamp_rt_peer.py"), tag, dir.path("initial.syx"),
                   dir.path()});
  }
  ~OutsidePeer() {
    test::WriteFile(dir.path("quit"), "quit");
    if (!process.waitForFinished(5000)) process.kill();
  }
  // Why the outside preamp cannot run here; empty when it can. Debian's rtmidi module works
  // only with Debian's own interpreter.
  static QString missing() {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
      return QStringLiteral("no system python3");
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import rtmidi")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
      return QStringLiteral("no rtmidi module for the system python3 (Debian's python3-rtmidi)");
    }
    return {};
  }
  static QByteArray bytes(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
  }
  bool ready() const { return QFile::exists(dir.path("ready")); }
  QByteArray memory() const { return test::ReadFile(dir.path("memory.syx")); }
  QString programs() const { return QString::fromLatin1(test::ReadFile(dir.path("programs"))); }
  int rejected() const { return test::ReadFile(dir.path("rejected")).toInt(); }
  QStringList taken() const {
    return QString::fromLatin1(test::ReadFile(dir.path("taken")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  void pressDump() { test::WriteFile(dir.path("send"), "send"); }

  test::TempDir dir;
  QString tag;
  QProcess process;
};

}  // namespace

TEST(RealTimeOverJack, AnOutsidePreampHoldsTheLibraryAfterEveryStep) {
  if (const QString missing = OutsidePeer::missing(); !missing.isEmpty()) {
    // CI installs python3-rtmidi with everything else: there the road is always walked.
    if (qEnvironmentVariableIsSet("CI")) FAIL() << missing.toStdString();
    GTEST_SKIP() << missing.toStdString();
  }
  SetMessageSink([](MessageKind, const QString&, const QString& text) {
    ADD_FAILURE() << "message box: " << text.toStdString();
  });
  OutsidePeer peer;
  ASSERT_TRUE(test::WaitFor([&] { return peer.ready(); }, kWaitMs)) << "the outside preamp came up";

  mdiMain main;
  main.setPorts(std::make_unique<RtMidiInputPort>(QStringLiteral("jack")),
                std::make_unique<RtMidiOutputPort>(QStringLiteral("jack")));
  EditorSettings settings = main.context().settings();
  settings.MidiInName = QStringLiteral("PeerRT %1 Out:out").arg(peer.tag);
  settings.MidiOutName = QStringLiteral("PeerRT %1:in").arg(peer.tag);
  settings.MidiChannel = 1;
  main.context().setSettings(settings);
  // What the editor puts out, to be set beside what the preamp took.
  main.context().monitor().setRecording(true);
  main.show();
  const LibraryDocument& library = main.context().library();
  auto expected = [&] {
    return OutsidePeer::bytes(BuildSysEx(library.PatchLibrary(), library.MappingTable(), 0));
  };
  auto agrees = [&] { return peer.memory() == expected(); };
  // Which bytes differ, for the failure message.
  auto differences = [&] {
    const QByteArray have = peer.memory();
    const QByteArray want = expected();
    QString text = QStringLiteral("peer %1 bytes, rejected %2, programs [%3]; differ at")
                       .arg(have.size())
                       .arg(peer.rejected())
                       .arg(peer.programs());
    for (qsizetype i = 0; i < std::min(have.size(), want.size()); ++i) {
      if (have[i] != want[i])
        text += QStringLiteral(" %1(%2/%3)")
                    .arg(i)
                    .arg(int(uint8_t(have[i])))
                    .arg(int(uint8_t(want[i])));
    }
    return text.toStdString();
  };

  frmSysExReceive* receive = askForRealTime(main);
  ASSERT_NE(receive, nullptr);
  QTest::mouseClick(receive->btnReceive, Qt::LeftButton);
  for (int press = 0; press < 10 && !receive->btnOK->isVisible(); ++press) {
    peer.pressDump();
    test::WaitFor([&] { return receive->btnOK->isVisible(); }, 1000);
  }
  ASSERT_TRUE(receive->btnOK->isVisible());
  QTest::mouseClick(receive->btnOK, Qt::LeftButton);
  frmVQXEdit* strip = frmVQXEdit::Current();
  frmMIDIBoard* board = frmMIDIBoard::Current();
  ASSERT_TRUE(strip && board);
  ASSERT_TRUE(test::WaitFor(agrees, kWaitMs)) << "after the dump";

  QTest::mouseClick(board->btnBankUp, Qt::LeftButton);
  QTest::mouseClick(board->btnProgramChange[7], Qt::LeftButton);  // program 17
  ASSERT_TRUE(
      test::WaitFor([&] { return peer.programs().endsWith(QStringLiteral("17")); }, kWaitMs));
  ASSERT_TRUE(test::WaitFor(agrees, kWaitMs))
      << "after the board loaded patch " << strip->patchStrip()->patchDisplay()->value();

  std::vector<int> everyVolume(21);
  std::iota(everyVolume.rbegin(), everyVolume.rend(), 0);
  test::DragBarThrough(strip->patchStrip()->bar(PatchField::Volume), everyVolume);
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Presence), 2);
  ASSERT_TRUE(test::WaitFor([&] { return !strip->sender()->busy(); }, kWaitMs));
  QTest::mouseClick(strip->patchStrip()->channelLamp(3), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return !strip->sender()->busy(); }, kWaitMs));
  QTest::mouseClick(strip->patchStrip()->bassShiftLamp(), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor(agrees, kWaitMs)) << "after the edits: " << differences();
  EXPECT_TRUE(
      test::WaitFor([&] { return peer.programs().endsWith(QStringLiteral("17")); }, kWaitMs));
  EXPECT_EQ(peer.rejected(), 0);
  // Every message the editor put out reached the preamp, once and in order. One lost on the
  // way can leave the memory agreeing all the same (a block that went again unchanged), and a
  // block the next edit brings can hide it for good: a preamp that missed an edit for a moment
  // was out of step with the screen.
  const auto putOut = [&] {
    QStringList out;
    for (const MonitorEntry& entry : main.context().monitor().entries()) {
      if (entry.direction == MidiDirection::Out && !entry.failed)
        out << QString::fromLatin1(entry.bytes.toHex());
    }
    return out;
  };
  EXPECT_TRUE(test::WaitFor([&] { return peer.taken().size() >= putOut().size(); }, kWaitMs));
  EXPECT_EQ(peer.taken(), putOut());
  QTest::mouseClick(strip->btnClose, Qt::LeftButton);
  if (frmMIDIBoard::Current()) frmMIDIBoard::Current()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetMessageSink({});
}
