// The receive and send windows against the simulated preamp, and the main window's input
// handlers.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "core/modMain.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "tests/TestSupport.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/common/Messages.h"
#include "ui/windows/frmMIDIBoard.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSysExReceive.h"
#include "ui/windows/frmSysExSend.h"
#include "ui/windows/frmTools.h"
#include "ui/windows/frmVQXEdit.h"
#include "ui/windows/frmWarning.h"
#include "ui/mdiMain.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

QByteArray bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

class DumpWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetShared();
    test::ClearLog();
    modMain().MidiInName = QString::fromLatin1(kSimulatorName);
    modMain().MidiOutName = QString::fromLatin1(kSimulatorName);
    SetMessageSink([this](MessageKind, const QString&, const QString& text) { messages << text; });
    main = std::make_unique<mdiMain>();
    main->setPorts(std::make_unique<SimulatorInputPort>(host),
                   std::make_unique<SimulatorOutputPort>(host));
    main->show();
    tools = static_cast<frmTools*>(main->toolsPanel());
    // The preamp's memory differs from the editor's, so a taken dump shows.
    host.device().loadFactory();
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != main.get() && w->isVisible() && w->parentWidget() == main.get()) w->close();
    }
    SetMessageSink({});
  }
  frmSysExReceive* receiveWindow() { return main->client()->findChild<frmSysExReceive*>(); }
  QString status() { return receiveWindow()->liqStatus->text(); }
  void startWaiting() {
    QTest::mouseClick(tools->btnReceiveSysEx, Qt::LeftButton);
    ASSERT_NE(receiveWindow(), nullptr);
    EXPECT_EQ(receiveWindow()->liqDevice->text(), QString::fromLatin1(kSimulatorName));
    EXPECT_EQ(status(), QStringLiteral("Start Dump"));
    QTest::mouseClick(receiveWindow()->btnReceive, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("Waiting for data..."));
  }

  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;
  QStringList messages;
};

}  // namespace

TEST_F(DumpWindows, ThePreampsDumpIsTakenOnOk) {
  startWaiting();
  host.requestDump();
  ASSERT_TRUE(test::WaitFor([&] { return receiveWindow()->btnOK->isVisible(); }, 5000, [&] { host.settle(); }));
  EXPECT_EQ(status(), QStringLiteral("SysEx Received"));
  EXPECT_TRUE(receiveWindow()->btnReceive->isEnabled());
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Open);  // stopped after the dump

  QTest::mouseClick(receiveWindow()->btnOK, Qt::LeftButton);
  EXPECT_EQ(bytes(BuildSysEx(modMain().PatchLibrary, modMain().MappingTable, 0)),
            bytes(host.device().dump()));
  EXPECT_EQ(main->stripPatch(), modMain().PatchLibrary[0]);
  // Not asked for real time: the patch list stays.
  EXPECT_TRUE(main->patchList()->isVisible());
  EXPECT_EQ(frmVQXEdit::Open(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(receiveWindow(), nullptr);
}

TEST_F(DumpWindows, WhatArrivesDecidesWhatTheDisplaySaysAndWhatOkTakes) {
  std::vector<uint8_t> dump = host.device().dump();
  std::vector<uint8_t> spoiled = dump;
  spoiled[100] ^= 0x01;  // a wrong checksum: still the preamp's dump
  std::vector<uint8_t> block = BuildSysEx(modMain().PatchLibrary, modMain().MappingTable, 3);
  std::vector<uint8_t> longer = dump;
  longer.insert(longer.end() - 1, 0x00);

  struct Case {
    const char* what;
    std::vector<QByteArray> batches;
    const char* status;
    bool ok;
  };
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
    for (const QByteArray& message : c.batches) emit main->midiInput()->messages({message});
    EXPECT_EQ(status(), QString::fromLatin1(c.status)) << c.what;
    EXPECT_EQ(receiveWindow()->btnOK->isVisible(), c.ok) << c.what;
    if (c.ok) {
      // OK takes the dump even when something foreign came after it.
      QTest::mouseClick(receiveWindow()->btnOK, Qt::LeftButton);
      EXPECT_EQ(modMain().PatchLibrary[0], host.device().patch(0)) << c.what;
      EXPECT_TRUE(messages.isEmpty()) << c.what;
    } else {
      QTest::mouseClick(receiveWindow()->btnClose, Qt::LeftButton);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::ResetShared();
    modMain().MidiInName = modMain().MidiOutName = QString::fromLatin1(kSimulatorName);
  }
}

TEST_F(DumpWindows, AShortMessageThatCameWithTheDumpGoesOnToThePreamp) {
  startWaiting();
  const std::size_t before = host.device().counters().programChanges;
  emit main->midiInput()->messages({bytes(host.device().dump()), QByteArray("\xC0\x05", 2)});
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Open);
  ASSERT_TRUE(test::WaitFor([&] { return host.device().counters().programChanges > before; }, 5000, [&] { host.settle(); }));
  EXPECT_EQ(host.device().currentPatch(), 5);
  // Before anything was received, a short message alone is not passed on.
  test::ResetShared();
  modMain().MidiInName = modMain().MidiOutName = QString::fromLatin1(kSimulatorName);
  emit main->midiInput()->messages({QByteArray("\xC0\x09", 2)});
  host.settle();
  EXPECT_NE(host.device().currentPatch(), 9);
}

