// The value bars and the keyboard in the edit strip, the store dialogs and the lists, driven
// offscreen through real mouse, wheel and key events.
#include <QApplication>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PatchParams.h"
#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmMIDIMapping.h"
#include "ui/windows/frmMappingStore.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmVQXEdit.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// Text for a key as QKeySequence writes it, for failure messages.
std::string keyName(Qt::Key key) {
  return QKeySequence(key).toString().toStdString();
}

enum class Window { Strip, PatchStore, MappingStore };

// A readable window name for failure messages. The empty string is only reached after the switch,
// which covers every Window value.
const char* nameOf(Window w) {
  switch (w) {
    case Window::Strip:
      return "edit strip";
    case Window::PatchStore:
      return "patch store";
    case Window::MappingStore:
      return "mapping store";
  }
  return "";
}

// The entry the mapping dialog edits in these tests.
constexpr int kMappingIn = 5;
// The entry the mapping dialog starts from, with both halves at 50. The store tests expect its
// numbers to start at 50, and a cancelled dialog must leave MappingBuffer equal to it.
const MappingEntry kEntry{50, 50};

// Fixture for the bar tests. Each test opens the main editor on the simulator. After each test the
// device must have refused nothing, and any open edit strip is closed and deleted.
class BarWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearLog();
    main = test::OpenOnSimulator(host);
    main->context().editSettings()->MidiOutName = QString::fromLatin1(kSimulatorName);
  }
  void TearDown() override {
    EXPECT_TRUE(test::NothingRefused(host.device()));
    // Closes a strip a test left open, then flushes the delete so the next test starts without
    // one.
    if (frmVQXEdit* strip = frmVQXEdit::Current()) strip->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  LibraryDocument& library() { return main->context().library(); }

  // The strip is not owned here: tests close it, or TearDown does.
  frmVQXEdit* openStrip() {
    auto* strip = new frmVQXEdit(main.get(), main->context());
    strip->show();
    return strip;
  }
  // The dialogs as the main window and the mapping list open them, shown but not waited on.
  std::unique_ptr<frmPatchStore> openPatchStore() {
    // Shown without exec(), so the test carries on while the dialog is up. The unique_ptr deletes
    // the dialog at the end of each loop turn.
    auto dialog = std::make_unique<frmPatchStore>(main.get(), main->context());
    dialog->show();
    return dialog;
  }
  std::unique_ptr<frmMappingStore> openMappingStore() {
    auto dialog = std::make_unique<frmMappingStore>(main.get(), kMappingIn, kEntry);
    dialog->show();
    return dialog;
  }

  // Brings `window` to the front with the keyboard. A dialog counts as active to the toolkit
  // while its owner is, so the wait is for the application's own active window.
  static void activate(QWidget* window) {
    window->activateWindow();
    // Fails the calling test if the window is not active within 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000));
  }
  // A key as the user types it: to whatever has the focus.
  static void type(Qt::Key key) {
    // Fails if nothing has the focus, so the key cannot be lost silently.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key);
  }

  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
};

// Takes the thumb and moves it a pixel at a time toward `target`, right or up to raise, until
// the bar shows it; lets go there. Says whether the bar got there.
bool dragTo(SkinBar& bar, int target) {
  // The drag starts at the thumb's centre, and each move is one pixel further from it. A vertical
  // bar raises when moved up, so y goes down by sign * step. The loop stops once the value equals
  // the target, or after width plus height pixels.
  const QPoint from = bar.thumbRect().center();
  QTest::mousePress(&bar, Qt::LeftButton, {}, from);
  // When the bar already shows the target, sign is -1 but the loop never runs, and the result is
  // true.
  const int sign = target > bar.value() ? 1 : -1;
  const bool horizontal = bar.orientation() == Qt::Horizontal;
  QPoint at = from;
  for (int step = 1; step <= bar.width() + bar.height() && bar.value() != target; ++step) {
    at = from + (horizontal ? QPoint(sign * step, 0) : QPoint(0, -sign * step));
    QTest::mouseMove(&bar, at);
  }
  // The button is released where the last move ended, so the drop point matches the value reached.
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, at);
  return bar.value() == target;
}

