// The sort and mapping windows, the mapping entry dialog and the file dialogs, driven offscreen
// through their controls.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/modMain.h"
#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/frmMIDIMapping.h"
#include "ui/windows/frmMappingStore.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSort.h"
#include "ui/windows/frmTools.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// ---- File dialogs -----------------------------------------------------------------------

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    clsCommonDlg::SetAnswerer([this](const DialogRequest& request) -> std::optional<QString> {
      requests.push_back(request);
      return answer;
    });
  }
  void TearDown() override { clsCommonDlg::SetAnswerer({}); }

  std::vector<DialogRequest> requests;
  std::optional<QString> answer;
  test::TempDir dir;
};

// Runs `body` and gives the number of the error it raised, or 0.
int errorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const VqxError& e) {
    return e.number();
  }
  return 0;
}

TEST(FileDialogFilters, SplitAtEveryBarIntoDescriptionsAndPatterns) {
  struct Case {
    QString filter;
    QStringList parts;
    QStringList nameFilters;
  };
  const Case cases[] = {
      {"SysEx File|*.syx|All files|*.*",
       {"SysEx File", "*.syx", "All files", "*.*"},
       {"SysEx File (*.syx)", "All files (*.*)"}},
      {"", {}, {}},
      // A bar cannot sit inside a description: it ends it, and the pairs shift.
      {"Dump|Patch|*.syx", {"Dump", "Patch", "*.syx"}, {"Dump (Patch)"}},
      {"Library and dump|*.vqx;*.syx",
       {"Library and dump", "*.vqx;*.syx"},
       {"Library and dump (*.vqx *.syx)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clsCommonDlg::FilterParts(c.filter), c.parts) << c.filter.toStdString();
    EXPECT_EQ(clsCommonDlg::NameFilters(c.filter), c.nameFilters) << c.filter.toStdString();
  }
}

TEST_F(FileDialogs, AChoiceGivesThePathAndItsFileName) {
  for (const auto kind : {DialogRequest::Open, DialogRequest::Save}) {
    clsCommonDlg dialog;
    dialog.DialogTitle = QStringLiteral("Load Library");
    dialog.Filter = QStringLiteral("Library|*.vqx|All files|*.*");
    dialog.InitDir = dir.path();
    dialog.FileName = QStringLiteral("last.vqx");
    dialog.DefaultExt = QStringLiteral("vqx");
    dialog.flags = 0xff;
    answer = dir.path(QStringLiteral("songs/Set list.vqx"));
    if (kind == DialogRequest::Open) {
      dialog.ShowOpen();
    } else {
      dialog.ShowSave();
    }
    ASSERT_EQ(requests.size(), 1u);
    const DialogRequest& asked = requests.back();
    EXPECT_EQ(asked.kind, kind);
    EXPECT_EQ(asked.title, QStringLiteral("Load Library"));
    EXPECT_EQ(asked.nameFilters, (QStringList{"Library (*.vqx)", "All files (*.*)"}));
    EXPECT_EQ(asked.directory, dir.path());
    EXPECT_EQ(asked.fileName, QStringLiteral("last.vqx"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("vqx"));
    EXPECT_EQ(dialog.FileName, *answer);
    EXPECT_EQ(dialog.FileTitle, QStringLiteral("Set list.vqx"));
    // The hook and template bits go; the others are kept, though nothing reads them.
    EXPECT_EQ(dialog.EffectiveFlags, 0x1f);
    requests.clear();
  }
}

TEST_F(FileDialogs, ACancelKeepsTheFieldsOrRaisesWhenAskedTo) {
  // A path too long for the file routines counts as no choice at all.
  const std::optional<QString> noChoices[] = {std::nullopt,
                                              QStringLiteral("/") + QString(255, QChar('a'))};
  for (const auto& choice : noChoices) {
    answer = choice;
    clsCommonDlg dialog;
    dialog.FileName = QStringLiteral("/old/dump.syx");
    dialog.FileTitle = QStringLiteral("dump.syx");
    EXPECT_EQ(errorOf([&] { dialog.ShowSave(); }), 0);
    EXPECT_EQ(dialog.FileName, QStringLiteral("/old/dump.syx"));
    EXPECT_EQ(dialog.FileTitle, QStringLiteral("dump.syx"));

    dialog.CancelError = true;
    try {
      dialog.ShowOpen();
      ADD_FAILURE() << "no error for a cancel";
    } catch (const VqxError& e) {
      EXPECT_EQ(e.number(), 32755);
      EXPECT_EQ(e.description(), "Cancel was selected.");
    }
    EXPECT_EQ(dialog.FileName, QStringLiteral("/old/dump.syx"));
  }
}

TEST_F(FileDialogs, AFileNameTooLongIsRefusedBeforeAnyDialog) {
  clsCommonDlg dialog;
  dialog.FileName = QString(256, QChar('n'));
  answer = QStringLiteral("/tmp/never.vqx");
  EXPECT_EQ(errorOf([&] { dialog.ShowOpen(); }), err::kInvalidCall);
  EXPECT_EQ(errorOf([&] { dialog.ShowSave(); }), err::kInvalidCall);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(dialog.FileName.size(), 256);

  // 255 characters are still a name.
  dialog.FileName = QString(255, QChar('n'));
  EXPECT_EQ(errorOf([&] { dialog.ShowOpen(); }), 0);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(FileDialogs, WithoutAFolderTheDialogStartsInTheProgramsOwn) {
  clsCommonDlg dialog;
  dialog.ShowOpen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].directory, QCoreApplication::applicationDirPath());
  EXPECT_TRUE(requests[0].nameFilters.isEmpty());
}

TEST_F(FileDialogs, TheFolderChoiceBecomesTheStartFolder) {
  QDir(dir.path()).mkpath(QStringLiteral("library"));
  const QString library = dir.path(QStringLiteral("library"));
  struct Case {
    QString initDir;
    QString selDir;
    QString startsIn;
  };
  const Case cases[] = {
      {dir.path(), library, library},
      // A folder that is not there is passed over.
      {dir.path(), dir.path(QStringLiteral("gone")), dir.path()},
      {QString(), QString(), QDir::homePath()},
  };
  for (const Case& c : cases) {
    requests.clear();
    clsCommonDlg dialog;
    dialog.DialogPrompt = QStringLiteral("Choose folder for the library");
    dialog.InitDir = c.initDir;
    dialog.SelDir = c.selDir;
    answer = library;
    dialog.ShowFolder();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, DialogRequest::Folder);
    EXPECT_EQ(requests[0].directory, c.startsIn);
    EXPECT_EQ(requests[0].prompt, QStringLiteral("Choose folder for the library"));
    EXPECT_EQ(requests[0].title, QStringLiteral("Choose folder for the library"));
    EXPECT_EQ(dialog.InitDir, library);
  }

  clsCommonDlg dialog;
  dialog.InitDir = dir.path();
  answer = std::nullopt;
  dialog.ShowFolder();
  EXPECT_EQ(dialog.InitDir, dir.path());
  dialog.CancelError = true;
  EXPECT_EQ(errorOf([&] { dialog.ShowFolder(); }), err::kInvalidCall);
  EXPECT_EQ(dialog.InitDir, dir.path());
}

TEST_F(FileDialogs, TheActionNumberPicksTheDialog) {
  struct Case {
    int32_t action;
    std::optional<DialogRequest::Kind> asks;
  };
  const Case cases[] = {{1, DialogRequest::Open},   {2, DialogRequest::Save},
                        {8, DialogRequest::Folder}, {5, std::nullopt},
                        {6, std::nullopt},          {0, std::nullopt},
                        {3, std::nullopt}};
  for (const Case& c : cases) {
    requests.clear();
    clsCommonDlg dialog;
    dialog.setAction(c.action);
    ASSERT_EQ(requests.size(), c.asks ? 1u : 0u) << c.action;
    if (c.asks) {
      EXPECT_EQ(requests[0].kind, *c.asks) << c.action;
    }
  }
  EXPECT_EQ(clsCommonDlg().ShowHelp(), 0);
}

// A name typed without an extension takes the chosen filter's, on load as on save: the user
// types the name a save just wrote, as a save wrote it.
TEST(FileDialogShown, ANameTypedWithoutItsExtensionTakesTheFilters) {
  test::TempDir dir;
  test::WriteFile(dir.path(QStringLiteral("kbd.vqx")), QByteArray("[Patch 0]\r\n"));
  test::WriteFile(dir.path(QStringLiteral("kbd.syx")), QByteArray("\xf0\xf7", 2));
  struct Case {
    int filterIndex;
    const char* opened;
  };
  for (const Case c : {Case{1, "kbd.vqx"}, Case{2, "kbd.syx"}}) {
    clsCommonDlg dialog;
    dialog.Filter = QStringLiteral("Library|*.vqx|SysEx File|*.syx|All files|*.*");
    dialog.FilterIndex = c.filterIndex;
    dialog.InitDir = dir.path();
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(shown, nullptr);
      auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setFocus();
      QTest::keyClicks(name, QStringLiteral("kbd"));
      // A refusal ("File not found") comes as a message box over the dialog: it is closed,
      // and then the dialog, so that the test ends and says what was opened.
      QPointer<QFileDialog> guard(shown);
      QTimer::singleShot(0, [guard] {
        if (!guard) return;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
      });
      QTest::keyClick(name, Qt::Key_Return);
      if (guard && guard->isVisible()) guard->reject();
    });
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileTitle, QString::fromLatin1(c.opened)) << c.filterIndex;
  }
}