TEST_F(DumpWindows, ProceedInTheWarningLeadsIntoRealTimeMode) {
  QTimer::singleShot(0, [&] {
    auto* warning = qobject_cast<frmWarning*>(QApplication::activeModalWidget());
    ASSERT_NE(warning, nullptr);
    QTest::mouseClick(warning->btnProceed, Qt::LeftButton);
  });
  QTest::mouseClick(tools->btnRealTime, Qt::LeftButton);
  ASSERT_TRUE(modMain().RealTimeRequested);
  ASSERT_NE(receiveWindow(), nullptr);
  QTest::mouseClick(receiveWindow()->btnReceive, Qt::LeftButton);
  host.requestDump();
  ASSERT_TRUE(test::WaitFor([&] { return receiveWindow()->btnOK->isVisible(); }, 5000, [&] { host.settle(); }));
  QTest::mouseClick(receiveWindow()->btnOK, Qt::LeftButton);
  EXPECT_FALSE(modMain().RealTimeRequested);
  EXPECT_FALSE(main->patchList()->isVisible());
  EXPECT_FALSE(main->picTop->isVisible());
  ASSERT_NE(frmVQXEdit::Open(), nullptr);
  EXPECT_NE(frmMIDIBoard::Open(), nullptr);
  frmVQXEdit::Open()->close();
  frmMIDIBoard::Open()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DumpWindows, TheSendWindowSaysSentOnlyOnceTheWireCarriedTheDump) {
  modMain().PatchLibrary[7].bytGain = 3;
  QTest::mouseClick(tools->btnSendSysEx, Qt::LeftButton);
  auto* send = main->client()->findChild<frmSysExSend*>();
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->liqDevice->text(), QString::fromLatin1(kSimulatorName));
  const std::vector<uint8_t> expected =
      BuildSysEx(modMain().PatchLibrary, modMain().MappingTable, 0);
  // Edits after the window opened are not in its dump.
  modMain().PatchLibrary[7].bytGain = 4;
  for (int round = 1; round <= 2; ++round) {
    QTest::mouseClick(send->btnSend, Qt::LeftButton);
    EXPECT_TRUE(send->liqDump->text().startsWith(QStringLiteral("Sending Data ... ")));
    EXPECT_TRUE(send->sending());
    ASSERT_TRUE(
        test::WaitFor([&] { return send->liqDump->text() == QStringLiteral("SysEx sent."); }, 5000, [&] { host.settle(); }));
    ASSERT_TRUE(test::WaitFor([&] {
      return host.device().counters().dumpsTaken == static_cast<std::size_t>(round);
    }, 5000, [&] { host.settle(); }));
    EXPECT_EQ(host.device().log().back().bytes, expected) << round;
    EXPECT_EQ(send->btnSend->value(), 1);
  }
  EXPECT_EQ(host.device().counters().overflowBytes, 0u);
}

TEST_F(DumpWindows, InputErrorsAreShownExceptTheHarmlessOnes) {
  emit main->midiInput()->error(8, QStringLiteral("buffer note"));
  emit main->midiInput()->error(0, QStringLiteral("nothing"));
  EXPECT_TRUE(messages.isEmpty());
  emit main->midiInput()->error(3, QStringLiteral("The MIDI device went away"));
  EXPECT_EQ(messages, QStringList{QStringLiteral("The MIDI device went away")});
}
