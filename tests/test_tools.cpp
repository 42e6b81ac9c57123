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
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "context/EditorContext.h"
#include "core/LibraryDocument.h"
#include "core/Startup.h"
#include "core/clsRegistry.h"
#include "files/modFileHandling.h"
#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/Messages.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmTools.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// A MIDI system without any device.
class NoOutput : public MidiOutputPort {
 public:
  // Reports no devices, is never open and ignores every call, so start(false) leaves the editor
  // without MIDI output devices.
  int deviceCount() override { return 0; }
  QString deviceName(int) override { return {}; }
  bool isOpen() const override { return false; }
  void open(int) override {}
  void close() override {}
  void send(const MidiMessage&) override {}
};
// Reports no devices and stays Closed, so no input device can be chosen.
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

// As the tests use it, ScriptedUser's answers queue feeds the file dialogs, and an empty queue
// acts as a cancelled dialog. replies answers the questions in turn, and requests, questions and
// messages record the dialog titles, the question texts and the message boxes that came up.
class Tools : public ::testing::Test, protected test::ScriptedUser {
 protected:
  // Clears the stored QSettings so that what one test stored cannot reach the next.
  void SetUp() override {
    test::ClearLog();
    QSettings().clear();
  }
  // With devices the editor runs on the simulator host; without, it gets ports that report none
  // and is shown by hand.
  void start(bool devices = true) {
    if (devices) {
      main = test::OpenOnSimulator(host);
    } else {
      main = std::make_unique<mdiMain>();
      main->setPorts(std::make_unique<NoInput>(), std::make_unique<NoOutput>());
      main->show();
    }
    // Points the library path at the temp folder, so the file dialogs start there.
    editSettings()->LibraryPath = dir.path();
    // toolsPanel() gives a base pointer; the tests need the frmTools controls.
    tools = static_cast<frmTools*>(main->toolsPanel());
    ASSERT_NE(tools, nullptr);
  }
  void click(ButtonEx* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Row r of the visible list shows the patch at the scroll value plus r: scrolled to 20, row 3 is
  // patch 23.
  QString row(int r) { return main->patchList()->liqPatch(r)->text(); }
  LibraryDocument& library() { return main->context().library(); }
  const EditorSettings& settings() { return main->context().settings(); }
  EditorContext::SettingsEdit editSettings() { return main->context().editSettings(); }
  // Renames the strip's patch in the name box, as the user does.
  void typeName(const QString& name) {
    // A click on the name display opens the name box, and selecting all makes the typed name
    // replace the old one. Return commits it as an edit of the strip, not of the library.
    QTest::mouseClick(main->patchStrip()->nameDisplay(), Qt::LeftButton);
    main->patchStrip()->nameBox()->selectAll();
    QTest::keyClicks(main->patchStrip()->nameBox(), name);
    QTest::keyClick(main->patchStrip()->nameBox(), Qt::Key_Return);
  }
  // What the title strip and the window title say, and what they should say for `name`.
  QStringList shownTitle() { return {main->lblFile->text(), main->windowTitle()}; }
  // The title strip shows the name alone; the window title adds the editor's name.
  static QStringList title(const QString& name) {
    return {name, name + QStringLiteral(" - VQX-Editor")};
  }

  test::TempDir dir;
  // host is declared before main, so main and the simulator ports it holds are destroyed first
  // while their host still exists.
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;
};

}  // namespace