// Without an answerer the real dialog shows: answered here through the dialog itself.
TEST(FileDialogShown, TheDialogIsOursWithTheFilterAndFolderAsked) {
  test::TempDir dir;
  test::WriteFile(dir.path(QStringLiteral("vintage.syx")), QByteArray("\xf0\xf7", 2));
  clsCommonDlg dialog;
  dialog.Filter = QStringLiteral("Library|*.vqx|SysEx File|*.syx|All files|*.*");
  dialog.FilterIndex = 2;
  dialog.InitDir = dir.path();
  dialog.DialogTitle = QStringLiteral("Import SysEx");
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    seen = true;
    EXPECT_TRUE(shown->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Import SysEx"));
    EXPECT_EQ(shown->selectedNameFilter(), QStringLiteral("SysEx File (*.syx)"));
    EXPECT_EQ(QDir(shown->directory()), QDir(dir.path()));
    EXPECT_EQ(shown->fileMode(), QFileDialog::ExistingFile);
    shown->selectFile(dir.path(QStringLiteral("vintage.syx")));
    static_cast<QDialog*>(shown)->accept();
  });
  dialog.ShowOpen();
  EXPECT_TRUE(seen);
  EXPECT_EQ(QFileInfo(dialog.FileName), QFileInfo(dir.path(QStringLiteral("vintage.syx"))));
  EXPECT_EQ(dialog.FileTitle, QStringLiteral("vintage.syx"));

  // Saving asks before it overwrites, and a rejected dialog is a cancel.
  dialog.DefaultExt = QStringLiteral("syx");
  dialog.FilterIndex = 0;
  seen = false;
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    seen = true;
    EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(shown->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(shown->defaultSuffix(), QStringLiteral("syx"));
    EXPECT_EQ(shown->selectedNameFilter(), QStringLiteral("Library (*.vqx)"));
    shown->reject();
  });
  dialog.ShowSave();
  EXPECT_TRUE(seen);
  EXPECT_EQ(dialog.FileTitle, QStringLiteral("vintage.syx"));
}

