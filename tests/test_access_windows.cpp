// The windows as a keyboard user and a screen reader meet them: Tab goes round each one in
// reading order, Escape closes, Enter confirms, and every control has a name.
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "sim/SimulatorPorts.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/windows/frmAbout.h"
#include "ui/windows/frmAboutControls.h"
#include "ui/windows/frmHelp.h"
#include "ui/windows/frmMIDIBoard.h"
#include "ui/windows/frmSimulator.h"
#include "ui/windows/frmSort.h"
#include "ui/windows/frmSplashScreen.h"
#include "ui/windows/frmSysExReceive.h"
#include "ui/windows/frmSysExSend.h"
#include "ui/windows/frmWarning.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// Fixture for the window tests. Each test opens the main editor on the simulator, and after each
// test the simulated device must have refused nothing.
class AccessWindows : public ::testing::Test {
 protected:
  // The log is cleared first, so only this test's entries are seen. MIDI in and out both name the
  // simulator, so windows that talk to the device reach it. SortSelection is static and outlives a
  // test, so it is reset here; a value left by an earlier test cannot carry into this one.
  void SetUp() override {
    test::ClearLog();
    main = test::OpenOnSimulator(host);
    main->context().editSettings()->MidiInName = QString::fromLatin1(kSimulatorName);
    main->context().editSettings()->MidiOutName = QString::fromLatin1(kSimulatorName);
    frmSort::SortSelection = 0;
  }
  void TearDown() override { EXPECT_TRUE(test::NothingRefused(host.device())); }
  EditorContext& context() { return main->context(); }

  // Each window as the editor opens it.
  QWidget* open(const QString& which) {
    // Each name is built the way the editor builds it, then shown and raised so it can take the
    // focus. Help and Warning are returned as opened: Help through frmHelp::Open, and Warning
    // through open(). The name must be one of those handled here.
    QWidget* w = nullptr;
    if (which == QLatin1String("About")) {
      w = new frmAbout(main.get());
    } else if (which == QLatin1String("Help")) {
      return frmHelp::Open(main.get());
    } else if (which == QLatin1String("Sort")) {
      w = new frmSort(main->client(), context());
    } else if (which == QLatin1String("Receive")) {
      w = new frmSysExReceive(main->client(), context());
    } else if (which == QLatin1String("Send")) {
      w = new frmSysExSend(main->client(), context());
    } else if (which == QLatin1String("Board")) {
      w = new frmMIDIBoard(main.get(), context());
    } else if (which == QLatin1String("Warning")) {
      auto* warning = new frmWarning(main.get());
      // Closing the warning deletes it, so a QPointer held by the caller goes null.
      warning->setAttribute(Qt::WA_DeleteOnClose);
      warning->open();
      return warning;
    }
    w->show();
    w->raise();
    return w;
  }

  // True when the focus widget is `w` itself or any widget inside it. False when nothing has the
  // focus.
  static bool holdsFocus(QWidget* w) {
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
  }

  // "(none)" stands in when nothing has the focus, so failure messages still print a name.
  static QString focusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("(none)");
  }

  // Its messages must still be empty at the end of the Escape test.
  test::ScriptedUser user;
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
};

// Appends each number to the stem, in the order given. For example, ("btnSelected", {0, 1}) gives
// btnSelected0, btnSelected1.
QStringList Numbered(const QString& stem, std::initializer_list<int> numbers) {
  QStringList names;
  for (const int n : numbers) names << stem + QString::number(n);
  return names;
}

}  // namespace

