// The Tools panel and the store dialog, driven through their controls. The file dialogs are
// answered through the dialog class, and message boxes are caught instead of shown.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "core/Startup.h"
#include "core/clsRegistry.h"
#include "core/modMain.h"
#include "files/modFileHandling.h"
#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/common/Messages.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmTools.h"
#include "ui/mdiMain.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// A MIDI system without any device.
class NoOutput : public MidiOutputPort {
 public:
  int deviceCount() override { return 0; }
  QString deviceName(int) override { return {}; }
  bool isOpen() const override { return false; }
  void open(int) override {}
  void close() override {}
  void send(const MidiMessage&) override {}
};
class NoInput : public MidiInputPort {
 public:
  int deviceCount() override { return 0; }
  QString deviceName(int) override { return {}; }
  State state() const override { return Closed; }
  void open(int) override {}
  void close() override {}
  void start() override {}
  void stop() override {}
  void reset() override {}
};

class Tools : public ::testing::Test, protected test::ScriptedUser {
 protected:
  void SetUp() override {
    test::ResetShared();
    test::ClearLog();
    QSettings().clear();
    modMain().LibraryPath = dir.path();
  }
  void start(bool devices = true) {
    if (devices) {
      main = test::OpenOnSimulator(host);
    } else {
      main = std::make_unique<mdiMain>();
      main->setPorts(std::make_unique<NoInput>(), std::make_unique<NoOutput>());
      main->show();
    }
    tools = static_cast<frmTools*>(main->toolsPanel());
    ASSERT_NE(tools, nullptr);
  }
  void click(ButtonEx* button) { QTest::mouseClick(button, Qt::LeftButton); }
  QString row(int r) { return main->patchList()->liqPatch(r)->text(); }

  test::TempDir dir;
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;
};

}  // namespace

TEST_F(Tools, SaveThenLoadBringsTheLibraryBackAndShowsPatchZero) {
  start();
  modMain().PatchLibrary[0].setName("Clean Intro");
  modMain().PatchLibrary[42].bytGain = 17;
  answers.push_back(dir.path("songs"));  // typed without the extension
  click(tools->btnSave);
  ASSERT_TRUE(QFile::exists(dir.path("songs.vqx")));
  EXPECT_EQ(requests.value(0), QStringLiteral("Save VQX-Editor Data"));

  const PatchLibraryTable saved = modMain().PatchLibrary;
  modMain().PatchLibrary[0].setName("Changed");
  modMain().PatchLibrary[42].bytGain = 3;
  main->patchList()->scrPatches()->setValue(50);
  answers.push_back(dir.path("songs.vqx"));
  click(tools->btnLoad);
  EXPECT_EQ(modMain().PatchLibrary, saved);
  EXPECT_EQ(main->liqName->text(), QStringLiteral("Clean Intro    "));
  EXPECT_EQ(main->digPatch->value(), 0);
  EXPECT_TRUE(row(0).startsWith(QStringLiteral("00 Clean Intro")));
  EXPECT_TRUE(messages.empty());
}

TEST_F(Tools, AFailedLoadSaysWhyAndChangesNothing) {
  start();
  test::WriteFile(dir.path("broken.vqx"), QByteArray("[Patch 0]\nName=x\nChannel=banana\n"));
  for (const QString& file : {dir.path("missing.vqx"), dir.path("broken.vqx")}) {
    messages.clear();
    main->txtName->setText(QStringLiteral("Unsaved edit"));
    main->liqName->setText(QStringLiteral("Unsaved edit"));
    main->patchList()->scrPatches()->setValue(30);
    const PatchLibraryTable before = modMain().PatchLibrary;
    answers.push_back(file);
    click(tools->btnLoad);
    ASSERT_EQ(messages.size(), 1u) << file.toStdString();
    EXPECT_EQ(messages[0].kind, MessageKind::Critical);
    EXPECT_EQ(messages[0].title, QStringLiteral("VQX-Editor"));
    EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(file)));
    EXPECT_EQ(modMain().PatchLibrary, before);
    EXPECT_EQ(main->liqName->text(), QStringLiteral("Unsaved edit"));
    EXPECT_EQ(main->patchList()->scrPatches()->value(), 30);
  }
  // A cancelled dialog does nothing at all.
  messages.clear();
  click(tools->btnLoad);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Tools, ASaveThatCannotBeWrittenSaysSo) {
  start();
  answers.push_back(dir.path("no/such/folder/songs.vqx"));
  click(tools->btnSave);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Critical);
  EXPECT_TRUE(messages[0].text.contains(QStringLiteral("songs.vqx")));
}

