// The compare window, driven offscreen as a user drives it: a second library opened beside the
// editor's own, what differs marked, patches and the mapping taken over by the buttons and by
// dragging, each as one step that undo takes back.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "context/EditorContext.h"
#include "files/modFileHandling.h"
#include "sim/SimulatorPorts.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/PatchDrag.h"
#include "ui/mdiMain.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/frmCompare.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSort.h"
#include "ui/windows/frmSysExReceive.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// A fixture opens the editor on a simulated preamp and builds a second library from copies of the
// editor's own tables. It changes patches 3, 7 and 42 and mapping entry 5, then writes the result
// to songs.vqx, so each test knows exactly which cells must be marked. No real drag loop runs:
// SetUp installs a runner that copies the offered mime data into `dragged`, and tests hand that
// copy to test::DropAt on the target window. TearDown clears the runner, closes any open compare
// window and delivers deferred deletes before the next test. Tests read kRed as the foreground
// colour of a differing value, and the last test checks the drag payload's byte layout on its own.
const QColor kRed(0xff, 0x40, 0x28);

// The editor's library with a few patches and one mapping entry changed: what "songs.vqx" holds.
struct Songs {
  // Both tables start as full copies of the editor's library, so every entry SetUp leaves alone
  // equals the editor's and must not be marked.
  PatchLibraryTable patches;
  MappingTableTable mapping;
};

// Members are destroyed in reverse order of declaration, so `dragged` and `songs` go first and the
// temporary directory goes last, after the main window that may still read from it.
class Compare : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearLog();
    main = test::OpenOnSimulator(host);
    const LibraryDocument& lib = library();
    songs.patches = lib.PatchLibrary();
    songs.mapping = lib.MappingTable();
    songs.patches[3].setName("Songs Lead");
    // The change wraps within the field's range, so it differs from the original and stays below
    // 21. For example, a volume of 19 becomes (19 + 3) % 21 = 1.
    songs.patches[7].bytVolume = static_cast<uint8_t>((songs.patches[7].bytVolume + 3) % 21);
    songs.patches[7].bytGain = static_cast<uint8_t>((songs.patches[7].bytGain + 5) % 21);
    // The channel wraps the same way within 0 to 3, so 3 becomes 0. Mapping entry 5's To below
    // wraps within 100, so 95 becomes 4.
    songs.patches[42].bytChannel = static_cast<uint8_t>((songs.patches[42].bytChannel + 1) % 4);
    songs.mapping[5].To = static_cast<uint8_t>((songs.mapping[5].To + 9) % 100);
    // If this fatal assertion fails in SetUp, gtest skips the test body.
    ASSERT_TRUE(WriteLibraryFile(dir.path("songs.vqx"), songs.patches, songs.mapping));
    // The runner copies every format's bytes into a fresh object the fixture owns. The drop
    // happens later, when the test passes that copy to test::DropAt.
    SetPatchDragRunner([this](QWidget*, const QMimeData& data) {
      dragged = std::make_unique<QMimeData>();
      for (const QString& f : data.formats()) dragged->setData(f, data.data(f));
    });
  }
  void TearDown() override {
    // The lambda captures this fixture, so it is cleared here before the fixture is destroyed.
    SetPatchDragRunner({});
    if (frmCompare* w = frmCompare::Current()) w->close();
    // Delivers pending deferred deletes now, so windows scheduled for deletion are gone before the
    // fixture's members are torn down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  LibraryDocument& library() { return main->context().library(); }

  // The window through its Open button and the file dialog.
  frmCompare& openSongs() {
    frmCompare* w = frmCompare::Open(main->context(), main.get());
    // The answer is queued before the click because the click brings up the file dialog, which the
    // scripted user answers with this path.
    user.answers.push_back(dir.path("songs.vqx"));
    QTest::mouseClick(w->btnOpen, Qt::LeftButton);
    // EXPECT is used rather than ASSERT, since ASSERT cannot be used in a function that returns a
    // reference; a failed open still returns the window.
    EXPECT_TRUE(w->other().open);
    return *w;
  }

  static QModelIndex cell(QTableView* t, int row, int column) {
    return t->model()->index(row, column);
  }
  // The visible row that shows patch `n`, or -1.
  static int rowOfPatch(QTableView* t, int n) {
    for (int r = 0; r < t->model()->rowCount(); ++r) {
      if (t->model()->index(r, 0).data().toString().toInt() == n) return r;
    }
    return -1;
  }
  static void clickRow(QTableView* t, int n, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const int r = rowOfPatch(t, n);
    ASSERT_GE(r, 0);
    // Scrolling first keeps visualRect inside the viewport; for a row out of view the click would
    // land outside it and miss.
    t->scrollTo(t->model()->index(r, 1));
    // The click goes to column 1, the name. With Ctrl held the row is added to the current
    // selection, which the multi-patch tests rely on.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, mods, t->visualRect(cell(t, r, 1)).center());
  }
  // A press on patch `n`'s row and a move past the drag distance: the drag starts.
  void dragRow(QTableView* t, int n) {
    const int r = rowOfPatch(t, n);
    ASSERT_GE(r, 0);
    t->scrollTo(t->model()->index(r, 1));
    const QPoint at = t->visualRect(cell(t, r, 1)).center();
    QTest::mousePress(t->viewport(), Qt::LeftButton, {}, at);
    // The first move readies the drag, the next one past the distance starts it.
    QTest::mouseMove(t->viewport(), at + QPoint(2, 0));
    QTest::mouseMove(t->viewport(), at + QPoint(QApplication::startDragDistance() + 8, 4));
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, at + QPoint(20, 4));
  }
  // Holds songs.vqx and any other files a test writes.
  test::TempDir dir;
  test::ScriptedUser user;
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  Songs songs;
  // Filled by the drag runner and null until a drag starts. Tests reset it before each new drag so
  // a copy left from an earlier drag cannot pass ASSERT_NE.
  std::unique_ptr<QMimeData> dragged;
};