// Sends the wheel event straight to the widget, at its centre. Each notch is 120 units, and
// positive notches turn the wheel up.
void turnWheel(QWidget* over, int notches) {
  const QPointF at = QRectF(over->rect()).center();
  QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(over, &wheel);
}

// Finds the parameter whose key, after "scr", matches the bar's name. When none matches, it
// records a failure and returns the first parameter so the caller can go on.
const PatchParam& paramOf(const QString& barName) {
  for (const PatchParam& p : kPatchParams) {
    if (barName == QStringLiteral("scr") + QString::fromLatin1(p.key.data(), p.key.size())) {
      return p;
    }
  }
  ADD_FAILURE() << "no parameter for " << barName.toStdString();
  return kPatchParams[0];
}

}  // namespace

// Each row drags one bar to a value with the mouse. The strip's bars must land in patch 0 and in
// their display; the store dialogs' bars must reach the value the dialog returns after OK. The
// rows include 0, 99 and 127 to reach each bar's ends.
TEST_F(BarWindows, EveryBarDraggedWithTheMouseEndsInTheLibraryOrTheDialogsAnswer) {
  struct Row {
    Window window;
    const char* bar;
    int target;
  };
  const Row rows[] = {
      {Window::Strip, "scrVolume", 17},      {Window::Strip, "scrGain", 3},
      {Window::Strip, "scrBass", 12},        {Window::Strip, "scrMiddle", 2},
      {Window::Strip, "scrTreble", 13},      {Window::Strip, "scrPresence", 1},
      {Window::Strip, "scrEffect", 11},      {Window::PatchStore, "scrPatch", 99},
      {Window::PatchStore, "scrPatch", 36},  {Window::MappingStore, "scrTo", 99},
      {Window::MappingStore, "scrTo", 0},    {Window::MappingStore, "scrTo", 36},
      {Window::MappingStore, "scrOut", 127}, {Window::MappingStore, "scrOut", 0},
  };
  // One strip is opened at the first strip row and reused for the rest.
  frmVQXEdit* strip = nullptr;
  for (const Row& row : rows) {
    const std::string what =
        std::string(nameOf(row.window)) + " " + row.bar + " to " + std::to_string(row.target);
    switch (row.window) {
      case Window::Strip: {
        if (!strip) strip = openStrip();
        auto* bar = strip->findChild<SkinBar*>(QString::fromLatin1(row.bar));
        ASSERT_NE(bar, nullptr) << what;
        const PatchParam& param = paramOf(bar->objectName());
        ASSERT_TRUE(dragTo(*bar, row.target)) << what << ", got " << bar->value();
        // The strip edits patch 0 of the library. The parameter's member pointer reads the field
        // the bar changed.
        EXPECT_EQ(library().patch(0).*(param.member), row.target) << what;
        auto* display = strip->findChild<DigitalDisplay*>(
            QStringLiteral("dig") + QString::fromLatin1(param.key.data(), param.key.size()));
        ASSERT_NE(display, nullptr) << what;
        // The display shows the bar's value less the parameter's offset.
        EXPECT_EQ(display->value(), row.target - param.offset) << what;
        break;
      }
      case Window::PatchStore: {
        // Taken before the dialog opens. After OK, the target slot in the library must hold a
        // patch with this name.
        const PatchRecord stripPatch = main->context().strip().patch();
        auto dialog = openPatchStore();
        ASSERT_TRUE(dragTo(*dialog->scrPatch, row.target))
            << what << ", got " << dialog->scrPatch->value();
        EXPECT_EQ(dialog->digToPatch->value(), row.target) << what;
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << what;
        EXPECT_EQ(dialog->StorePatchNumber, row.target) << what;
        EXPECT_EQ(library().patch(row.target).strName, stripPatch.strName) << what;
        break;
      }
      case Window::MappingStore: {
        auto dialog = openMappingStore();
        const bool to = std::string(row.bar) == "scrTo";
        SkinBar* bar = to ? dialog->scrTo : dialog->scrOut;
        ASSERT_TRUE(dragTo(*bar, row.target)) << what << ", got " << bar->value();
        EXPECT_EQ((to ? dialog->digTo : dialog->digOut)->value(), row.target) << what;
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << what;
        // Only the half that was dragged changes; the other keeps kEntry's value.
        const MappingEntry wanted = to ? MappingEntry{uint8_t(row.target), kEntry.Out}
                                       : MappingEntry{kEntry.To, uint8_t(row.target)};
        EXPECT_EQ(dialog->MappingBuffer, wanted) << what;
        break;
      }
    }
  }
}