// ---- Windows in the main window -----------------------------------------------------------

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearLog();
    main = test::OpenOnSimulator(host);
    ASSERT_NE(main->patchList(), nullptr);
    tools = qobject_cast<frmTools*>(main->toolsPanel());
    ASSERT_NE(tools, nullptr);
  }
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  LibraryDocument& library() { return main->context().library(); }

  // Opens a window the way the user does: its button on the Tools panel.
  template <class Window>
  Window* openWith(ButtonEx* button) {
    // A window closed a moment ago is gone before the next click, as it is for a person.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click(button);
    auto* w = main->client()->findChild<Window*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_NE(w, nullptr);
    if (w) {
      EXPECT_TRUE(w->isVisible());
    }
    return w;
  }
  frmSort* openSort() { return openWith<frmSort>(tools->btnSort); }
  frmMIDIMapping* openMapping() { return openWith<frmMIDIMapping>(tools->btnMIDIMapping); }

  static bool gone(const QPointer<QWidget>& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;
};

class Sort : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    frmSort::SortSelection = 0;
  }
  // The row whose lamp is lit, or -1.
  static int litRow(const frmSort& w) {
    int lit = -1;
    for (int r = 0; r < frmSort::kRows; ++r) {
      if (w.btnSelected(r)->isLit()) {
        EXPECT_EQ(lit, -1) << "two lamps lit";
        lit = r;
      }
    }
    return lit;
  }
  // What place `p` shows: the Was number and the name.
  static std::pair<QString, QString> place(frmSort& w, int p) {
    w.scrPatches->setValue(p - p % 10);
    const int r = p - w.scrPatches->value();
    EXPECT_EQ(w.digPatch(r)->text(), QString::number(p));
    return {w.digWas(r)->text(), w.digName(r)->text()};
  }
  static QString name(int n) { return FromAnsi(DefaultPatch(n).strName); }
};