// A cell with no foreground role yields a default brush, whose colour is not kRed, so such a cell
// reads as not red.
bool red(QTableView* t, int row, int column) {
  return t->model()->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color() == kRed;
}

TEST_F(Compare, MarksThePatchesAndValuesThatDiffer) {
  frmCompare& w = openSongs();
  EXPECT_EQ(w.liqOther->text(), QStringLiteral("songs.vqx"));
  EXPECT_EQ(w.liqStatus->text(), QStringLiteral("3 patches, 1 entries differ"));
  // Columns: 0 number, 1 name, 2 channel, 3 Bass Shift, 4 volume, 5 gain, ...
  struct Case {
    int patch;
    std::vector<int> redColumns;
  };
  // Each case lists the columns expected in red; column 0 turns red whenever a patch differs.
  // Patches 0 and 99 are unchanged controls at both ends. Row index equals patch number here
  // because all rows are shown.
  const Case cases[] = {{3, {0, 1}}, {7, {0, 4, 5}}, {42, {0, 2}}, {0, {}}, {99, {}}};
  for (const Case& c : cases) {
    for (QTableView* t : {w.tblCurrent, w.tblOther}) {
      const bool differs = !c.redColumns.empty();
      // Only the rows that differ get a background on the name cell, and both sides agree on which
      // rows those are.
      EXPECT_EQ(cell(t, c.patch, 1).data(Qt::BackgroundRole).isValid(), differs) << c.patch;
      for (int col = 0; col < PatchSideModel::kColumns; ++col) {
        const bool expected =
            std::find(c.redColumns.begin(), c.redColumns.end(), col) != c.redColumns.end();
        EXPECT_EQ(red(t, c.patch, col), expected) << "patch " << c.patch << " column " << col;
      }
    }
  }
  EXPECT_EQ(cell(w.tblOther, 3, 1).data().toString(), QStringLiteral("Songs Lead"));
  // The editor's side shows the name trimmed, so the stored name is trimmed before comparing.
  EXPECT_EQ(cell(w.tblCurrent, 3, 1).data().toString(),
            QString::fromLatin1(library().patch(3).strName.c_str()).trimmed());
  // The mapping page: entry 5 differs in To only.
  QTest::mouseClick(w.btnMapping, Qt::LeftButton);
  // Page 1 of the stack is the mapping page.
  EXPECT_EQ(w.stkPages->currentIndex(), 1);
  // Column 1 is To, the only field changed in entry 5; the neighbouring entry 6 stays unmarked.
  EXPECT_TRUE(red(w.tblMapOther, 5, 1));
  EXPECT_FALSE(red(w.tblMapOther, 5, 2));
  EXPECT_FALSE(red(w.tblMapOther, 6, 1));
}