TEST_F(BarWindows, TheStoreDialogsNumbersRiseUpward) {
  struct Bar {
    Window window;
    const char* bar;
  };
  // Each act's expected change is `pages` page steps plus `steps` single steps. For example, Page
  // Up with a page step of 10 would expect 60.
  struct Act {
    const char* what;
    void (*act)(SkinBar&);
    int pages;
    int steps;
  };
  const Bar bars[] = {{Window::PatchStore, "scrPatch"},
                      {Window::MappingStore, "scrTo"},
                      {Window::MappingStore, "scrOut"}};
  const Act acts[] = {
      {"top arrow",
       [](SkinBar& b) { QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(b.width() / 2, 2)); }, 0,
       1},
      {"bottom arrow",
       [](SkinBar& b) {
         QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(b.width() / 2, b.height() - 3));
       },
       0, -1},
      {"Up key", [](SkinBar& b) { QTest::keyClick(&b, Qt::Key_Up); }, 0, 1},
      {"Down key", [](SkinBar& b) { QTest::keyClick(&b, Qt::Key_Down); }, 0, -1},
      {"Page Up key", [](SkinBar& b) { QTest::keyClick(&b, Qt::Key_PageUp); }, 1, 0},
      {"wheel up", [](SkinBar& b) { turnWheel(&b, 1); }, 0, 1},
      {"wheel down", [](SkinBar& b) { turnWheel(&b, -1); }, 0, -1},
  };
  // The dialog starts at the strip's patch: the middle of the library, room both ways.
  main->LoadIntoStrip(50);
  // Every act is tried on every bar, each time in a fresh dialog starting at 50.
  for (const Bar& b : bars) {
    for (const Act& a : acts) {
      const std::string what = std::string(nameOf(b.window)) + " " + b.bar + ", " + a.what;
      std::unique_ptr<QDialog> dialog;
      SkinBar* bar = nullptr;
      DigitalDisplay* display = nullptr;
      if (b.window == Window::PatchStore) {
        auto store = openPatchStore();
        bar = store->scrPatch;
        display = store->digToPatch;
        dialog = std::move(store);
      } else {
        auto store = openMappingStore();
        const bool to = std::string(b.bar) == "scrTo";
        bar = to ? store->scrTo : store->scrOut;
        display = to ? store->digTo : store->digOut;
        dialog = std::move(store);
      }
      // The patch dialog starts at 50 because of LoadIntoStrip(50). The mapping dialog starts at
      // 50 because of kEntry.
      ASSERT_EQ(display->value(), 50) << what;
      a.act(*bar);
      EXPECT_EQ(display->value(), 50 + a.pages * bar->pageStep() + a.steps) << what;
    }
  }
}