TEST_F(Tools, SaveThenLoadBringsTheLibraryBackAndShowsPatchZero) {
  start();
  LibraryDocument& lib = library();
  lib.setName(0, "Clean Intro");
  lib.setValue(42, PatchField::Gain, 17);
  // The answer has no extension; the saved file gets ".vqx".
  answers.push_back(dir.path("songs"));  // typed without the extension
  click(tools->btnSave);
  ASSERT_TRUE(QFile::exists(dir.path("songs.vqx")));
  EXPECT_EQ(requests.value(0), QStringLiteral("Save VQX-Editor Data"));
  EXPECT_FALSE(lib.isModified());
  EXPECT_EQ(lib.fileName(), dir.path("songs.vqx"));

  const PatchLibraryTable saved = lib.PatchLibrary();
  lib.setName(0, "Changed");
  lib.setValue(42, PatchField::Gain, 3);
  // The list is scrolled away so that the load's return to patch 0 can be seen.
  main->patchList()->scrPatches()->setValue(50);
  answers.push_back(dir.path("songs.vqx"));
  // The library was changed after the save, so the load first asks about saving it.
  click(tools->btnLoad);
  // The changes since the save are the user's to give up (the stand-in answers Don't Save).
  EXPECT_EQ(questions, QStringList{QStringLiteral("Save changes to songs.vqx?")});
  EXPECT_EQ(lib.PatchLibrary(), saved);
  EXPECT_FALSE(lib.isModified());
  // Patch 0 is loaded into the strip, its name padded to 15 characters.
  EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), QStringLiteral("Clean Intro    "));
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 0);
  EXPECT_EQ(main->patchList()->scrPatches()->value(), 0);
  EXPECT_TRUE(row(0).startsWith(QStringLiteral("00 Clean Intro"))) << row(0).toStdString();
  EXPECT_TRUE(messages.empty());
}

TEST_F(Tools, AFailedLoadSaysWhyAndChangesNothing) {
  start();
  LibraryDocument& lib = library();
  // "banana" is no number, so this file fails to load although it exists.
  test::WriteFile(dir.path("broken.vqx"), QByteArray("[Patch 0]\nName=x\nChannel=banana\n"));
  // An edit on the strip that was never stored survives a load that failed.
  typeName(QStringLiteral("Unsaved edit"));
  ASSERT_TRUE(main->context().strip().pending());
  for (const QString& file : {dir.path("missing.vqx"), dir.path("broken.vqx")}) {
    messages.clear();
    // The list is scrolled to 30 before each load, to show a failed load leaves the scroll as it
    // was.
    main->patchList()->scrPatches()->setValue(30);
    const PatchLibraryTable before = lib.PatchLibrary();
    answers.push_back(file);
    click(tools->btnLoad);
    ASSERT_EQ(messages.size(), 1u) << file.toStdString();
    EXPECT_EQ(messages[0].kind, MessageKind::Critical);
    EXPECT_EQ(messages[0].title, QStringLiteral("VQX-Editor"));
    // The path is shown with the platform's own separators.
    EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(file)));
    EXPECT_EQ(lib.PatchLibrary(), before);
    EXPECT_TRUE(lib.fileName().isEmpty());
    // The typed name only reached the strip, so the library was never changed and holds no undo
    // step.
    EXPECT_FALSE(lib.canUndo());
    EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), QStringLiteral("Unsaved edit   "));
    EXPECT_TRUE(main->context().strip().pending());
    EXPECT_EQ(main->patchList()->scrPatches()->value(), 30);
  }
  // A cancelled dialog does nothing at all.
  messages.clear();
  // No answer is queued, so the file dialog acts as cancelled.
  click(tools->btnLoad);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), QStringLiteral("Unsaved edit   "));
}