TEST_F(Compare, OnlyDifferencesFollowsTheLibrary) {
  frmCompare& w = openSongs();
  QTest::mouseClick(w.btnDifferences, Qt::LeftButton);
  // Collects the patch numbers of the visible rows in display order.
  auto shown = [](QTableView* t) {
    std::vector<int> n;
    for (int r = 0; r < t->model()->rowCount(); ++r) n.push_back(cell(t, r, 0).data().toInt());
    return n;
  };
  EXPECT_EQ(shown(w.tblCurrent), (std::vector<int>{3, 7, 42}));
  EXPECT_EQ(shown(w.tblOther), (std::vector<int>{3, 7, 42}));
  // An edit anywhere shows at once, on both sides, and undo takes it away again.
  library().setName(50, "Changed here", QStringLiteral("Name"));
  EXPECT_EQ(shown(w.tblCurrent), (std::vector<int>{3, 7, 42, 50}));
  EXPECT_EQ(shown(w.tblOther), (std::vector<int>{3, 7, 42, 50}));
  // Row 3 now shows patch 50, not patch 3: in the filtered view the row index is the position
  // among 3, 7, 42 and 50.
  EXPECT_EQ(cell(w.tblCurrent, 3, 1).data().toString(), QStringLiteral("Changed here"));
  library().undo();
  EXPECT_EQ(shown(w.tblOther), (std::vector<int>{3, 7, 42}));
  QTest::mouseClick(w.btnMapping, Qt::LeftButton);
  EXPECT_EQ(w.tblMapOther->model()->rowCount(), 1);
  // A second press turns the filter off. The row counts that follow show it off on both the
  // mapping and the patch tables.
  QTest::mouseClick(w.btnDifferences, Qt::LeftButton);
  EXPECT_EQ(w.tblMapOther->model()->rowCount(), kMappingCount);
  QTest::mouseClick(w.btnMapping, Qt::LeftButton);
  EXPECT_EQ(w.tblOther->model()->rowCount(), kPatchCount);
}

TEST_F(Compare, CopiesOnePatchOrASelectionAsOneStep) {
  frmCompare& w = openSongs();
  // Snapshot kept for the final undo checks.
  const PatchLibraryTable before = library().PatchLibrary();

  clickRow(w.tblOther, 7);
  QTest::mouseClick(w.btnCopy, Qt::LeftButton);
  EXPECT_EQ(library().patch(7), songs.patches[7]);
  EXPECT_EQ(library().undoText(), QStringLiteral("Copy patch 7 from songs.vqx"));
  // Column 4 is volume, one of the values that made patch 7 differ.
  EXPECT_FALSE(red(w.tblOther, 7, 4));  // no longer differs

  // Two, to a chosen number: the first there, the next after it.
  clickRow(w.tblOther, 3);
  clickRow(w.tblOther, 42, Qt::ControlModifier);
  // Selecting all makes the typed digits replace the spin box's value instead of adding to it.
  w.spnTarget->selectAll();
  QTest::keyClicks(w.spnTarget, QStringLiteral("60"));
  QTest::mouseClick(w.btnCopyTo, Qt::LeftButton);
  EXPECT_EQ(library().patch(60), songs.patches[3]);
  EXPECT_EQ(library().patch(61), songs.patches[42]);
  EXPECT_EQ(library().undoText(), QStringLiteral("Copy 2 patches from songs.vqx to 60"));
  // The history size is recorded so the refused copy below can be shown to add no step.
  const std::size_t steps = library().historySize();

  // Past the last patch: refused whole, with a word why.
  w.spnTarget->selectAll();
  QTest::keyClicks(w.spnTarget, QStringLiteral("99"));
  // Two patches starting at 99 would need 99 and 100. Since 99 is the last patch, the whole copy
  // is refused and patch 99 is left untouched too.
  QTest::keyClick(w.spnTarget, Qt::Key_Return);  // Enter in the number copies to it
  EXPECT_EQ(library().historySize(), steps);
  EXPECT_EQ(library().patch(99), before[99]);
  ASSERT_FALSE(user.messages.empty());
  EXPECT_TRUE(user.messages.back().text.contains(QStringLiteral("past patch 99")));

  // The first undo takes back both patches of the copy to 60 in one step, and the second takes
  // back the single copy of patch 7.
  library().undo();
  EXPECT_EQ(library().patch(60), before[60]);
  EXPECT_EQ(library().patch(61), before[61]);
  library().undo();
  EXPECT_EQ(library().PatchLibrary(), before);
}