// Enter or Return on the number accepts the dialog, and Escape rejects it. Tabbing to Cancel first
// makes Enter reject. An accepted patch store writes the strip's patch into slot 51.
TEST_F(BarWindows, TheStoreDialogsTakeEnterAndEscape) {
  struct Row {
    Window window;
    Qt::Key key;
    // Tabbed to Cancel first: Enter presses the button with the focus.
    bool onCancel;
    bool accepted;
  };
  const Row rows[] = {
      {Window::PatchStore, Qt::Key_Return, false, true},
      {Window::PatchStore, Qt::Key_Enter, false, true},
      {Window::PatchStore, Qt::Key_Escape, false, false},
      {Window::PatchStore, Qt::Key_Return, true, false},
      {Window::MappingStore, Qt::Key_Return, false, true},
      {Window::MappingStore, Qt::Key_Escape, false, false},
      {Window::MappingStore, Qt::Key_Return, true, false},
  };
  // Patch 51 as it was, for the rows that must leave it untouched.
  const PatchRecord before = library().patch(51);
  for (const Row& row : rows) {
    // The patch dialog starts at the strip's patch, which a store moves on.
    main->LoadIntoStrip(50);
    // Copied after the reload, for comparison with what an accepted store wrote.
    const PatchRecord stripPatch = main->context().strip().patch();
    const std::string what = std::string(nameOf(row.window)) + " key " + keyName(row.key) +
                             (row.onCancel ? " on Cancel" : "");
    std::unique_ptr<QDialog> dialog;
    SkinBar* bar = nullptr;
    QWidget* cancel = nullptr;
    if (row.window == Window::PatchStore) {
      auto store = openPatchStore();
      bar = store->scrPatch;
      cancel = store->btnCancel;
      dialog = std::move(store);
    } else {
      auto store = openMappingStore();
      bar = store->scrTo;
      cancel = store->btnCancel;
      dialog = std::move(store);
    }
    activate(dialog.get());
    // The number has the keys from the start.
    ASSERT_EQ(QApplication::focusWidget(), bar) << what;
    // Up raises the number from 50 to 51, the slot an accepted store writes.
    type(Qt::Key_Up);
    ASSERT_EQ(bar->value(), 51) << what;
    // At most six Tabs, so a Cancel that is never reached ends the loop, and the ASSERT below
    // fails.
    for (int i = 0; row.onCancel && i < 6 && QApplication::focusWidget() != cancel; ++i) {
      type(Qt::Key_Tab);
    }
    if (row.onCancel) ASSERT_EQ(QApplication::focusWidget(), cancel) << what;
    type(row.key);

    // The key must close the dialog and set its result: Accepted or Rejected.
    EXPECT_FALSE(dialog->isVisible()) << what;
    EXPECT_EQ(dialog->result(), row.accepted ? QDialog::Accepted : QDialog::Rejected) << what;
    if (row.window == Window::PatchStore) {
      auto* store = static_cast<frmPatchStore*>(dialog.get());
      if (row.accepted) {
        EXPECT_EQ(store->StorePatchNumber, 51) << what;
        EXPECT_EQ(library().patch(51).strName, stripPatch.strName) << what;
        // Patch 51 is put back so later rows compare against the same `before`.
        library().setPatch(51, before, QStringLiteral("put back"));
      } else {
        EXPECT_EQ(library().patch(51), before) << what;
      }
    } else {
      auto* store = static_cast<frmMappingStore*>(dialog.get());
      // An accepted store has To raised to 51 and Out unchanged. A rejected one keeps kEntry.
      const MappingEntry wanted = row.accepted ? MappingEntry{51, kEntry.Out} : kEntry;
      EXPECT_EQ(store->MappingBuffer, wanted) << what;
    }
  }
}