TEST_F(Tools, LoadOverUnsavedWorkAsksFirstAndCancelLeavesEverythingAsItWas) {
  start();
  LibraryDocument& lib = library();
  PatchLibraryTable fromFile = lib.PatchLibrary();
  fromFile[0].setName("From the file");
  ASSERT_TRUE(WriteLibraryFile(dir.path("other.vqx"), fromFile, lib.MappingTable()));
  ASSERT_TRUE(WriteLibraryFile(dir.path("third.vqx"), lib.PatchLibrary(), lib.MappingTable()));
  lib.setName(0, "Mine");
  main->patchList()->scrPatches()->setValue(40);
  const PatchLibraryTable mine = lib.PatchLibrary();

  // Cancel at the save question stops the load before any file dialog opens.
  replies = {Answer::Cancel};
  answers.push_back(dir.path("other.vqx"));
  click(tools->btnLoad);
  EXPECT_EQ(questions, QStringList{QStringLiteral("Save changes to Untitled?")});
  // The answer queued just above is still waiting for the next load.
  EXPECT_TRUE(requests.isEmpty());  // no file dialog either
  EXPECT_EQ(lib.PatchLibrary(), mine);
  EXPECT_TRUE(lib.isModified());
  EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), QStringLiteral("Mine           "));
  EXPECT_EQ(shownTitle(), title(QStringLiteral("Untitled *")));
  EXPECT_EQ(main->patchList()->scrPatches()->value(), 40);

  // Don't Save gives the work up and loads (the file answer queued above is still waiting).
  replies = {Answer::Discard};
  // Picks up the "other.vqx" answer queued for the cancelled load.
  click(tools->btnLoad);
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(requests.size(), 1);
  EXPECT_EQ(lib.PatchLibrary(), fromFile);
  EXPECT_FALSE(lib.isModified());
  EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), QStringLiteral("From the file  "));
  EXPECT_EQ(shownTitle(), title(QStringLiteral("other.vqx")));

  // Save writes the work to the library's own file, without a dialog, before the next is read.
  lib.setValue(3, PatchField::Gain, 19);
  // Save here writes to other.vqx, the library's file; only the file dialog of the load adds a
  // request.
  replies = {Answer::Save};
  answers.push_back(dir.path("third.vqx"));
  click(tools->btnLoad);
  EXPECT_EQ(questions.value(2), QStringLiteral("Save changes to other.vqx?"));
  EXPECT_EQ(requests.size(), 2);
  PatchLibraryTable written;
  MappingTableTable writtenMapping;
  // Reading other.vqx back shows the edit was saved before third.vqx replaced the library.
  ASSERT_TRUE(ReadLibraryFile(dir.path("other.vqx"), written, writtenMapping));
  EXPECT_EQ(written[3].bytGain, 19);
  EXPECT_EQ(lib.fileName(), dir.path("third.vqx"));
  // third.vqx was written before any edit, so its patch 3 lacks the gain of 19.
  EXPECT_NE(lib.patch(3).bytGain, 19);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Tools, TheTitleNamesTheLibraryAndMarksWorkNotSaved) {
  start();
  EXPECT_EQ(shownTitle(), title(QStringLiteral("Untitled")));
  library().setValue(1, PatchField::Volume, 3);
  // A change to the library marks the name with " *".
  EXPECT_EQ(shownTitle(), title(QStringLiteral("Untitled *")));
  answers.push_back(dir.path("songs"));
  click(tools->btnSave);
  EXPECT_EQ(shownTitle(), title(QStringLiteral("songs.vqx")));

  // An edit on the strip is work too; moving the bar back takes it away again.
  const int gain = main->patchStrip()->bar(PatchField::Gain)->value();
  // The title follows the strip edit itself, not just the library: moving the bar back to its
  // value clears the mark again.
  test::DragBarTo(main->patchStrip()->bar(PatchField::Gain), gain + 1);
  EXPECT_EQ(shownTitle(), title(QStringLiteral("songs.vqx *")));
  test::DragBarTo(main->patchStrip()->bar(PatchField::Gain), gain);
  EXPECT_EQ(shownTitle(), title(QStringLiteral("songs.vqx")));

  // Undo back to the saved state is not marked; redo away from it is.
  library().setName(2, "After save");
  EXPECT_EQ(shownTitle(), title(QStringLiteral("songs.vqx *")));
  // Undo reaches the state that was saved, so the mark goes.
  main->Undo();
  EXPECT_EQ(shownTitle(), title(QStringLiteral("songs.vqx")));
  main->Redo();
  EXPECT_EQ(shownTitle(), title(QStringLiteral("songs.vqx *")));
}