TEST_F(Tools, SysExExportAndImportGoThroughThePopUps) {
  start();
  modMain().PatchLibrary[0].bytVolume = 19;
  modMain().MappingTable[9] = {55, 66};
  const PatchLibraryTable exported = modMain().PatchLibrary;
  click(tools->btnExport);
  EXPECT_TRUE(tools->picExport->isVisible());
  answers.push_back(dir.path("memory"));
  click(tools->btnSysExExport);
  EXPECT_FALSE(tools->picExport->isVisible());
  EXPECT_EQ(QFile(dir.path("memory.syx")).size(), 1316);

  modMain().PatchLibrary[0].bytVolume = 2;
  modMain().MappingTable[9] = {1, 1};
  click(tools->btnImport);
  EXPECT_TRUE(tools->picImport->isVisible());
  EXPECT_FALSE(tools->picExport->isVisible());
  answers.push_back(dir.path("memory.syx"));
  click(tools->btnSysExImport);
  EXPECT_FALSE(tools->picImport->isVisible());
  EXPECT_EQ(modMain().PatchLibrary[0].bytVolume, 19);
  EXPECT_EQ(modMain().MappingTable[9], (MappingEntry{55, 66}));
  EXPECT_EQ(main->digVolume->value(), 19);

  // A file of the wrong size is refused with the reader's own words.
  test::WriteFile(dir.path("short.syx"), QByteArray(100, '\x01'));
  answers.push_back(dir.path("short.syx"));
  click(tools->btnImport);
  click(tools->btnSysExImport);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.startsWith(QString::fromLatin1(kSyxSizeMessage)));
  EXPECT_EQ(modMain().PatchLibrary[0].bytVolume, 19);
}

TEST_F(Tools, APatchTravelsThroughItsFileIntoTheStripNotTheLibrary) {
  start();
  int16_t first = 20;
  main->patchList()->UpdatePatch(first);
  QTest::mouseDClick(main->patchList()->liqPatch(3), Qt::LeftButton);  // patch 23
  QTest::mouseClick(main->imgChannel[3], Qt::LeftButton);
  main->scrGain->setValue(4);
  main->scrBass->setValue(12);
  click(tools->btnExport);
  answers.push_back(dir.path("lead.vqe"));
  click(tools->btnPatchExport);
  ASSERT_TRUE(QFile::exists(dir.path("lead.vqe")));

  main->subPatchLoad(modMain().PatchLibrary[61], 61);
  const PatchLibraryTable before = modMain().PatchLibrary;
  click(tools->btnImport);
  answers.push_back(dir.path("lead.vqe"));
  click(tools->btnPatchImport);
  EXPECT_EQ(main->digPatch->value(), 61);
  EXPECT_EQ(main->Channel, 3);
  EXPECT_EQ(main->digGain->value(), 4);
  EXPECT_EQ(main->digBass->value(), 5);
  EXPECT_EQ(modMain().PatchLibrary, before);
  EXPECT_EQ(main->patchList()->scrPatches()->value(), 61);
}