TEST_F(Compare, CopiesTheMappingAndSwapsTwoPatches) {
  frmCompare& w = openSongs();
  const MappingTableTable mapping = library().MappingTable();
  QTest::mouseClick(w.btnMapping, Qt::LeftButton);
  // On the mapping page the Copy button takes over the whole mapping table in one step.
  QTest::mouseClick(w.btnCopy, Qt::LeftButton);
  EXPECT_EQ(library().MappingTable(), songs.mapping);
  EXPECT_EQ(library().undoText(), QStringLiteral("Copy the mapping from songs.vqx"));
  library().undo();
  EXPECT_EQ(library().MappingTable(), mapping);

  QTest::mouseClick(w.btnMapping, Qt::LeftButton);
  const PatchRecord one = library().patch(1);
  const PatchRecord two = library().patch(12);
  clickRow(w.tblCurrent, 1);
  // Ctrl adds patch 12 to the selection, giving the two rows a swap needs.
  clickRow(w.tblCurrent, 12, Qt::ControlModifier);
  QTest::mouseClick(w.btnSwap, Qt::LeftButton);
  EXPECT_EQ(library().patch(1), two);
  EXPECT_EQ(library().patch(12), one);
  EXPECT_EQ(library().undoText(), QStringLiteral("Swap patches 1 and 12"));
  library().undo();
  EXPECT_EQ(library().patch(1), one);
  EXPECT_EQ(library().patch(12), two);

  // One patch chosen is no swap.
  clickRow(w.tblCurrent, 4);
  const std::size_t steps = library().historySize();
  QTest::mouseClick(w.btnSwap, Qt::LeftButton);
  // With one row chosen, the swap adds no history step and the user gets a message instead.
  EXPECT_EQ(library().historySize(), steps);
  EXPECT_FALSE(user.messages.empty());
}

TEST_F(Compare, DragsCopyIntoThePatchListTheSortAndTheLeftSide) {
  frmCompare& w = openSongs();
  frmPatches& list = *main->patchList();
  const PatchLibraryTable before = library().PatchLibrary();

  // From the other library onto row 5 of the patch list.
  clickRow(w.tblOther, 3);
  dragRow(w.tblOther, 3);
  ASSERT_NE(dragged, nullptr);
  // geometry() gives the row widget's centre in the list's own coordinates, the widget DropAt is
  // given.
  const QPoint row5 = list.liqPatch(5)->geometry().center();
  ASSERT_TRUE(test::DropAt(&list, row5, *dragged));
  // Row 5 counts from the list's scroll position, so the patch written is the scroll value plus 5;
  // at the top of the list that is patch 5.
  EXPECT_EQ(library().patch(list.scrPatches()->value() + 5), songs.patches[3]);
  EXPECT_EQ(library().undoText(), QStringLiteral("Copy patch 3 from songs.vqx to 5"));
  library().undo();
  EXPECT_EQ(library().PatchLibrary(), before);

  // From the patch list onto the current side: within the editor's library.
  dragged.reset();
  // rect() is used here because the mouse events go to the row widget itself.
  const QPoint row2 = list.liqPatch(2)->rect().center();
  QTest::mousePress(list.liqPatch(2), Qt::LeftButton, {}, row2);
  QTest::mouseMove(list.liqPatch(2), row2 + QPoint(QApplication::startDragDistance() + 8, 0));
  QTest::mouseRelease(list.liqPatch(2), Qt::LeftButton, {}, row2);
  ASSERT_NE(dragged, nullptr);
  w.tblCurrent->scrollTo(cell(w.tblCurrent, 20, 1));
  // The drop point is mapped from the table's viewport into the compare window, the widget DropAt
  // receives.
  const QPoint at20 = w.tblCurrent->viewport()->mapTo(
      &w, w.tblCurrent->visualRect(cell(w.tblCurrent, 20, 1)).center());
  ASSERT_TRUE(test::DropAt(&w, at20, *dragged));
  EXPECT_EQ(library().patch(20), before[2]);
  // A drag from the editor's own list names no source file in the undo text.
  EXPECT_EQ(library().undoText(), QStringLiteral("Copy patch 2 to 20"));

  // Two from the other side onto the sort window's rows 0 and 1.
  main->showSort();
  auto* sort = main->client()->findChild<frmSort*>();
  ASSERT_NE(sort, nullptr);
  // Scrolled to the top so name rows 0 and 1 stand for patches 0 and 1.
  sort->scrPatches->setValue(0);
  clickRow(w.tblOther, 7);
  clickRow(w.tblOther, 42, Qt::ControlModifier);
  dragged.reset();
  // Dragging patch 42, the second of the selection, still carries both patches. Patch 7 lands on
  // row 0 and patch 42 on row 1.
  dragRow(w.tblOther, 42);
  ASSERT_NE(dragged, nullptr);
  ASSERT_TRUE(test::DropAt(sort, sort->digName(0)->geometry().center(), *dragged));
  EXPECT_EQ(library().patch(0), songs.patches[7]);
  EXPECT_EQ(library().patch(1), songs.patches[42]);
  // The sort window shows the new name, so it refreshed from the library after the drop.
  EXPECT_EQ(sort->digName(1)->text().trimmed(),
            QString::fromLatin1(songs.patches[42].strName.c_str()).trimmed());
  sort->close();
}