TEST_F(Tools, SaveInTheExitQuestionWritesTheLibraryBeforeTheEditorCloses) {
  start();
  library().setName(7, "Keep me");
  // The library has no file yet: Save asks for one, and cancelling that keeps the editor.
  replies = {Answer::Save};
  // The library has no file yet, so Save opens the file dialog. No answer is queued, so it acts as
  // cancelled and the editor stays open.
  click(main->btnExit);
  EXPECT_EQ(questions, QStringList{QStringLiteral("Save changes to Untitled?")});
  EXPECT_EQ(requests, QStringList{QStringLiteral("Save VQX-Editor Data")});
  EXPECT_TRUE(main->isVisible());

  replies = {Answer::Save};
  // This time the dialog is answered, so the save goes through and the editor closes.
  answers.push_back(dir.path("kept"));
  click(main->btnExit);
  EXPECT_FALSE(main->isVisible());
  PatchLibraryTable written;
  MappingTableTable mapping;
  ASSERT_TRUE(ReadLibraryFile(dir.path("kept.vqx"), written, mapping));
  // Name as typed, padded to 15 characters.
  EXPECT_EQ(written[7].strName, std::string("Keep me        "));
}

TEST_F(Tools, ASaveThatCannotBeWrittenSaysSo) {
  start();
  library().setName(1, "Not written");
  // The folder does not exist, so the save cannot be written.
  answers.push_back(dir.path("no/such/folder/songs.vqx"));
  click(tools->btnSave);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MessageKind::Critical);
  // One critical message that names the file.
  EXPECT_TRUE(messages[0].text.contains(QStringLiteral("songs.vqx")));
  // The work is still not saved anywhere.
  EXPECT_TRUE(library().isModified());
  EXPECT_TRUE(library().fileName().isEmpty());
}

TEST_F(Tools, SysExExportAndImportGoThroughThePopUps) {
  start();
  LibraryDocument& lib = library();
  lib.setValue(0, PatchField::Volume, 19);
  lib.setMappingEntry(9, MappingEntry{55, 66}, QStringLiteral("setup"));
  // Export opens its pop-up, and choosing a command closes it again.
  click(tools->btnExport);
  EXPECT_TRUE(tools->picExport->isVisible());
  answers.push_back(dir.path("memory"));
  click(tools->btnSysExExport);
  EXPECT_FALSE(tools->picExport->isVisible());
  // The dump file is 1316 bytes.
  EXPECT_EQ(QFile(dir.path("memory.syx")).size(), 1316);

  // The library is changed after the export, so the import must bring the exported values back.
  lib.setValue(0, PatchField::Volume, 2);
  lib.setMappingEntry(9, MappingEntry{1, 1}, QStringLiteral("setup"));
  click(tools->btnImport);
  EXPECT_TRUE(tools->picImport->isVisible());
  // Opening the import pop-up closes the export one.
  EXPECT_FALSE(tools->picExport->isVisible());
  answers.push_back(dir.path("memory.syx"));
  click(tools->btnSysExImport);
  EXPECT_FALSE(tools->picImport->isVisible());
  // The import replaces the library: the work in it is the user's to give up first.
  EXPECT_EQ(questions, QStringList{QStringLiteral("Save changes to Untitled?")});
  EXPECT_EQ(lib.patch(0).bytVolume, 19);
  EXPECT_EQ(lib.MappingTable()[9], (MappingEntry{55, 66}));
  // The strip shows patch 0 from the imported library.
  EXPECT_EQ(main->patchStrip()->display(PatchField::Volume)->value(), 19);

  // A file of the wrong size is refused with the reader's own words.
  test::WriteFile(dir.path("short.syx"), QByteArray(100, '\x01'));
  // The answer is queued before the pop-up opens, to be taken by the file dialog of the import.
  answers.push_back(dir.path("short.syx"));
  click(tools->btnImport);
  click(tools->btnSysExImport);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.startsWith(QString::fromLatin1(kSyxSizeMessage)));
  // The refused file left the library as the earlier import made it.
  EXPECT_EQ(lib.patch(0).bytVolume, 19);
}