TEST_F(Sort, OpensCentredWithTheLibraryInPlaceAndTheFirstLampLit) {
  frmSort* w = openSort();
  EXPECT_EQ(w->parentWidget(), main->client());
  EXPECT_EQ(w->size(), QSize(363, 333));
  EXPECT_EQ(w->geometry().center().x(), main->client()->rect().center().x());
  EXPECT_GE(w->y(), 0);
  EXPECT_EQ(w->scrPatches->value(), 0);
  EXPECT_EQ(w->scrPatches->maximum(), 90);
  EXPECT_EQ(w->scrPatches->pageStep(), 10);
  for (int r = 0; r < frmSort::kRows; ++r) {
    EXPECT_EQ(w->digPatch(r)->text(), QString::number(r));
    EXPECT_EQ(w->digWas(r)->text(), QString::number(r));
    EXPECT_EQ(w->digName(r)->text(), name(r));
  }
  EXPECT_EQ(litRow(*w), 0);

  // The rows follow the bar, paged and dragged alike.
  w->scrPatches->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(w->digPatch(0)->text(), QStringLiteral("10"));
  EXPECT_EQ(litRow(*w), -1);
  w->scrPatches->setSliderDown(true);
  w->scrPatches->setSliderPosition(42);
  EXPECT_EQ(w->digWas(0)->text(), QStringLiteral("42"));
  EXPECT_EQ(w->digName(5)->text(), name(47));
  w->scrPatches->setSliderDown(false);

  // Asked for again while it is open, the same window comes up: there is only one sort.
  EXPECT_EQ(openSort(), w);
  EXPECT_EQ(main->client()->findChildren<frmSort*>().size(), 1);
}

TEST_F(Sort, UpAndDownSwapWithTheNeighbourAndWrapAround) {
  struct Case {
    int bar;  // where the list stands when the lamp is clicked
    int row;
    bool up;
    int to;      // the selection's new place
    int first;   // the place shown in the top row afterwards
    int litRow;  // the lamp lit afterwards
  };
  const Case cases[] = {
      {0, 0, true, 99, 90, 9}, {90, 9, false, 0, 0, 0},  {0, 9, false, 10, 10, 0},
      {10, 0, true, 9, 0, 9},  {40, 4, true, 43, 40, 3}, {37, 3, false, 41, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.bar << " row " << c.row);
    frmSort* w = openSort();
    w->scrPatches->setValue(c.bar);
    click(w->btnSelected(c.row));
    const int from = c.bar + c.row;
    EXPECT_EQ(frmSort::SortSelection, from);
    click(c.up ? w->btnUp : w->btnDown);
    EXPECT_EQ(frmSort::SortSelection, c.to);
    EXPECT_EQ(w->scrPatches->value(), c.first);
    EXPECT_EQ(w->digPatch(0)->text(), QString::number(c.first));
    EXPECT_EQ(litRow(*w), c.litRow);
    EXPECT_EQ(place(*w, c.to), std::make_pair(QString::number(from), name(from)));
    EXPECT_EQ(place(*w, from), std::make_pair(QString::number(c.to), name(c.to)));
    click(w->btnCancel);
  }
}

TEST_F(Sort, TheWasColumnFollowsAPatchThroughSeveralMoves) {
  frmSort* w = openSort();
  click(w->btnSelected(5));
  for (int i = 0; i < 3; ++i) click(w->btnDown);
  click(w->btnSelected(2));
  click(w->btnUp);
  const char* was[] = {"0", "2", "1", "3", "4", "6", "7", "8", "5", "9"};
  w->scrPatches->setValue(0);
  for (int r = 0; r < frmSort::kRows; ++r) {
    EXPECT_EQ(w->digWas(r)->text(), QString::fromLatin1(was[r])) << r;
    EXPECT_EQ(w->digName(r)->text(), name(QString::fromLatin1(was[r]).toInt())) << r;
  }
  EXPECT_EQ(litRow(*w), 1);
}