// For each window: the focus starts on the first name, and each Tab moves one step along the list,
// wrapping to the start. Shift+Tab from the start lands on the last name.
TEST_F(AccessWindows, TabGoesRoundEachDialogInReadingOrderAndStaysInIt) {
  struct Case {
    const char* window;
    QStringList order;  // from the control that has the focus when the window opens
  };
  // Ten selection buttons, then the scroll bar, then the movement and closing buttons.
  const QStringList sortOrder =
      Numbered(QStringLiteral("btnSelected"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) +
      QStringList{QStringLiteral("scrPatches"), QStringLiteral("btnUp"), QStringLiteral("btnDown"),
                  QStringLiteral("btnClose"), QStringLiteral("btnCancel")};
  // Tab order the test expects on the board: programs 5 to 9, Bank Up, programs 0 to 4, then Bank
  // Down and Close.
  const QStringList boardOrder =
      Numbered(QStringLiteral("btnProgramChange"), {5, 6, 7, 8, 9}) +
      QStringList{QStringLiteral("btnBankUp")} +
      Numbered(QStringLiteral("btnProgramChange"), {0, 1, 2, 3, 4}) +
      QStringList{QStringLiteral("btnBankDown"), QStringLiteral("btnClose")};
  // The first name in each order is the control that must have the focus when the window opens.
  const Case cases[] = {
      {"Sort", sortOrder},
      {"About",
       {QStringLiteral("cmdClose"), QStringLiteral("liqMidi"), QStringLiteral("liqToolkit"),
        QStringLiteral("liqButtonEx"), QStringLiteral("liqDigitalDisplay"),
        QStringLiteral("liqLiquidDisplay")}},
      {"Receive",
       {QStringLiteral("btnReceive"), QStringLiteral("btnClose"), QStringLiteral("chkKeepNames")}},
      {"Send",
       {QStringLiteral("btnSend"), QStringLiteral("btnCancel"), QStringLiteral("chkProgram")}},
      {"Board", boardOrder},
      {"Warning", {QStringLiteral("btnProceed"), QStringLiteral("btnCancel")}},
      {"Help", {QStringLiteral("txtHelp"), QStringLiteral("cmdClose")}},
  };
  for (const Case& c : cases) {
    QPointer<QWidget> w = open(QString::fromLatin1(c.window));
    ASSERT_TRUE(w) << c.window;
    // The focus can arrive after the window shows, so the test waits rather than checking at once.
    ASSERT_TRUE(test::WaitFor([&] { return focusName() == c.order.front(); }, 2000))
        << c.window << " opened with the focus on " << focusName().toStdString();
    // i runs from 1 to the list's size, and i % size makes the last press expect index 0. For
    // example, with two names, Tab 1 expects order[1] and Tab 2 expects order[0].
    for (int i = 1; i <= c.order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(focusName(), c.order[i % c.order.size()]) << c.window << " Tab " << i;
    }
    // After a full round the focus is back on the first control, so one Shift+Tab must reach the
    // last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), c.order.back()) << c.window << " Shift+Tab";
    w->close();
    // Deferred deletes are flushed so a window deleted on close is gone before the next one opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// From any control in each window, Escape must leave it deleted or hidden, with no message to the
// user.
TEST_F(AccessWindows, EscapeClosesEveryWindowWhereverItsFocusIs) {
  for (const char* window : {"About", "Help", "Sort", "Receive", "Send", "Board", "Warning"}) {
    QPointer<QWidget> w = open(QString::fromLatin1(window));
    ASSERT_TRUE(w) << window;
    // Waits until the focus is anywhere inside the window, not on a named control.
    ASSERT_TRUE(test::WaitFor([&] { return holdsFocus(w); }, 2000)) << window;
    // One Tab on, so that the key starts from a control, not from where the window put it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome passes: some windows delete themselves on close, others only hide.
    EXPECT_TRUE(w.isNull() || !w->isVisible()) << window;
  }
  EXPECT_TRUE(user.messages.empty());
}

// Choosing patch 3 and pressing Down moves it to 4. Escape must leave the library alone, while
// Enter must swap the two patches.
TEST_F(AccessWindows, EnterStoresTheSortAndEscapeLeavesTheLibraryAsItWas) {
  const PatchRecord third = context().library().patch(3);
  const PatchRecord fourth = context().library().patch(4);
  // The two patches must differ, or a swap could not be seen.
  ASSERT_NE(third, fourth);
  // Patch 3 chosen with the keyboard and moved one place down, then Escape or Enter.
  const auto sortByKeys = [&](Qt::Key last) {
    QPointer<QWidget> sort = open(QStringLiteral("Sort"));
    auto* window = qobject_cast<frmSort*>(sort.data());
    ASSERT_TRUE(test::WaitFor([&] { return focusName() == QLatin1String("btnSelected0"); }, 2000));
    // Three Tabs from btnSelected0 reach btnSelected3, following the sort order above.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Space chooses the patch. The lamp, the accessible checked state and the accessible name must
    // all show it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(window->btnSelected(3)->isLit());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window->btnSelected(3))->state().checked);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(window->btnSelected(3))->text(QAccessible::Name),
        QStringLiteral("Select patch 3"));
    while (focusName() != QLatin1String("btnDown")) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Space on btnDown moves the choice, so SortSelection goes from 3 to 4.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(frmSort::SortSelection, 4);
    // Back to the bar, which leaves Enter to the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Two Shift+Tabs from btnDown pass btnUp and reach scrPatches.
    EXPECT_EQ(focusName(), QStringLiteral("scrPatches"));
    QTest::keyClick(QApplication::focusWidget(), last);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both Escape and Enter must delete the window.
    EXPECT_TRUE(sort.isNull());
  };
  sortByKeys(Qt::Key_Escape);
  EXPECT_EQ(context().library().patch(3), third);
  EXPECT_EQ(context().library().patch(4), fourth);
  // Reset so the Enter run starts from the same state as the Escape run.
  frmSort::SortSelection = 0;
  sortByKeys(Qt::Key_Return);
  EXPECT_EQ(context().library().patch(3), fourth);
  EXPECT_EQ(context().library().patch(4), third);
}

// The help page must hold every listed fact. There is only ever one help window, and Enter on
// Close deletes it.
TEST_F(AccessWindows, TheHelpPageComesWithTheProgramAndTellsTheKeysAndThePlaces) {
  frmHelp* help = frmHelp::Open(main.get());
  // A second Open returns the window already open, not a new one.
  EXPECT_EQ(frmHelp::Open(main.get()), help) << "one help window";
  EXPECT_EQ(frmHelp::Current(), help);
  const QString page = help->txtHelp->toPlainText();
  for (const char* fact :
       {"Ctrl+Shift+Z", "Ctrl+Y", "F1", "Sort Patches", "Real Time Control", ".vqe", ".syx", ".xls",
        "~/.config/Corvane Amplification/VQX-Editor.conf",
        "~/.local/share/Corvane Amplification/VQX-Editor/error.log",
        "~/.local/share/Corvane Amplification/VQX-Editor/recovery/", "Keep for Later"}) {
    EXPECT_TRUE(page.contains(QString::fromUtf8(fact))) << fact;
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(help)->text(QAccessible::Name),
            QStringLiteral("VQX-Editor Help"));
  // Enter on Close closes it, as Escape does from the page.
  ASSERT_TRUE(test::WaitFor([&] { return focusName() == QLatin1String("txtHelp"); }, 2000));
  QTest::keyClick(help->txtHelp, Qt::Key_Tab);
  ASSERT_EQ(focusName(), QStringLiteral("cmdClose"));
  // Tracks the window so its deletion can be seen after the key.
  QPointer<frmHelp> alive(help);
  QTest::keyClick(help->cmdClose, Qt::Key_Return);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  // Once the window is gone, Current no longer returns it.
  EXPECT_EQ(frmHelp::Current(), nullptr);
}

// The accessible names must change with what the board shows: the display with the program chosen,
// and the buttons with the bank.
TEST_F(AccessWindows, TheBoardsNamesFollowWhatItShows) {
  auto* board = qobject_cast<frmMIDIBoard*>(open(QStringLiteral("Board")));
  ASSERT_NE(board, nullptr);
  QAccessibleInterface* display = QAccessible::queryAccessibleInterface(board->digPatch);
  EXPECT_EQ(display->text(QAccessible::Name), QStringLiteral("Program Change 0"));
  // A click on button 3 must set the display's name and its accessible value to 3.
  QTest::mouseClick(board->btnProgramChange[3], Qt::LeftButton);
  EXPECT_EQ(display->text(QAccessible::Name), QStringLiteral("Program Change 3"));
  EXPECT_EQ(display->valueInterface()->currentValue().toInt(), 3);

  QAccessibleInterface* first = QAccessible::queryAccessibleInterface(board->btnProgramChange[0]);
  EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Program 0"));
  // Bank Up shifts each button's program, so button 0 is named Program 10 afterwards.
  QTest::keyClick(board->btnBankUp, Qt::Key_Space);
  EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Program 10"));
  board->close();
}

TEST_F(AccessWindows, EveryControlInTheWindowsHasAName) {
  // Controls: what can be pressed, moved or typed into, and what shows a value or a text.
  const QList<QAccessible::Role> controls = {
      QAccessible::Button,       QAccessible::CheckBox,  QAccessible::RadioButton,
      QAccessible::StaticText,   QAccessible::ScrollBar, QAccessible::Slider,
      QAccessible::EditableText, QAccessible::ComboBox,  QAccessible::SpinBox};
  // Paths of the unnamed controls, gathered so one failure lists them all.
  QStringList unnamed;
  // Walks the accessibility tree depth first, building a path from object names and skipping null
  // or invisible nodes. A control counts as unnamed when its name is empty or only spaces.
  std::function<void(QAccessibleInterface*, const QString&)> walk = [&](QAccessibleInterface* iface,
                                                                        const QString& path) {
    if (!iface || iface->state().invisible) return;
    const QString here =
        path + QLatin1Char('/') + (iface->object() ? iface->object()->objectName() : QString());
    if (controls.contains(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty()) {
      unnamed << here;
    }
    // A text box's own scroll bars are the toolkit's, named by it.
    if (iface->role() == QAccessible::EditableText) return;
    for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), here);
  };
  // Held by QPointer so a window deleted in the meantime shows as null.
  std::vector<QPointer<QWidget>> windows;
  for (const char* window : {"About", "Help", "Sort", "Receive", "Send", "Board", "Warning"}) {
    windows.emplace_back(open(QString::fromLatin1(window)));
  }
  // Windows not opened through open() are built directly and shown in the loop below.
  windows.emplace_back(new frmSimulator(main.get(), host));
  windows.emplace_back(new frmSplashScreen(main->client()));
  windows.emplace_back(new frmAboutButtonEx(main.get()));
  windows.emplace_back(new frmAboutDigitalDisplay(main.get()));
  windows.emplace_back(new frmAboutLiquidDisplay(main.get()));
  for (const QPointer<QWidget>& w : windows) {
    ASSERT_TRUE(w);
    w->show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.data());
    // The window itself must carry a name, as well as its controls.
    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    // The path starts at the window's object name, or its class name when it has none.
    walk(iface, w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                          : w->objectName());
  }
  // The unnamed paths print one per line.
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
  for (const QPointer<QWidget>& w : windows) {
    // Each surviving window is deleted, and the flush below runs the deletes before the fixture
    // tears down.
    if (w) w->deleteLater();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