TEST_F(Tools, ImportingADumpOverNamedPatchesAsksWhetherTheNamesStay) {
  start();
  // The dump: other values and another mapping, and no names.
  LibraryDocument preamp;
  preamp.setValue(0, PatchField::Volume, 19);
  preamp.setValue(12, PatchField::Gain, 3);
  preamp.setMappingEntry(9, MappingEntry{55, 66}, QStringLiteral("setup"));
  ASSERT_TRUE(WriteSYX(preamp, dir.path("memory.syx"), 0));
  library().setName(0, "Clean Rhythm");
  library().setName(12, "Crunch");
  const PatchLibraryTable before = library().PatchLibrary();
  const MappingTableTable mappingBefore = library().MappingTable();

  // taken says whether the import goes through; kept says whether the current names stay.
  struct Case {
    const char* what;
    Answer reply;
    bool taken;
    bool kept;
  };
  const Case cases[] = {
      {"keep the names", Answer::Yes, true, true},
      {"generated names", Answer::No, true, false},
      {"cancel", Answer::Cancel, false, true},
  };
  for (const Case& c : cases) {
    const char* what = c.what;
    // The history size before the import, so a cancelled import can be shown to add no step.
    const std::size_t steps = library().historySize();
    questions.clear();
    // The first reply answers the save question, since the library holds unsaved names; the second
    // answers the names question.
    replies = {Answer::Discard, c.reply};
    answers.push_back(dir.path("memory.syx"));
    click(tools->btnImport);
    click(tools->btnSysExImport);
    ASSERT_EQ(questions.size(), 2) << what;
    EXPECT_EQ(questions[1], QStringLiteral("The dump holds no patch names. Keep the current names "
                                           "of the library, or name the patches \"Patch 0\" to "
                                           "\"Patch 99\"?"));
    EXPECT_FALSE(tools->picImport->isVisible()) << what;
    EXPECT_TRUE(messages.empty()) << what << ": called off is no failure";
    // Cancel at the names question leaves library and history as they were, and shows no message.
    if (!c.taken) {
      EXPECT_EQ(library().PatchLibrary(), before) << what;
      EXPECT_EQ(library().historySize(), steps) << what;
      continue;
    }
    EXPECT_EQ(library().patch(0).bytVolume, 19) << what;
    EXPECT_EQ(library().patch(12).bytGain, 3) << what;
    EXPECT_EQ(library().MappingTable()[9], (MappingEntry{55, 66})) << what;
    // Generated names are padded to 15 characters like any name.
    EXPECT_EQ(library().patch(12).strName, c.kept ? before[12].strName : "Patch 12       ") << what;
    const QString first = c.kept ? QStringLiteral("Clean Rhythm") : QStringLiteral("Patch 0");
    EXPECT_EQ(main->patchStrip()->nameDisplay()->text().trimmed(), first) << what;
    EXPECT_TRUE(row(0).startsWith(QStringLiteral("00 ") + first))
        << what << ": " << row(0).toStdString();
    // The names go or stay with the import, in one step.
    EXPECT_EQ(library().undoText(), QStringLiteral("Import SysEx")) << what;
    // Undo after each taken case brings the library back to before, so every case starts from the
    // same library.
    main->Undo();
    EXPECT_EQ(library().PatchLibrary(), before) << what;
    EXPECT_EQ(library().MappingTable(), mappingBefore) << what;
  }
}