// Tab must visit each window's controls in the listed order, then wrap back to the first.
TEST_F(BarWindows, TabGoesLeftToRightThenTopToBottom) {
  struct Row {
    Window window;
    std::vector<const char*> order;
  };
  const Row rows[] = {
      {Window::PatchStore, {"btnOK", "btnCancel", "scrPatch"}},
      {Window::MappingStore, {"scrTo", "scrOut", "btnOK", "btnCancel"}},
      {Window::Strip,
       {"btnClose", "liqName", "imgChannel0", "imgChannel1", "imgChannel2", "imgChannel3",
        "scrVolume", "scrGain", "imgBassShift", "scrBass", "scrMiddle", "scrTreble", "scrPresence",
        "scrEffect"}},
  };
  for (const Row& row : rows) {
    std::unique_ptr<QWidget> owned;
    QWidget* window = nullptr;
    if (row.window == Window::Strip) {
      window = openStrip();
    } else if (row.window == Window::PatchStore) {
      owned = openPatchStore();
      window = owned.get();
    } else {
      owned = openMappingStore();
      window = owned.get();
    }
    activate(window);
    // The controls that take the focus by Tab; the lamps and displays may not.
    QStringList expected;
    for (const char* name : row.order) {
      auto* w = window->findChild<QWidget*>(QString::fromLatin1(name));
      ASSERT_NE(w, nullptr) << name;
      // Only controls that take the focus by Tab and are visible are expected. The others are
      // dropped from the list rather than failing.
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible()) expected << w->objectName();
    }
    // At least three controls, so the walk shows an order and not just a toggle.
    ASSERT_GE(expected.size(), 3) << nameOf(row.window);
    window->findChild<QWidget*>(expected.front())->setFocus(Qt::TabFocusReason);
    QStringList visited{expected.front()};
    // `expected.size()` Tabs add as many names after the first, so a full round ends on the first
    // name again.
    for (int i = 0; i < expected.size(); ++i) {
      type(Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    // Round the window and back to the first.
    EXPECT_EQ(visited, expected + QStringList{expected.front()}) << nameOf(row.window);
    // The strip is closed here; the dialogs are deleted when `owned` goes out of scope.
    if (row.window == Window::Strip) static_cast<frmVQXEdit*>(window)->close();
  }
}

// The name box opens on a click on the name. Escape drops the typed text and keeps patch 0's old
// name, leaving no undo step. Enter stores "Crunch", padded with spaces as the row shows.
TEST_F(BarWindows, TheStripsNameBoxKeepsEnterAndDropsEscape) {
  struct Row {
    Qt::Key key;
    const char* stored;
  };
  const Row rows[] = {
      {Qt::Key_Escape, "Patch Number 0 "},
      {Qt::Key_Return, "Crunch         "},
  };
  for (const Row& row : rows) {
    frmVQXEdit* strip = openStrip();
    activate(strip);
    // Whether undo was possible before, so Escape can be shown to add no step.
    const bool couldUndo = library().canUndo();
    const QString shown = strip->patchStrip()->nameDisplay()->text();
    QTest::mouseClick(strip->patchStrip()->nameDisplay(), Qt::LeftButton);
    ASSERT_TRUE(strip->patchStrip()->nameBox()->isVisible());
    ASSERT_TRUE(strip->patchStrip()->nameBox()->hasFocus());
    // Everything is selected so the typed text replaces the old name.
    strip->patchStrip()->nameBox()->selectAll();
    QTest::keyClicks(strip->patchStrip()->nameBox(), QStringLiteral("Crunch"));
    type(row.key);
    const std::string what = keyName(row.key);
    EXPECT_FALSE(strip->patchStrip()->nameBox()->isVisible()) << what;
    EXPECT_EQ(library().patch(0).strName, row.stored) << what;
    // The display shows the stored bytes converted with FromAnsi.
    EXPECT_EQ(strip->patchStrip()->nameDisplay()->text(), FromAnsi(row.stored)) << what;
    if (row.key == Qt::Key_Escape) {
      EXPECT_EQ(strip->patchStrip()->nameDisplay()->text(), shown);
      EXPECT_EQ(library().canUndo(), couldUndo) << "the cancelled name left a step";
    }
    strip->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A wheel notch over a row's parts, or over the window itself, must scroll the list by the
// system's wheel lines. Down must move to later entries, and the first row must then show the new
// top number.
TEST_F(BarWindows, TheWheelOverTheListsRowsScrollsThem) {
  frmPatches* patches = main->patchList();
  ASSERT_NE(patches, nullptr);
  // The number of rows one notch is expected to move.
  const int lines = QApplication::wheelScrollLines();
  const std::vector<QWidget*> parts = {patches->liqPatch(3), patches->liqEQ(3),
                                       patches->imgBassShift(3), patches};
  for (QWidget* part : parts) {
    const std::string what = part->objectName().toStdString();
    // Starts at 40 so both directions have room.
    patches->scrPatches()->setValue(40);
    turnWheel(part, -1);
    EXPECT_EQ(patches->scrPatches()->value(), 40 + lines) << what << ": down shows later patches";
    EXPECT_TRUE(patches->liqPatch(0)->text().startsWith(QString::number(40 + lines))) << what;
    turnWheel(part, 1);
    EXPECT_EQ(patches->scrPatches()->value(), 40) << what;
    EXPECT_TRUE(patches->liqPatch(0)->text().startsWith(QStringLiteral("40"))) << what;
  }

  main->showMapping();
  auto* mapping = main->client()->findChild<frmMIDIMapping*>();
  ASSERT_NE(mapping, nullptr);
  for (QWidget* part : {static_cast<QWidget*>(mapping->digIn(2)), static_cast<QWidget*>(mapping)}) {
    const std::string what = part->objectName().toStdString();
    mapping->scrPatches->setValue(20);
    turnWheel(part, -1);
    EXPECT_EQ(mapping->scrPatches->value(), 20 + lines) << what;
    // Mapping rows begin with a three-digit, zero-padded number and a space. For example, 23 gives
    // "023 ".
    EXPECT_TRUE(mapping->digIn(0)->text().startsWith(
        QStringLiteral("%1 ").arg(20 + lines, 3, 10, QLatin1Char('0'))))
        << what;
    turnWheel(part, 1);
    EXPECT_EQ(mapping->scrPatches->value(), 20) << what;
  }
}

// Enter on a line opens the entry dialog, Escape leaves the list and table unchanged, and Enter on
// the scroll bar stores the edited table.
TEST_F(BarWindows, TheMappingListWorksFromTheKeyboard) {
  const MappingTableTable before = library().MappingTable();
  auto openList = [&] {
    main->showMapping();
    auto* mapping = main->client()->findChild<frmMIDIMapping*>();
    EXPECT_NE(mapping, nullptr);
    EXPECT_TRUE(
        test::WaitFor([&] { return QApplication::focusWidget() == mapping->digIn(0); }, 2000))
        << "the list opened without the focus on its first line";
    return QPointer<frmMIDIMapping>(mapping);
  };

  // Enter on a line edits it: Up raises its patch, Enter stores the entry.
  QPointer<frmMIDIMapping> mapping = openList();
  ASSERT_FALSE(mapping.isNull());
  bool answered = false;
  // The Return below opens the entry dialog and only returns once the dialog closes. This timer is
  // what presses the dialog's keys while it is open.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<frmMappingStore*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    activate(dialog);
    // A failure here must not leave the dialog waiting for a key that never comes.
    if (QApplication::focusWidget() != static_cast<QWidget*>(dialog->scrTo)) {
      ADD_FAILURE() << "the entry dialog opened without the focus on its number";
      // Rejecting closes the dialog, so the Return below can return and the test can go on.
      dialog->reject();
      return;
    }
    answered = true;
    // Up raises the entry's number by one, and Return stores it.
    type(Qt::Key_Up);
    type(Qt::Key_Return);
  });
  type(Qt::Key_Return);
  ASSERT_TRUE(answered);
  EXPECT_EQ(mapping->digIn(0)->text(), QStringLiteral("000 01 000"));
  // Back in the main window (the window system's part, once the dialog is gone), the line has
  // the keys again; Escape leaves the list and the table as it was.
  activate(main.get());
  ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(mapping->digIn(0)));
  type(Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(mapping.isNull());
  EXPECT_EQ(library().MappingTable(), before);

  // Down the lines to the bar, where Down scrolls the list and Enter stores the table.
  mapping = openList();
  ASSERT_FALSE(mapping.isNull());
  // Changed directly in the working copy, so the Enter below must store it into the library.
  mapping->WorkingMapping[9] = MappingEntry{33, 44};
  for (int i = 0; i < frmMIDIMapping::kLines; ++i) type(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(mapping->scrPatches));
  type(Qt::Key_Down);
  EXPECT_EQ(mapping->scrPatches->value(), 1);
  EXPECT_TRUE(mapping->digIn(0)->text().startsWith(QStringLiteral("001 ")));
  type(Qt::Key_Return);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(mapping.isNull());
  // The table must match its start, apart from entry 9.
  MappingTableTable expected = before;
  expected[9] = MappingEntry{33, 44};
  EXPECT_EQ(library().MappingTable(), expected);
}