TEST_F(Compare, AFolderOfPatchesTakesTheNumbersOfItsSortedNames) {
  // Builds the text of one patch file; only the name and the volume vary between files.
  auto vqe = [](const char* name, int volume) {
    return QByteArray("[Patch]\r\nName=") + name +
           "\r\nChannel=OD 2\r\nBassShift=on\r\nVolume=" + QByteArray::number(volume) +
           "\r\nGain=4\r\nBass=0\r\nMiddle=0\r\nTreble=0\r\nPresence=0\r\nEffect=1\r\n";
  };
  test::TempDir folder;
  test::WriteFile(folder.path("b.vqe"), vqe("Second", 5));
  // A.VQE is read despite its upper-case extension and, sorting first, takes patch 0.
  test::WriteFile(folder.path("A.VQE"), vqe("First", 4));
  // The volume here is not a number, so c.vqe is reported and patch 2 stays empty. d.vqe still
  // takes patch 3 rather than moving up.
  test::WriteFile(folder.path("c.vqe"), "[Patch]\r\nVolume=lots\r\n");
  test::WriteFile(folder.path("d.vqe"), vqe("Fourth", 6));
  // notes.txt takes no number, so patch 4 stays empty.
  test::WriteFile(folder.path("notes.txt"), "not a patch");
  frmCompare* w = frmCompare::Open(main->context(), main.get());
  w->openFolder(folder.path());
  struct Case {
    int patch;
    const char* name;  // nullptr: empty
  };
  for (const Case& c : {Case{0, "First"}, Case{1, "Second"}, Case{2, nullptr}, Case{3, "Fourth"},
                        Case{4, nullptr}}) {
    EXPECT_EQ(w->other().present[static_cast<std::size_t>(c.patch)], c.name != nullptr) << c.patch;
    if (c.name) {
      EXPECT_EQ(cell(w->tblOther, c.patch, 1).data().toString(), QString::fromLatin1(c.name));
    }
  }
  EXPECT_FALSE(w->other().hasMapping);
  // Exactly one message is shown, and it names only the file that failed.
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_TRUE(user.messages[0].text.contains(QStringLiteral("c.vqe")));
  EXPECT_FALSE(user.messages[0].text.contains(QStringLiteral("b.vqe")));
  // An empty number is no difference and cannot be copied.
  EXPECT_FALSE(cell(w->tblOther, 2, 1).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(w->tblOther->model()->flags(cell(w->tblOther, 2, 1)) & Qt::ItemIsSelectable);
}

TEST_F(Compare, ReceivesThePreampsMemoryAsTheOtherSide) {
  host.device().loadFactory();
  // Pointing the input setting at the simulator gives the Receive button a port to listen on.
  main->context().editSettings()->MidiInName = QString::fromLatin1(kSimulatorName);
  frmCompare* w = frmCompare::Open(main->context(), main.get());
  QTest::mouseClick(w->btnReceive, Qt::LeftButton);
  EXPECT_EQ(w->liqStatus->text(), QStringLiteral("Waiting for data..."));
  EXPECT_FALSE(w->btnReceive->isEnabled());
  host.requestDump();
  // Calls host.settle between checks of the condition so the simulator's dump arrives, giving up
  // after 5000.
  ASSERT_TRUE(test::WaitFor([&] { return w->other().open; }, 5000, [&] { host.settle(); }));
  EXPECT_EQ(w->liqOther->text(), QStringLiteral("Preamp"));
  for (int n : {0, 55, 99}) EXPECT_EQ(w->other().patches[n], host.device().patch(n)) << n;
  EXPECT_TRUE(w->btnReceive->isEnabled());
  // Comparing is no taking: the library stays as it was.
  EXPECT_FALSE(library().canUndo());
}

// The receive window and this one wait on the context's input alike: closing the one leaves the
// other waiting, and the last to stop lets the input go.
TEST_F(Compare, WaitsOnTheInputItSharesWithTheReceiveWindow) {
  host.device().loadFactory();
  main->context().editSettings()->MidiInName = QString::fromLatin1(kSimulatorName);
  main->showReceive();
  frmSysExReceive* receive = main->client()->findChild<frmSysExReceive*>();
  ASSERT_NE(receive, nullptr);
  QTest::mouseClick(receive->btnReceive, Qt::LeftButton);
  frmCompare* w = frmCompare::Open(main->context(), main.get());
  QTest::mouseClick(w->btnReceive, Qt::LeftButton);
  // Both windows count as listeners on the one input the context holds.
  EXPECT_EQ(main->context().inputListeners(), 2);

  QTest::mouseClick(receive->btnClose, Qt::LeftButton);
  EXPECT_EQ(main->context().inputListeners(), 1);
  // The input keeps receiving while one listener remains.
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Receiving);
  host.requestDump();
  ASSERT_TRUE(test::WaitFor([&] { return w->other().open; }, 5000, [&] { host.settle(); }));
  EXPECT_EQ(w->liqOther->text(), QStringLiteral("Preamp"));
  // Once the dump is in, the compare window stops listening, and with no listener left the input
  // closes.
  EXPECT_EQ(main->context().inputListeners(), 0);
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Closed);
}