TEST_F(Tools, APatchTravelsThroughItsFileIntoTheStripNotTheLibrary) {
  start();
  LibraryDocument& lib = library();
  int16_t first = 20;
  // Scrolls the list to 20, so its fourth row is patch 23.
  main->patchList()->UpdatePatch(first);
  QTest::mouseDClick(main->patchList()->liqPatch(3), Qt::LeftButton);  // patch 23
  ASSERT_EQ(main->patchStrip()->patchDisplay()->value(), 23);
  // Channel lamp 3 sets the strip's channel, checked after the import.
  QTest::mouseClick(main->patchStrip()->channelLamp(3), Qt::LeftButton);
  test::DragBarTo(main->patchStrip()->bar(PatchField::Gain), 4);
  test::DragBarTo(main->patchStrip()->bar(PatchField::Bass), 12);
  click(tools->btnExport);
  answers.push_back(dir.path("lead.vqe"));
  // The typed name already ends in ".vqe", and the file keeps it.
  click(tools->btnPatchExport);
  ASSERT_TRUE(QFile::exists(dir.path("lead.vqe")));

  // Loads patch 61 into the strip with no edit pending, so the import below can be told apart from
  // it.
  main->subPatchLoad(lib.patch(61), 61);
  ASSERT_FALSE(main->context().strip().pending());
  const PatchLibraryTable before = lib.PatchLibrary();
  click(tools->btnImport);
  answers.push_back(dir.path("lead.vqe"));
  click(tools->btnPatchImport);
  // The strip keeps patch 61 but takes the file's values: bar 12 shows as 5 here, as bar 5 shows
  // as -2 further down.
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 61);
  EXPECT_EQ(main->Channel, 3);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Gain)->value(), 4);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Bass)->value(), 5);
  // The library itself is untouched by a patch import.
  EXPECT_EQ(lib.PatchLibrary(), before);
  EXPECT_FALSE(lib.isModified());
  // Until it is stored it is an edit of the strip.
  EXPECT_TRUE(main->context().strip().pending());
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
  // The spreadsheet export confirms with an information box under its own title.
  EXPECT_EQ(messages[0].title, QStringLiteral("Excel Class"));
}