TEST_F(Sort, StoreGivesTheLibraryTheNewOrderAndShowsTheSelectionInTheList) {
  struct Case {
    int select;        // clicked on the page that holds it, then moved down once
    int listPosition;  // where the patch list stands afterwards
  };
  for (const Case c : {Case{94, 90}, Case{41, 42}, Case{99, 0}}) {
    SCOPED_TRACE(testing::Message() << "select " << c.select);
    const PatchLibraryTable before = library().PatchLibrary();
    const MappingTableTable mapping = library().MappingTable();
    QPointer<QWidget> w = openSort();
    auto* sort = static_cast<frmSort*>(w.data());
    sort->scrPatches->setValue(c.select - c.select % 10);
    click(sort->btnSelected(c.select % 10));
    click(sort->btnDown);
    const int to = c.select == 99 ? 0 : c.select + 1;
    click(sort->btnClose);

    const PatchLibraryTable& after = library().PatchLibrary();
    EXPECT_EQ(after[to], before[c.select]);
    EXPECT_EQ(after[c.select], before[to]);
    for (int p = 0; p < kPatchCount; ++p) {
      if (p != to && p != c.select) {
        EXPECT_EQ(after[p], before[p]) << p;
      }
    }
    EXPECT_EQ(library().MappingTable(), mapping);
    EXPECT_TRUE(library().isModified());
    EXPECT_EQ(main->patchList()->scrPatches()->value(), c.listPosition);
    // The list shows the moved patch in its new place.
    EXPECT_TRUE(main->patchList()
                    ->liqPatch(to - c.listPosition)
                    ->text()
                    .contains(FromAnsi(before[c.select].strName)));
    EXPECT_EQ(frmSort::SortSelection, to);
    EXPECT_TRUE(gone(w));
  }
}

TEST_F(Sort, StoreIsOneStepThatUndoAndRedoTakeBackAndGiveAgain) {
  const PatchLibraryTable before = library().PatchLibrary();
  frmSort* sort = openSort();
  // Several moves of two patches: 3 to the top, then 7 down to 9.
  click(sort->btnSelected(3));
  for (int i = 0; i < 3; ++i) click(sort->btnUp);
  click(sort->btnSelected(7));
  for (int i = 0; i < 2; ++i) click(sort->btnDown);
  click(sort->btnClose);
  const PatchLibraryTable sorted = library().PatchLibrary();
  ASSERT_NE(sorted, before);
  EXPECT_EQ(sorted[0], before[3]);
  EXPECT_EQ(sorted[9], before[7]);
  EXPECT_EQ(library().undoText(), QStringLiteral("Sort"));

  main->Undo();
  EXPECT_EQ(library().PatchLibrary(), before);
  EXPECT_FALSE(library().canUndo());
  // The list follows the history too.
  main->patchList()->scrPatches()->setValue(0);
  EXPECT_TRUE(main->patchList()->liqPatch(0)->text().contains(FromAnsi(before[0].strName)));

  main->Redo();
  EXPECT_EQ(library().PatchLibrary(), sorted);
  EXPECT_TRUE(main->patchList()->liqPatch(0)->text().contains(FromAnsi(before[3].strName)));
}

TEST_F(Sort, CancelLeavesTheLibraryAsItWas) {
  const PatchLibraryTable before = library().PatchLibrary();
  QPointer<QWidget> w = openSort();
  auto* sort = static_cast<frmSort*>(w.data());
  click(sort->btnSelected(3));
  for (int i = 0; i < 5; ++i) click(sort->btnUp);
  main->patchList()->scrPatches()->setValue(33);
  click(sort->btnCancel);
  EXPECT_EQ(library().PatchLibrary(), before);
  EXPECT_FALSE(library().canUndo());
  EXPECT_FALSE(library().isModified());
  EXPECT_EQ(main->patchList()->scrPatches()->value(), 33);
  EXPECT_TRUE(gone(w));

  // Closed in any other way, the window goes as well, and the next one starts from the library
  // with nothing of the order given up.
  frmSort::SortSelection = 0;
  QPointer<QWidget> again = openSort();
  EXPECT_NE(again.data(), nullptr);
  auto* second = static_cast<frmSort*>(again.data());
  for (int r = 0; r < frmSort::kRows; ++r) EXPECT_EQ(second->digWas(r)->text(), QString::number(r));
  click(second->btnDown);
  again->close();
  EXPECT_TRUE(gone(again));
  EXPECT_EQ(library().PatchLibrary(), before);
  frmSort* third = openSort();
  EXPECT_EQ(third->digWas(0)->text(), QStringLiteral("0"));
}

TEST_F(Sort, TheSelectionSurvivesReopening) {
  frmSort* w = openSort();
  w->scrPatches->setValue(20);
  click(w->btnSelected(6));
  click(w->btnCancel);
  EXPECT_EQ(frmSort::SortSelection, 26);

  w = openSort();
  // The list starts at the top again, the selection where it was.
  EXPECT_EQ(w->scrPatches->value(), 0);
  EXPECT_EQ(litRow(*w), -1);
  w->scrPatches->setValue(20);
  EXPECT_EQ(litRow(*w), 6);
  click(w->btnUp);
  EXPECT_EQ(frmSort::SortSelection, 25);
  EXPECT_EQ(litRow(*w), 5);
}