TEST(PatchDragData, RoundTripsAndRefusesWhatIsNoPatchRecord) {
  PatchDrag drag;
  drag.source = QStringLiteral("songs.vqx");
  PatchRecord p = DefaultPatch(9);
  p.setName("\xe9t\xe9 lead");
  p.bolBassShift = kOn;
  drag.patches = {{9, p}, {10, DefaultPatch(10)}};
  // The encoded data is owned here and freed at the end of the test.
  std::unique_ptr<QMimeData> good(EncodePatchDrag(drag));
  const std::optional<PatchDrag> back = DecodePatchDrag(good.get());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->source, drag.source);
  EXPECT_FALSE(back->fromCurrent);
  ASSERT_EQ(back->patches.size(), 2u);
  EXPECT_EQ(back->patches[0].number, 9);
  EXPECT_EQ(back->patches[0].patch, p);

  const QByteArray bytes = good->data(QString::fromLatin1(kPatchMimeType));
  auto patched = [&](std::function<void(QByteArray&)> change) {
    QByteArray b = bytes;
    change(b);
    return b;
  };
  // Offsets: magic 4, version 1, source (4 + 18), flag 1, count 4, then the first record.
  const int countAt = 4 + 1 + 4 + 18 + 1;
  const int firstNumberAt = countAt + 4;
  // Each payload changes one thing in the good bytes. The count and number cases write a single
  // byte within their 4-byte fields: the count becomes 0 or 101, the number 100, or a first byte
  // of 0xff makes the number negative.
  const struct {
    const char* what;
    QByteArray payload;
  } bad[] = {
      {"empty", QByteArray()},
      {"cut short", bytes.left(bytes.size() - 1)},
      {"trailing bytes", bytes + QByteArray(1, '\0')},
      {"another magic", patched([](QByteArray& b) { b[0] = 'X'; })},
      {"no patches", patched([&](QByteArray& b) { b[countAt + 3] = 0; })},
      {"more than a library", patched([&](QByteArray& b) { b[countAt + 3] = 101; })},
      {"number past 99", patched([&](QByteArray& b) { b[firstNumberAt + 3] = 100; })},
      {"negative number", patched([&](QByteArray& b) { b[firstNumberAt] = '\xff'; })},
      {"short name", patched([&](QByteArray& b) { b[firstNumberAt + 4 + 3] = 14; })},
  };
  for (const auto& c : bad) {
    QMimeData data;
    data.setData(QString::fromLatin1(kPatchMimeType), c.payload);
    // Every corrupted payload must make the whole decode fail, with no partial result.
    EXPECT_FALSE(DecodePatchDrag(&data)) << c.what;
  }
  // Another program's text under a plain type is no drag of ours at all.
  QMimeData text;
  text.setText(QStringLiteral("patch 7"));
  // Only the patch mime type counts as a patch drag; plain text, whatever it says, does not.
  EXPECT_FALSE(HasPatchDrag(&text));
}

}  // namespace