TEST_F(Tools, ThePopUpsCloseOnAPressOnTheWindow) {
  start();
  click(tools->btnImport);
  ASSERT_TRUE(tools->picImport->isVisible());
  // A press and release on the panel itself, away from the pop-up, closes it.
  QTest::mousePress(tools, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  QTest::mouseRelease(tools, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_FALSE(tools->picImport->isVisible());
  // The buttons without a command do nothing.
  click(tools->btnHelp);
  click(tools->btnImport);
  // Neither command opens a dialog or shows a message.
  click(tools->btnImportMapping);
  EXPECT_TRUE(requests.isEmpty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(Tools, DeviceCommandsShowOnlyWithDevices) {
  start(false);
  // With NoInput and NoOutput the settings record no MIDI devices.
  EXPECT_FALSE(settings().MidiInAvailable);
  EXPECT_FALSE(settings().MidiOutAvailable);
  for (QWidget* w :
       {static_cast<QWidget*>(tools->btnReceiveSysEx), static_cast<QWidget*>(tools->btnRealTime),
        static_cast<QWidget*>(tools->btnSendSysEx), static_cast<QWidget*>(tools->btnMIDIBoard),
        static_cast<QWidget*>(tools->lblRealTime)}) {
    // Every device command is hidden when there are no devices.
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  }
  click(tools->btnOption);
  EXPECT_TRUE(tools->optionsOpen());
  EXPECT_FALSE(tools->cboMIDIIn->isVisible());
  EXPECT_FALSE(tools->cboMIDIOut->isVisible());
  EXPECT_FALSE(tools->lblMIDIChannel->isVisible());
  // Store then writes only the version and the path.
  click(tools->btnStore);
  // Read back through clsRegistry from the current user's settings key.
  const clsRegistry registry;
  const auto root = RegistryRoot::CurrentUser;
  EXPECT_FALSE(
      registry.GetStringValue(root, kSettingsKey, QStringLiteral("Version"), {}).isEmpty());
  EXPECT_EQ(
      registry.GetStringValue(root, kSettingsKey, QStringLiteral("Path"), QStringLiteral("?")),
      dir.path());
  // No output was stored, so the default given to the read comes back.
  EXPECT_EQ(registry.GetStringValue(root, kSettingsKey, QStringLiteral("MIDI Out"),
                                    QStringLiteral("none")),
            QStringLiteral("none"));
}

TEST_F(Tools, OptionsListTheDevicesAndStoreKeepsTheChoice) {
  start();
  // A stored output name that no device carries.
  editSettings()->MidiOutName = QStringLiteral("a device that went away");
  editSettings()->MidiChannel = 3;
  for (QWidget* w :
       {static_cast<QWidget*>(tools->btnReceiveSysEx), static_cast<QWidget*>(tools->btnRealTime),
        static_cast<QWidget*>(tools->btnSendSysEx), static_cast<QWidget*>(tools->btnMIDIBoard)}) {
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  }
  // Store is disabled until the options are open.
  EXPECT_FALSE(tools->btnStore->isEnabled());
  click(tools->btnOption);
  ASSERT_TRUE(tools->optionsOpen());
  EXPECT_TRUE(tools->btnStore->isEnabled());
  EXPECT_EQ(tools->cboMIDIIn->count(), 1);
  EXPECT_EQ(tools->cboMIDIIn->currentText(), QStringLiteral("VQX-1 Simulator"));
  // The output list holds the default entry first and then the simulator.
  ASSERT_EQ(tools->cboMIDIOut->count(), 2);
  EXPECT_EQ(tools->cboMIDIOut->itemText(0), QStringLiteral("Default MIDI Output"));
  // The stored device is gone: the first entry is chosen.
  EXPECT_EQ(tools->cboMIDIOut->currentIndex(), 0);
  EXPECT_EQ(tools->cboMIDIChannel->count(), 16);
  // The channel list shows channel numbers as text; index 9 below is channel 10.
  EXPECT_EQ(tools->cboMIDIChannel->currentText(), QStringLiteral("3"));
  EXPECT_EQ(tools->liqPath->text(), dir.path());

  tools->cboMIDIOut->setCurrentIndex(1);
  tools->cboMIDIChannel->setCurrentIndex(9);
  answers.push_back(dir.path("sounds"));
  // The folder exists before the chooser is answered with it.
  QDir().mkpath(dir.path("sounds"));
  click(tools->btnPath);
  EXPECT_EQ(tools->liqPath->text(), dir.path("sounds"));
  EXPECT_EQ(settings().LibraryPath, dir.path());  // only Store applies it
  // A cancelled folder choice keeps what the display shows.
  click(tools->btnPath);
  EXPECT_EQ(tools->liqPath->text(), dir.path("sounds"));

  // Counts each settingsChanged the context sends.
  QSignalSpy announced(&main->context(), &EditorContext::settingsChanged);
  click(tools->btnStore);
  EXPECT_EQ(announced.count(), 1);
  EXPECT_EQ(settings().LibraryPath, dir.path("sounds"));
  EXPECT_EQ(settings().MidiOutName, QStringLiteral("VQX-1 Simulator"));
  EXPECT_EQ(settings().MidiInName, QStringLiteral("VQX-1 Simulator"));
  // Index 9 chosen above gives channel 10.
  EXPECT_EQ(settings().MidiChannel, 10);
  // Stored again as they are, nothing changed and nothing is announced.
  click(tools->btnStore);
  EXPECT_EQ(announced.count(), 1);
  EXPECT_TRUE(tools->optionsOpen());
  // Closing the options also disables their lists.
  click(tools->btnOption);
  EXPECT_FALSE(tools->optionsOpen());
  EXPECT_FALSE(tools->cboMIDIOut->isEnabled());

  // A new start reads the choice back and shows it.
  main.reset();
  main = std::make_unique<mdiMain>();
  // Main() is given a copy of the new window's settings; the checks after it show it comes back
  // with the stored choice, which is then handed to the context.
  EditorSettings read = settings();
  Main(read);
  main->context().setSettings(read);
  EXPECT_EQ(settings().LibraryPath, dir.path("sounds"));
  EXPECT_EQ(settings().MidiOutName, QStringLiteral("VQX-1 Simulator"));
  EXPECT_EQ(settings().MidiChannel, 10);
  // Ports are attached and the window shown only after the settings are in place.
  main->setPorts(std::make_unique<SimulatorInputPort>(host),
                 std::make_unique<SimulatorOutputPort>(host));
  main->show();
  tools = static_cast<frmTools*>(main->toolsPanel());
  ASSERT_NE(tools, nullptr);
  click(tools->btnOption);
  ASSERT_TRUE(tools->optionsOpen());
  EXPECT_EQ(tools->cboMIDIOut->currentText(), QStringLiteral("VQX-1 Simulator"));
  EXPECT_EQ(tools->cboMIDIChannel->currentText(), QStringLiteral("10"));
  EXPECT_EQ(tools->liqPath->text(), dir.path("sounds"));
}

TEST_F(Tools, TheStoreDialogWritesTheStripIntoTheChosenPatch) {
  start();
  LibraryDocument& lib = library();
  struct Case {
    int current;
    int target;  // -1: leave the bar alone
    int stored;
    int listAt;
  };
  // Patch 37 stored where it was; patch 12 stored to 95, where the list stops at 90, so the patch
  // shows in row 5.
  for (const Case c : {Case{37, -1, 37, 37}, Case{12, 95, 95, 90}}) {
    main->LoadIntoStrip(c.current);
    const PatchRecord currentBefore = lib.patch(c.current);
    typeName(QStringLiteral("Edited"));
    test::DragBarTo(main->patchStrip()->bar(PatchField::Treble), 2);
    QTest::mouseClick(main->patchStrip()->bassShiftLamp(), Qt::LeftButton);
    const int16_t bassShift = main->BassShift;
    // click() below does not return while the modal store dialog is open; the zero timer fires
    // inside the dialog's own event loop and works the dialog from there.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<frmPatchStore*>(QApplication::activeModalWidget());
      // A failed ASSERT here only leaves the lambda, not the test.
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->digWasPatch->value(), c.current);
      EXPECT_EQ(dialog->digToPatch->value(), c.current);
      // Moving the dialog's bar chooses another target patch.
      if (c.target >= 0) dialog->scrPatch->setValue(c.target);
      QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    click(main->btnStore);
    const PatchRecord& p = lib.patch(c.stored);
    EXPECT_EQ(p.strName, std::string("Edited         "));
    EXPECT_EQ(p.bytTreble, 2);
    EXPECT_EQ(p.bolBassShift, bassShift);
    if (c.stored != c.current) {
      // Storing elsewhere leaves the patch the strip came from unchanged.
      EXPECT_EQ(lib.patch(c.current), currentBefore);
    }
    // The strip now stands for the stored patch, with nothing left to store.
    EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), c.stored);
    EXPECT_EQ(main->stripPatch(), p);
    EXPECT_FALSE(main->context().strip().pending());
    // After storing, the list scrolls to show the stored patch.
    EXPECT_EQ(main->patchList()->scrPatches()->value(), c.listAt);
    EXPECT_TRUE(row(c.stored - c.listAt).contains(QStringLiteral("Edited"))) << c.stored;
  }
  // Cancel stores nothing, and the strip keeps its edit.
  test::DragBarTo(main->patchStrip()->bar(PatchField::Treble), 5);
  const PatchLibraryTable before = lib.PatchLibrary();
  const std::size_t steps = lib.historySize();
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<frmPatchStore*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  });
  click(main->btnStore);
  EXPECT_EQ(lib.PatchLibrary(), before);
  EXPECT_EQ(lib.historySize(), steps);
  // Patch 95 from the last case is still in the strip, with bar 5 shown as -2.
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 95);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Treble)->value(), -2);
  EXPECT_TRUE(main->context().strip().pending());
}

TEST_F(Tools, TheDefaultOutputChosenInTheOptionsIsFoundAgainByItsName) {
  start();
  click(tools->btnOption);
  // Options says which device the default stands for.
  EXPECT_EQ(tools->lblDefaultOut->text(), QStringLiteral("Default MIDI Output: VQX-1 Simulator"));
  tools->cboMIDIOut->setCurrentIndex(0);
  click(tools->btnStore);
  // The default entry is stored by its own text, not by the device it stands for.
  ASSERT_EQ(settings().MidiOutName, QStringLiteral("Default MIDI Output"));
  MidiOutputPort& out = *main->midiOutput();
  const auto device = FindOutputDevice(out, settings().MidiOutName);
  ASSERT_TRUE(device.has_value());
  // The stored name maps back to kDefaultOutputIndex, and that device opens and accepts a message.
  EXPECT_EQ(*device, kDefaultOutputIndex);
  out.open(*device);
  EXPECT_TRUE(out.isOpen());
  EXPECT_NO_THROW(out.send(ProgramChange(1, 7)));
}