TEST_F(Tools, TheSpreadsheetExportConfirmsWithItsOwnTitle) {
  start();
  click(tools->btnExport);
  answers.push_back(dir.path("sheet"));
  click(tools->btnExcelExport);
  ASSERT_TRUE(QFile::exists(dir.path("sheet.xls")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Information);
  EXPECT_EQ(messages[0].title, QStringLiteral("Excel Class"));
}

TEST_F(Tools, ThePopUpsCloseOnAPressOnTheWindow) {
  start();
  click(tools->btnImport);
  ASSERT_TRUE(tools->picImport->isVisible());
  QTest::mousePress(tools, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  QTest::mouseRelease(tools, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_FALSE(tools->picImport->isVisible());
  // The buttons without a command do nothing.
  click(tools->btnHelp);
  click(tools->btnImport);
  click(tools->btnImportMapping);
  EXPECT_TRUE(requests.isEmpty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(Tools, DeviceCommandsShowOnlyWithDevices) {
  start(false);
  EXPECT_FALSE(modMain().MidiInAvailable);
  EXPECT_FALSE(modMain().MidiOutAvailable);
  for (QWidget* w :
       {static_cast<QWidget*>(tools->btnReceiveSysEx), static_cast<QWidget*>(tools->btnRealTime),
        static_cast<QWidget*>(tools->btnSendSysEx), static_cast<QWidget*>(tools->btnMIDIBoard),
        static_cast<QWidget*>(tools->lblRealTime)}) {
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  }
  click(tools->btnOption);
  EXPECT_TRUE(tools->optionsOpen());
  EXPECT_FALSE(tools->cboMIDIIn->isVisible());
  EXPECT_FALSE(tools->cboMIDIOut->isVisible());
  EXPECT_FALSE(tools->lblMIDIChannel->isVisible());
  // Store then writes only the version and the path.
  click(tools->btnStore);
  const clsRegistry registry;
  const auto root = RegistryRoot::CurrentUser;
  EXPECT_FALSE(
      registry.GetStringValue(root, kSettingsKey, QStringLiteral("Version"), {}).isEmpty());
  EXPECT_EQ(
      registry.GetStringValue(root, kSettingsKey, QStringLiteral("Path"), QStringLiteral("?")),
      dir.path());
  EXPECT_EQ(registry.GetStringValue(root, kSettingsKey, QStringLiteral("MIDI Out"),
                                    QStringLiteral("none")),
            QStringLiteral("none"));
}

TEST_F(Tools, OptionsListTheDevicesAndStoreKeepsTheChoice) {
  modMain().MidiOutName = QStringLiteral("a device that went away");
  modMain().MidiChannel = 3;
  start();
  for (QWidget* w :
       {static_cast<QWidget*>(tools->btnReceiveSysEx), static_cast<QWidget*>(tools->btnRealTime),
        static_cast<QWidget*>(tools->btnSendSysEx), static_cast<QWidget*>(tools->btnMIDIBoard)}) {
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  }
  EXPECT_FALSE(tools->btnStore->isEnabled());
  click(tools->btnOption);
  ASSERT_TRUE(tools->optionsOpen());
  EXPECT_TRUE(tools->btnStore->isEnabled());
  EXPECT_EQ(tools->cboMIDIIn->count(), 1);
  EXPECT_EQ(tools->cboMIDIIn->currentText(), QStringLiteral("VQX-1 Simulator"));
  ASSERT_EQ(tools->cboMIDIOut->count(), 2);
  EXPECT_EQ(tools->cboMIDIOut->itemText(0), QStringLiteral("Default MIDI Output"));
  // The stored device is gone: the first entry is chosen.
  EXPECT_EQ(tools->cboMIDIOut->currentIndex(), 0);
  EXPECT_EQ(tools->cboMIDIChannel->count(), 16);
  EXPECT_EQ(tools->cboMIDIChannel->currentText(), QStringLiteral("3"));
  EXPECT_EQ(tools->liqPath->text(), dir.path());

  tools->cboMIDIOut->setCurrentIndex(1);
  tools->cboMIDIChannel->setCurrentIndex(9);
  answers.push_back(dir.path("sounds"));
  QDir().mkpath(dir.path("sounds"));
  click(tools->btnPath);
  EXPECT_EQ(tools->liqPath->text(), dir.path("sounds"));
  EXPECT_EQ(modMain().LibraryPath, dir.path());  // only Store applies it
  // A cancelled folder choice keeps what the display shows.
  click(tools->btnPath);
  EXPECT_EQ(tools->liqPath->text(), dir.path("sounds"));

  click(tools->btnStore);
  EXPECT_EQ(modMain().LibraryPath, dir.path("sounds"));
  EXPECT_EQ(modMain().MidiOutName, QStringLiteral("VQX-1 Simulator"));
  EXPECT_EQ(modMain().MidiInName, QStringLiteral("VQX-1 Simulator"));
  EXPECT_EQ(modMain().MidiChannel, 10);
  EXPECT_TRUE(tools->optionsOpen());

  // A new start reads the choice back and shows it.
  test::ResetShared();
  Main();
  EXPECT_EQ(modMain().LibraryPath, dir.path("sounds"));
  EXPECT_EQ(modMain().MidiOutName, QStringLiteral("VQX-1 Simulator"));
  EXPECT_EQ(modMain().MidiChannel, 10);
  click(tools->btnOption);
  EXPECT_FALSE(tools->optionsOpen());
  EXPECT_FALSE(tools->cboMIDIOut->isEnabled());
  click(tools->btnOption);
  EXPECT_EQ(tools->cboMIDIOut->currentText(), QStringLiteral("VQX-1 Simulator"));
  EXPECT_EQ(tools->cboMIDIChannel->currentText(), QStringLiteral("10"));
}

TEST_F(Tools, TheStoreDialogWritesTheStripIntoTheChosenPatch) {
  start();
  struct Case {
    int current;
    int target;  // -1: leave the bar alone
    int stored;
    int listAt;
  };
  for (const Case c : {Case{37, -1, 37, 37}, Case{12, 95, 95, 90}}) {
    main->subPatchLoad(modMain().PatchLibrary[c.current], static_cast<uint8_t>(c.current));
    main->liqName->setText(QStringLiteral("Edited"));
    main->scrTreble->setValue(2);
    QTest::mouseClick(main->imgBassShift, Qt::LeftButton);
    const int16_t bassShift = main->BassShift;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<frmPatchStore*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->digWasPatch->value(), c.current);
      EXPECT_EQ(dialog->digToPatch->value(), c.current);
      if (c.target >= 0) dialog->scrPatch->setValue(c.target);
      QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    click(main->btnStore);
    const PatchRecord& p = modMain().PatchLibrary[c.stored];
    EXPECT_EQ(p.strName, std::string("Edited         "));
    EXPECT_EQ(p.bytTreble, 2);
    EXPECT_EQ(p.bolBassShift, bassShift);
    EXPECT_EQ(modMain().StorePatchNumber, c.listAt);
    EXPECT_EQ(main->patchList()->scrPatches()->value(), c.listAt);
    EXPECT_TRUE(row(c.stored - c.listAt).contains(QStringLiteral("Edited"))) << c.stored;
  }
  // Cancel stores nothing.
  const PatchLibraryTable before = modMain().PatchLibrary;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<frmPatchStore*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  });
  click(main->btnStore);
  EXPECT_FALSE(modMain().DialogResult);
  EXPECT_EQ(modMain().PatchLibrary, before);
}

TEST_F(Tools, TheDefaultOutputChosenInTheOptionsIsFoundAgainByItsName) {
  start();
  click(tools->btnOption);
  tools->cboMIDIOut->setCurrentIndex(0);
  click(tools->btnStore);
  ASSERT_EQ(modMain().MidiOutName, QStringLiteral("Default MIDI Output"));
  MidiOutputPort& out = *main->midiOutput();
  const auto device = FindOutputDevice(out, modMain().MidiOutName);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(*device, kDefaultOutputIndex);
  out.open(*device);
  EXPECT_TRUE(out.isOpen());
  EXPECT_NO_THROW(out.send(ProgramChange(1, 7)));
}