// While the window is open the library may change under it (the strip stores, undo, a file
// loads): each patch keeps the place the sort gave it and shows what the library now holds, and
// Store keeps the change.
TEST_F(Sort, APatchChangedInTheLibraryKeepsItsNewPlaceAndItsNewContent) {
  const PatchLibraryTable before = library().PatchLibrary();
  frmSort* sort = openSort();
  click(sort->btnSelected(2));
  for (int i = 0; i < 2; ++i) click(sort->btnUp);  // patch 2 now in place 0
  ASSERT_EQ(sort->digWas(0)->text(), QStringLiteral("2"));

  // One patch changed, then the whole library replaced with one more change.
  library().setName(2, "Renamed", QStringLiteral("setup"));
  EXPECT_EQ(sort->digWas(0)->text(), QStringLiteral("2"));
  EXPECT_EQ(sort->digName(0)->text().trimmed(), QStringLiteral("Renamed"));
  PatchLibraryTable replaced = library().PatchLibrary();
  replaced[5].setName("Replaced");
  replaced[5].bytGain = 3;
  library().replace(replaced, library().MappingTable(), QStringLiteral("setup"));
  EXPECT_EQ(sort->digName(5)->text().trimmed(), QStringLiteral("Replaced"));
  EXPECT_EQ(sort->digWas(0)->text(), QStringLiteral("2"));
  EXPECT_EQ(litRow(*sort), 0);

  click(sort->btnClose);
  const PatchLibraryTable& after = library().PatchLibrary();
  EXPECT_EQ(FromAnsi(after[0].strName).trimmed(), QStringLiteral("Renamed"));
  EXPECT_EQ(after[1], before[0]);
  EXPECT_EQ(after[2], before[1]);
  EXPECT_EQ(FromAnsi(after[5].strName).trimmed(), QStringLiteral("Replaced"));
  EXPECT_EQ(after[5].bytGain, 3);
  for (int p = 3; p < kPatchCount; ++p) {
    if (p != 5) {
      EXPECT_EQ(after[p], before[p]) << p;
    }
  }

  // The sort is its own step: undone, the changes made before it stay.
  main->Undo();
  EXPECT_EQ(library().PatchLibrary(), replaced);
}

// ---- The mapping list and its entry dialog --------------------------------------------------

class Mapping : public Dialogs {
 protected:
  // Answers the entry dialog the next double click opens; `answer` works its controls.
  void answerEntry(std::function<void(frmMappingStore&)> answer) {
    answered = false;
    QTimer::singleShot(0, [this, answer = std::move(answer)] {
      auto* dialog = qobject_cast<frmMappingStore*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      answered = true;
      answer(*dialog);
    });
  }
  // Double-clicks `line` and gives the dialog's To and Out; Store, or Cancel when `store` is false.
  void editLine(frmMIDIMapping& w, int line, int to, int out, bool store = true) {
    answerEntry([&](frmMappingStore& dialog) {
      dialog.scrTo->setValue(to);
      dialog.scrOut->setValue(out);
      click(store ? dialog.btnOK : dialog.btnCancel);
    });
    QTest::mouseDClick(w.digIn(line), Qt::LeftButton);
    EXPECT_TRUE(answered);
  }
  bool answered = false;
};

TEST(MappingLine, ShowsInToAndOutInTheirColumns) {
  struct Case {
    int in;
    MappingEntry entry;
    const char* text;
  };
  const Case cases[] = {
      {5, {5, 5}, "005 05 005"},   {100, {0, 100}, "100 00 100"}, {127, {27, 127}, "127 27 127"},
      {12, {99, 0}, "012 99 000"}, {3, {150, 7}, "003 150 007"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frmMIDIMapping::LineText(c.in, c.entry), QString::fromLatin1(c.text));
  }
}

TEST_F(Mapping, ShowsTheTableEightLinesAtATime) {
  frmMIDIMapping* w = openMapping();
  EXPECT_EQ(w->parentWidget(), main->client());
  EXPECT_EQ(w->size(), QSize(188, 305));
  EXPECT_EQ(w->geometry().center().x(), main->client()->rect().center().x());
  EXPECT_EQ(w->lblIn->text(), QStringLiteral("In"));
  EXPECT_EQ(w->lblTo->text(), QStringLiteral("To"));
  EXPECT_EQ(w->lblOut->text(), QStringLiteral("Out"));
  EXPECT_EQ(w->digIn(0)->text(), QStringLiteral("000 00 000"));
  EXPECT_EQ(w->digIn(7)->text(), QStringLiteral("007 07 007"));

  w->scrPatches->setValue(120);
  EXPECT_EQ(w->digIn(0)->text(), QStringLiteral("120 20 120"));
  EXPECT_EQ(w->digIn(7)->text(), QStringLiteral("127 27 127"));
  w->scrPatches->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(w->scrPatches->value(), 120);

  int16_t first = 125;
  w->scrPatches->setValue(0);
  w->UpdateMapping(first);
  EXPECT_EQ(first, 120);
  EXPECT_EQ(w->scrPatches->value(), 120);
  EXPECT_EQ(w->digIn(7)->text(), QStringLiteral("127 27 127"));

  w->scrPatches->setSliderDown(true);
  w->scrPatches->setSliderPosition(64);
  EXPECT_EQ(w->digIn(1)->text(), QStringLiteral("065 65 065"));
  w->scrPatches->setSliderDown(false);

  // Asked for again while it is open, the same window comes up.
  EXPECT_EQ(openMapping(), w);
  EXPECT_EQ(main->client()->findChildren<frmMIDIMapping*>().size(), 1);
}

TEST_F(Mapping, ADoubleClickEditsTheLineAndStoreGivesTheTableTheEdit) {
  const MappingTableTable before = library().MappingTable();
  QPointer<QWidget> window = openMapping();
  auto* w = static_cast<frmMIDIMapping*>(window.data());
  w->scrPatches->setValue(10);
  answerEntry([&](frmMappingStore& dialog) {
    EXPECT_EQ(dialog.SelectedMappingIn, 13);
    EXPECT_EQ(dialog.digIn->value(), 13);
    EXPECT_EQ(dialog.digTo->value(), 13);
    EXPECT_EQ(dialog.digOut->value(), 13);
    EXPECT_EQ(dialog.scrTo->value(), 13);
    EXPECT_EQ(dialog.scrOut->value(), 13);
    // Over the middle of the main window, give or take the pixel an odd size leaves.
    EXPECT_LE((dialog.geometry().center() - main->geometry().center()).manhattanLength(), 1);
    dialog.scrTo->setValue(5);
    dialog.scrOut->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(dialog.digOut->value(), 127);
    dialog.scrOut->setValue(64);
    EXPECT_EQ(dialog.digTo->value(), 5);
    EXPECT_EQ(dialog.digOut->value(), 64);
    click(dialog.btnOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.MappingBuffer, (MappingEntry{5, 64}));
  });
  QTest::mouseDClick(w->digIn(3), Qt::LeftButton);
  EXPECT_TRUE(answered);
  EXPECT_EQ(w->scrPatches->value(), 13);
  EXPECT_EQ(w->digIn(0)->text(), QStringLiteral("013 05 064"));
  EXPECT_EQ(w->digIn(1)->text(), QStringLiteral("014 14 014"));
  EXPECT_EQ(library().MappingTable(), before);

  // An entry on the last page: the list stops at its end, the selection stays on the entry.
  w->scrPatches->setValue(120);
  answerEntry([&](frmMappingStore& dialog) {
    EXPECT_EQ(dialog.SelectedMappingIn, 126);
    EXPECT_EQ(dialog.digIn->value(), 126);
    dialog.scrTo->setValue(99);
    click(dialog.btnOK);
  });
  QTest::mouseDClick(w->digIn(6), Qt::LeftButton);
  EXPECT_TRUE(answered);
  EXPECT_EQ(w->scrPatches->value(), 120);
  EXPECT_EQ(w->digIn(6)->text(), QStringLiteral("126 99 126"));

  // An entry edited twice keeps the second edit.
  w->scrPatches->setValue(13);
  editLine(*w, 0, 6, 64);
  EXPECT_EQ(w->digIn(0)->text(), QStringLiteral("013 06 064"));

  click(w->btnClose);
  MappingTableTable expected = before;
  expected[13] = {6, 64};
  expected[126] = {99, 126};
  EXPECT_EQ(library().MappingTable(), expected);
  EXPECT_TRUE(gone(window));
}

TEST_F(Mapping, CancelInTheDialogLeavesTheLineAndInTheWindowTheTable) {
  const MappingTableTable before = library().MappingTable();
  QPointer<QWidget> window = openMapping();
  auto* w = static_cast<frmMIDIMapping*>(window.data());
  answerEntry([&](frmMappingStore& dialog) {
    dialog.scrTo->setValue(44);
    click(dialog.btnCancel);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.MappingBuffer, (MappingEntry{2, 2}));
  });
  QTest::mouseDClick(w->digIn(2), Qt::LeftButton);
  EXPECT_TRUE(answered);
  EXPECT_EQ(w->digIn(2)->text(), QStringLiteral("002 02 002"));

  answerEntry([&](frmMappingStore& dialog) {
    dialog.scrOut->setValue(99);
    click(dialog.btnOK);
  });
  QTest::mouseDClick(w->digIn(4), Qt::LeftButton);
  EXPECT_EQ(w->digIn(0)->text(), QStringLiteral("004 04 099"));
  click(w->btnCancel);
  EXPECT_EQ(library().MappingTable(), before);
  EXPECT_FALSE(library().canUndo());
  EXPECT_TRUE(gone(window));

  // The next window starts from the library, without the edit given up.
  frmMIDIMapping* again = openMapping();
  again->scrPatches->setValue(4);
  EXPECT_EQ(again->digIn(0)->text(), QStringLiteral("004 04 004"));
}

TEST_F(Mapping, ADamagedEntryIsShownAsItIsAndTheLoadIsLogged) {
  for (const MappingEntry damaged : {MappingEntry{150, 7}, MappingEntry{12, 200}}) {
    test::ClearLog();
    library().setMappingEntry(2, damaged, QStringLiteral("setup"));
    frmMIDIMapping* w = openMapping();
    answerEntry([&](frmMappingStore& dialog) {
      EXPECT_EQ(dialog.digTo->value(), damaged.To);
      EXPECT_EQ(dialog.digOut->value(), damaged.Out);
      click(dialog.btnCancel);
    });
    QTest::mouseDClick(w->digIn(2), Qt::LeftButton);
    EXPECT_TRUE(answered);
    const QString log = test::LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("frmMappingStore.Form.Load: Error: 380")))
        << log.toStdString();
    EXPECT_EQ(w->digIn(2)->text(), frmMIDIMapping::LineText(2, damaged));
    click(w->btnCancel);
  }
}

TEST_F(Mapping, StoreIsOneStepThatUndoAndRedoTakeBackAndGiveAgain) {
  const MappingTableTable before = library().MappingTable();
  frmMIDIMapping* w = openMapping();
  editLine(*w, 1, 40, 41);
  w->scrPatches->setValue(100);
  editLine(*w, 7, 50, 51);
  click(w->btnClose);
  MappingTableTable edited = before;
  edited[1] = {40, 41};
  edited[107] = {50, 51};
  ASSERT_EQ(library().MappingTable(), edited);
  EXPECT_EQ(library().undoText(), QStringLiteral("MIDI Mapping"));
  EXPECT_TRUE(library().isModified());

  main->Undo();
  EXPECT_EQ(library().MappingTable(), before);
  EXPECT_FALSE(library().canUndo());
  EXPECT_FALSE(library().isModified());
  main->Redo();
  EXPECT_EQ(library().MappingTable(), edited);

  // Store without an edit is no step at all.
  w = openMapping();
  click(w->btnClose);
  EXPECT_EQ(library().undoText(), QStringLiteral("MIDI Mapping"));
  main->Undo();
  EXPECT_EQ(library().MappingTable(), before);
}

// While the window is open the library's table may change (undo, a file loads): the lines not
// edited here show it, a line edited here keeps its edit, and Store gives the table both.
TEST_F(Mapping, TheLinesNotEditedHereFollowTheLibrary) {
  const MappingTableTable before = library().MappingTable();
  frmMIDIMapping* w = openMapping();
  editLine(*w, 3, 30, 31);  // the list now starts at entry 3
  ASSERT_EQ(w->scrPatches->value(), 3);

  MappingTableTable changed = before;
  changed[3] = {77, 77};
  changed[5] = {88, 88};
  library().setMapping(changed, QStringLiteral("setup"));
  EXPECT_EQ(w->digIn(0)->text(), QStringLiteral("003 30 031"));
  EXPECT_EQ(w->digIn(2)->text(), QStringLiteral("005 88 088"));

  // A whole new library (a file loaded, a dump received) is followed the same way.
  MappingTableTable loaded = changed;
  loaded[6] = {66, 66};
  library().replace(library().PatchLibrary(), loaded, QStringLiteral("setup"));
  EXPECT_EQ(w->digIn(3)->text(), QStringLiteral("006 66 066"));
  EXPECT_EQ(w->digIn(0)->text(), QStringLiteral("003 30 031"));
  // Undo of a step made meanwhile is followed as well.
  main->Undo();
  EXPECT_EQ(w->digIn(3)->text(), QStringLiteral("006 06 006"));

  click(w->btnClose);
  MappingTableTable expected = changed;
  expected[3] = {30, 31};
  EXPECT_EQ(library().MappingTable(), expected);
  main->Undo();
  EXPECT_EQ(library().MappingTable(), changed);
}

}  // namespace
