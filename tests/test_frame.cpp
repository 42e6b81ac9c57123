// The frame by keyboard: the shortcuts, the focus and the Tools panel's place beside it.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "core/PatchParams.h"
#include "core/Startup.h"
#include "core/clsRegistry.h"
#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/EditorApp.h"
#include "ui/common/Commands.h"
#include "ui/common/FirstPaint.h"
#include "ui/common/UiScale.h"
#include "ui/mdiMain.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmAboutControls.h"
#include "ui/windows/frmCompare.h"
#include "ui/windows/frmFind.h"
#include "ui/windows/frmHelp.h"
#include "ui/windows/frmMIDIMonitor.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSplashScreen.h"
#include "ui/windows/frmTools.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// Each test starts from an emptied settings store and a new editor on the simulator. The scripted
// user keeps the dialog titles asked for in requests and the questions asked in questions, and
// hands out the queued answers and replies.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearLog();
    // The settings key tree is deleted before the editor opens, so a Tools panel place or a scale
    // stored by an earlier test does not reach this one.
    clsRegistry().DeleteKeyTree(RegistryRoot::CurrentUser, kSettingsKey);
    open();
  }
  // Tests that want a new run reset main first and call this again, which builds a fresh editor on
  // the same simulator host and settings store.
  void open() {
    main = test::OpenOnSimulator(host);
    tools = qobject_cast<frmTools*>(main->toolsPanel());
    ASSERT_NE(tools, nullptr);
  }
  // Shortcuts are matched against the active window, so the window is made active, both through
  // the widget and through the application, before the key is sent to it.
  void press(QWidget* window, QKeyCombination keys) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
  }
  int stripNumber() { return main->context().strip().number(); }

  LibraryDocument& library() { return main->context().library(); }

  test::TempDir dir;
  SimulatorHost host;
  test::ScriptedUser user;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;
};

// Every key must lead to exactly one dialog request whose text holds the expected title, from the
// frame and from the Tools panel alike.
TEST_F(Frame, FileShortcutsAskForTheRightDialogFromEveryWindow) {
  struct Case {
    QKeyCombination keys;
    const char* title;
  };
  const Case cases[] = {
      {Qt::CTRL | Qt::Key_O, "Load VQX-Editor Data"},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_S, "Save VQX-Editor Data"},
      // A library that was never saved has no file of its own to go to: Save asks where.
      {Qt::CTRL | Qt::Key_S, "Save VQX-Editor Data"},
  };
  // The Tools panel is a window of its own, so the same commands must be reachable from both
  // windows.
  for (QWidget* window : {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(tools)}) {
    for (const Case& c : cases) {
      // Cleared for each case so that the size check counts only the dialog this key asked for.
      user.requests.clear();
      press(window, c.keys);
      ASSERT_EQ(user.requests.size(), 1) << c.title;
      EXPECT_TRUE(user.requests.front().contains(QString::fromLatin1(c.title)))
          << user.requests.front().toStdString();
    }
  }
}

// Save As with a queued answer gives the library its own file name; after an edit, Ctrl+S must
// write there without asking, which shows in no request and in the modified flag being cleared.
TEST_F(Frame, SaveGoesStraightToTheLibrarysOwnFile) {
  const QString file = dir.path(QStringLiteral("own.vqx"));
  user.answers = {file};
  press(main.get(), Qt::CTRL | Qt::SHIFT | Qt::Key_S);
  ASSERT_EQ(main->context().library().fileName(), file);
  // The edit marks the library modified, so the following Ctrl+S has something to write and
  // isModified can show that it did.
  main->context().library().setValue(3, PatchField::Gain, 11);
  user.requests.clear();
  press(main.get(), Qt::CTRL | Qt::Key_S);
  EXPECT_TRUE(user.requests.isEmpty());
  EXPECT_FALSE(main->context().library().isModified());
}

// F1 is pressed on the frame, and the help button is in the Tools panel. The page is closed in
// between, so the second check sees the button show it again rather than the page F1 left open.
TEST_F(Frame, F1AndTheHelpButtonOpenTheHelpPage) {
  press(main.get(), Qt::Key_F1);
  ASSERT_NE(frmHelp::Current(), nullptr);
  EXPECT_TRUE(frmHelp::Current()->isVisible());
  frmHelp::Current()->close();
  QTest::mouseClick(tools->btnHelp, Qt::LeftButton);
  ASSERT_NE(frmHelp::Current(), nullptr);
  EXPECT_TRUE(frmHelp::Current()->isVisible());
}

// The bars are paired with kPatchParams by index, so the first seven entries of that table must
// come in the same order: Volume, Gain, Bass, Middle, Treble, Presence, Effect. The slider range
// and value are the stored ones minus offset: for instance lo 0, hi 20 and offset 10 give a range
// of -10 to 10, and a stored 12 reads 2.
TEST_F(Frame, AScreenReaderReadsAndSetsTheValuesTheStripShows) {
  const std::array<SkinBar*, 7> bars = {
      main->patchStrip()->bar(PatchField::Volume), main->patchStrip()->bar(PatchField::Gain),
      main->patchStrip()->bar(PatchField::Bass),   main->patchStrip()->bar(PatchField::Middle),
      main->patchStrip()->bar(PatchField::Treble), main->patchStrip()->bar(PatchField::Presence),
      main->patchStrip()->bar(PatchField::Effect)};
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const PatchParam& param = kPatchParams[k];
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(bars[k]);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->role(), QAccessible::Slider);
    EXPECT_EQ(bar->text(QAccessible::Name),
              QString::fromLatin1(param.key.data(), param.key.size()));
    EXPECT_EQ(bar->valueInterface()->minimumValue().toInt(), param.lo - param.offset);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), param.hi - param.offset);
    const int shown = main->context().strip().patch().*(param.member) - param.offset;
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), shown) << param.key;
    // Steps down from the shown value unless it is already at the minimum, then up, so that it
    // differs from the shown value and stays in range whenever the range has more than one value.
    const int wanted = shown == param.lo - param.offset ? shown + 1 : shown - 1;
    bar->valueInterface()->setCurrentValue(wanted);
    // A value set through the accessibility interface must reach the strip's patch with the offset
    // added back.
    EXPECT_EQ(main->context().strip().patch().*(param.member), wanted + param.offset) << param.key;
  }
}

// Ctrl and Alt with the arrows both step; Up from 0 and Down from 99 stay where they are, so these
// cases make 0 and 99 the ends. The step from 9 to 10 is there to make the list scroll.
TEST_F(Frame, StepKeysWalkTheStripThroughTheLibraryAndTheListFollows) {
  struct Case {
    QKeyCombination keys;
    int from;
    int to;
  };
  const Case cases[] = {
      {Qt::CTRL | Qt::Key_Down, 0, 1},   {Qt::ALT | Qt::Key_Down, 1, 2},
      {Qt::CTRL | Qt::Key_Up, 2, 1},     {Qt::CTRL | Qt::Key_Up, 0, 0},
      {Qt::CTRL | Qt::Key_Down, 99, 99}, {Qt::CTRL | Qt::Key_Down, 9, 10},
  };
  for (const Case& c : cases) {
    // Each case starts from its own patch, put into the strip directly, whatever the case before
    // left there.
    main->LoadIntoStrip(c.from);
    press(main.get(), c.keys);
    EXPECT_EQ(stripNumber(), c.to) << c.from;
    // The list shows rows first to first + kRows - 1, and the strip's patch must be among them.
    // For instance, if the list shows rows 0 to 9, the step to 10 needs it to scroll.
    const int first = main->patchList()->scrPatches()->value();
    EXPECT_TRUE(c.to >= first && c.to < first + frmPatches::kRows) << c.from;
  }
}

// A name typed into the open name box, with the question about it answered Yes, must be dropped:
// the strip moves on to patch 1 with that patch's stored name, and patch 0 in the library never
// gets the typed text.
TEST_F(Frame, ANameBeingTypedStaysWithItsPatchWhenTheStripSteps) {
  // Taken before any edit, so it can be compared with what the strip shows after the step.
  const std::string second = library().patch(1).strName;
  QTest::keyClick(main->patchStrip()->nameDisplay(), Qt::Key_F2);
  ASSERT_TRUE(main->patchStrip()->nameBox()->isVisible());
  main->patchStrip()->nameBox()->selectAll();
  QTest::keyClicks(main->patchStrip()->nameBox(), QStringLiteral("Brown Sound"));
  // The edit is the strip's; giving it up keeps the library and lets the step go on.
  user.replies = {Answer::Yes};
  // The step arrives while the name box is still open, and it must ask exactly one question about
  // the edit.
  press(main.get(), Qt::CTRL | Qt::Key_Down);
  EXPECT_EQ(user.questions.size(), 1);
  EXPECT_FALSE(main->patchStrip()->nameBox()->isVisible());
  EXPECT_EQ(stripNumber(), 1);
  EXPECT_EQ(main->context().strip().patch().strName, second);
  // npos means the typed words reached no part of patch 0's name in the library.
  EXPECT_EQ(library().patch(0).strName.find("Brown Sound"), std::string::npos);
}

// For each case, before sets the stage, done must be false before the key and true after it, and
// after tidies up. From the Tools panel the expected result is inTools, and cases where it is
// empty are not tried there. Every shortcut the command table gives must be among the keys tried,
// so a shortcut given to a command without a case here fails the test.
TEST_F(Frame, EveryCommandsKeysDoItsWorkWhereTheyWork) {
  struct Case {
    QKeyCombination keys;
    // Whether the keys do it from the Tools panel too (nothing: not tried there).
    std::optional<bool> inTools;
    std::function<void()> before;
    std::function<bool()> done;
    std::function<void()> after = [] {};
  };
  // With clearRequests as its before, the predicate starts false, and it becomes true only when
  // the key asks for exactly one dialog with that title.
  const auto asked = [this](const char* title) {
    return [this, title] {
      return user.requests.size() == 1 && user.requests.front().contains(QLatin1String(title));
    };
  };
  const auto clearRequests = [this] { user.requests.clear(); };
  // XOR with 1 flips the lowest bit of patch 3's gain, so it is a change whatever the value was:
  // 11 becomes 10, and 10 becomes 11.
  const auto edit = [this] {
    library().setValue(3, PatchField::Gain, library().patch(3).bytGain ^ 1);
  };
  const auto stripAt = [this](int n) { return [this, n] { main->LoadIntoStrip(n); }; };
  const auto stripIs = [this](int n) { return [this, n] { return stripNumber() == n; }; };
  // Takes a Current accessor such as &frmHelp::Current. shown is true only when that window exists
  // and is visible, and closed closes it if there is one, so the pass from the other window starts
  // with done false again.
  const auto shown = [](auto current) {
    return [current] { return current() && current()->isVisible(); };
  };
  const auto closed = [](auto current) {
    return [current] {
      if (current()) current()->close();
    };
  };
  const Case cases[] = {
      {Qt::CTRL | Qt::Key_O, true, clearRequests, asked("Load VQX-Editor Data")},
      {Qt::CTRL | Qt::Key_S, true, clearRequests, asked("Save VQX-Editor Data")},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_S, true, clearRequests, asked("Save VQX-Editor Data")},
      {Qt::CTRL | Qt::Key_Z, true, edit, [this] { return library().canRedo(); }},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, true, [&] { edit(), library().undo(); },
       [this] { return !library().canRedo(); }},
      {Qt::CTRL | Qt::Key_Y, true, [&] { edit(), library().undo(); },
       [this] { return !library().canRedo(); }},
      {Qt::CTRL | Qt::Key_Q, true,
       [&] {
         // The edit makes the library modified so that Ctrl+Q has unsaved work to ask about, and
         // Cancel must leave the frame open; questions is cleared so that only this key's question
         // is counted.
         edit();
         user.questions.clear();
         user.replies = {Answer::Cancel};
       },
       [this] { return user.questions.size() == 1 && main->isVisible(); }},
      {Qt::Key_F1, true, [] {}, shown(&frmHelp::Current), closed(&frmHelp::Current)},
      {Qt::CTRL | Qt::Key_T, std::nullopt, [this] { tools->close(); },
       [this] { return tools->isVisible(); }},
      {Qt::CTRL | Qt::Key_D, true, [] {}, shown(&frmCompare::Current),
       closed(&frmCompare::Current)},
      {Qt::CTRL | Qt::Key_F, true, [] {}, shown(&frmFind::Current), closed(&frmFind::Current)},
      {Qt::CTRL | Qt::Key_M, true, [] {}, shown(&frmMIDIMonitor::Current),
       closed(&frmMIDIMonitor::Current)},
      {Qt::CTRL | Qt::Key_R, true, [] {}, [this] { return tools->mnuRecent->isVisible(); },
       [this] { tools->mnuRecent->close(); }},
      {Qt::CTRL | Qt::Key_Up, true, stripAt(5), stripIs(4)},
      {Qt::CTRL | Qt::Key_Down, true, stripAt(5), stripIs(6)},
      // The main window's own: in the windows of their own, Alt+Down opens a focused list.
      {Qt::ALT | Qt::Key_Up, std::nullopt, stripAt(5), stripIs(4)},
      {Qt::ALT | Qt::Key_Down, std::nullopt, stripAt(5), stripIs(6)},
  };
  // Keys are kept as portable text, the same form the command table's shortcuts are turned into
  // below, so the two can be compared as strings.
  std::set<QString> tried;
  for (const Case& c : cases) {
    const QString keys = QKeySequence(c.keys).toString(QKeySequence::PortableText);
    tried.insert(keys);
    for (QWidget* window : {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(tools)}) {
      const bool fromTools = window == tools;
      if (fromTools && !c.inTools) continue;
      c.before();
      // Checked before the key, so that a case whose before leaves done already true cannot pass
      // without the key doing anything.
      ASSERT_FALSE(c.done()) << keys.toStdString();
      press(window, c.keys);
      EXPECT_EQ(c.done(), !fromTools || *c.inTools) << keys.toStdString() << " " << fromTools;
      c.after();
    }
  }
  // A key a command is given is a key tried here.
  for (const CommandInfo& c : Commands::table()) {
    // Covers every shortcut of every command in the table, not only the first one.
    for (const QKeySequence& keys : main->commands().action(c.id)->shortcuts()) {
      EXPECT_TRUE(tried.count(keys.toString(QKeySequence::PortableText)))
          << keys.toString().toStdString();
    }
  }
}

// While a modal dialog waits for its answer, Ctrl+D pressed into it opens no compare window. Once
// the dialog is closed, the same key on the frame does open one, so the shortcut itself is still
// there.
TEST_F(Frame, ADialogWaitingForItsAnswerKeepsTheCommandsKeys) {
  QDialog dialog(main.get());
  dialog.setModal(true);
  dialog.show();
  press(&dialog, Qt::CTRL | Qt::Key_D);
  EXPECT_EQ(frmCompare::Current(), nullptr);
  dialog.close();
  press(main.get(), Qt::CTRL | Qt::Key_D);
  ASSERT_NE(frmCompare::Current(), nullptr);
  // Closed so that the compare window is not left showing after this test.
  frmCompare::Current()->close();
}

// The help page's Keys table and the command table must agree both ways: every key of a command
// with help text is on the page with exactly that text, and every key on the page, other than the
// controls' own keys, belongs to such a command.
TEST_F(Frame, TheHelpPagesKeyTableTellsTheCommandsKeys) {
  QFile file(QStringLiteral(":/help/help.html"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(file.readAll());
  const qsizetype from = page.indexOf(QLatin1String("<h2>Keys</h2>"));
  ASSERT_GE(from, 0);
  // Runs from the Keys heading to the first table end after it, so rows in other tables of the
  // page are not read.
  const QString table = page.mid(from, page.indexOf(QLatin1String("</table>"), from) - from);
  // What each key does, as the page says it.
  std::map<QString, QString> told;
  // The non-greedy groups stop at the first closing cell, so each row is matched on its own;
  // DotMatchesEverything lets a cell run over several lines of the page.
  const QRegularExpression row(
      QStringLiteral(R"(<tr><td class="key">(.*?)</td><td>(.*?)</td></tr>)"),
      QRegularExpression::DotMatchesEverythingOption);
  // The keys that belong to the controls themselves, not to a command.
  const std::set<QString> controls = {"Tab",        "Shift+Tab", "Space",     "Enter",
                                      "Arrow keys", "Page Up",   "Page Down", "Escape"};
  for (auto m = row.globalMatch(table); m.hasNext();) {
    const auto match = m.next();
    // simplified folds line breaks and runs of spaces into single spaces, so the page's layout
    // does not change the words compared.
    const QString words = match.captured(2).simplified();
    // A cell can list several keys separated by a comma and a space, and each of them gets the
    // same words.
    for (const QString& key : match.captured(1).split(QStringLiteral(", "))) {
      if (!controls.count(key)) told[key] = words;
    }
  }
  ASSERT_FALSE(told.empty());
  std::set<QString> commandKeys;
  for (const CommandInfo& c : Commands::table()) {
    // Commands without help text are skipped entirely, so a key of theirs that is listed on the
    // page fails the final loop.
    if (!c.help) continue;
    for (const QKeySequence& keys : main->commands().action(c.id)->shortcuts()) {
      const QString key = keys.toString(QKeySequence::PortableText);
      commandKeys.insert(key);
      // ASSERT stops the test before told[key], whose operator[] would otherwise add an empty
      // entry for the missing key.
      ASSERT_TRUE(told.count(key)) << key.toStdString() << " is not on the help page";
      EXPECT_EQ(told[key], QString::fromLatin1(c.help)) << key.toStdString();
    }
  }
  for (const auto& [key, words] : told) {
    EXPECT_TRUE(commandKeys.count(key)) << key.toStdString() << " is no command's key";
  }
}

// Each name the start option takes must open its window: name and class lists are kept in the same
// order as StartWindowNames, and "tools" is not one of the names.
TEST_F(Frame, EachWindowNamedAtTheStartOpens) {
  // The metaObject class name carries its namespace, so ending with "::" plus the name matches the
  // class in any namespace; a class outside every namespace matches only by its object name.
  const auto named = [](const char* shows) {
    const QString name = QString::fromLatin1(shows);
    return [name](QWidget* w) {
      return w->objectName() == name || QString::fromLatin1(w->metaObject()->className())
                                            .endsWith(QStringLiteral("::") + name);
    };
  };
  // The null pointer passed in only carries a type, and widgets are matched by dynamic_cast to it.
  const auto kind = [](auto* type) {
    return [](QWidget* w) { return dynamic_cast<decltype(type)>(w) != nullptr; };
  };
  struct Case {
    const char* name;
    // The window (or for the Tools panel's own, the control) that shows.
    std::function<bool(QWidget*)> shows;
  };
  const Case cases[] = {
      {"about", named("frmAbout")},
      {"help", named("frmHelp")},
      {"warning", named("frmWarning")},
      {"about-buttonex", kind(static_cast<frmAboutButtonEx*>(nullptr))},
      {"about-digitaldisplay", kind(static_cast<frmAboutDigitalDisplay*>(nullptr))},
      {"about-liquiddisplay", kind(static_cast<frmAboutLiquidDisplay*>(nullptr))},
      {"keyword", named("frmEasterEgg")},
      {"tools-options", named("btnPath")},
      {"tools-import", named("picImport")},
      {"tools-export", named("picExport")},
      {"store", named("frmPatchStore")},
      {"sort", named("frmSort")},
      {"mapping", named("frmMIDIMapping")},
      {"mapping-entry", named("frmMappingStore")},
      {"receive", named("frmSysExReceive")},
      {"send", named("frmSysExSend")},
      {"realtime", named("frmVQXEdit")},
      {"board", named("frmMIDIBoard")},
      {"compare", named("frmCompare")},
      {"find", named("frmFind")},
      {"monitor", named("frmMIDIMonitor")},
  };
  const auto showing = [](const std::function<bool(QWidget*)>& shows) {
    const QWidgetList all = QApplication::allWidgets();
    return std::any_of(all.begin(), all.end(),
                       [&](QWidget* w) { return shows(w) && w->isVisible() && w->isEnabled(); });
  };
  QStringList names;
  for (const Case& c : cases) {
    names << QString::fromLatin1(c.name);
    // Each on an editor of its own: a dialog left open keeps the next command's keys.
    main.reset();
    open();
    // Checked first, so that the window seen afterwards must be the one this name opened, not one
    // that was already there.
    ASSERT_FALSE(showing(c.shows)) << c.name;
    EXPECT_TRUE(OpenAtStart(*main, QString::fromLatin1(c.name))) << c.name;
    EXPECT_TRUE(test::WaitFor([&] { return showing(c.shows); }, 2000)) << c.name;
  }
  // The option's help lists the same names, in this order; the walk takes some of them.
  EXPECT_EQ(StartWindowNames(), names);
  for (const QString& name : WalkWindowNames())
    EXPECT_TRUE(names.contains(name)) << name.toStdString();
  EXPECT_FALSE(OpenAtStart(*main, QStringLiteral("tools")));
}

TEST_F(Frame, QuitShortcutAsksAboutUnsavedWorkLikeExit) {
  main->context().library().setValue(3, PatchField::Gain, 11);
  user.replies = {Answer::Cancel};
  press(tools, Qt::CTRL | Qt::Key_Q);
  EXPECT_EQ(user.questions.size(), 1);
  EXPECT_TRUE(main->isVisible());
}

// Focus must start in the patch list or on the volume bar, never on Exit. Tab from Exit must go to
// Store and then to the strip's name display.
TEST_F(Frame, FocusStartsOnTheLibraryAndTabWalksTheStripInOrder) {
  QWidget* focus = main->focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_NE(focus, main->btnExit);
  EXPECT_TRUE(focus == main->patchList() || main->patchList()->isAncestorOf(focus) ||
              focus == static_cast<QWidget*>(main->patchStrip()->bar(PatchField::Volume)))
      << focus->objectName().toStdString();
  // From Exit the way leads on to the strip, not back to the title strip's start.
  main->activateWindow();
  QApplication::setActiveWindow(main.get());
  main->btnExit->setFocus();
  QTest::keyClick(main->btnExit, Qt::Key_Tab);
  EXPECT_EQ(main->focusWidget(), main->btnStore);
  QTest::keyClick(main->btnStore, Qt::Key_Tab);
  EXPECT_EQ(main->focusWidget(), main->patchStrip()->nameDisplay());
}

// Return on the name display opens the name box, and Escape hides it and leaves the strip's name
// as it was. F2 opens it again, and Return takes the typed name.
TEST_F(Frame, EscapeGivesTheNameEditUpAndEnterTakesIt) {
  const std::string before = library().patch(0).strName;
  main->patchStrip()->nameDisplay()->setFocus();
  QTest::keyClick(main->patchStrip()->nameDisplay(), Qt::Key_Return);
  ASSERT_TRUE(main->patchStrip()->nameBox()->isVisible());
  main->patchStrip()->nameBox()->selectAll();
  QTest::keyClicks(main->patchStrip()->nameBox(), QStringLiteral("Brown Sound"));
  QTest::keyClick(main->patchStrip()->nameBox(), Qt::Key_Escape);
  EXPECT_FALSE(main->patchStrip()->nameBox()->isVisible());
  // The names are compared after conversion with FromAnsi, so both sides are decoded the same way.
  EXPECT_EQ(FromAnsi(main->context().strip().patch().strName), FromAnsi(before));

  QTest::keyClick(main->patchStrip()->nameDisplay(), Qt::Key_F2);
  main->patchStrip()->nameBox()->selectAll();
  QTest::keyClicks(main->patchStrip()->nameBox(), QStringLiteral("Brown Sound"));
  QTest::keyClick(main->patchStrip()->nameBox(), Qt::Key_Return);
  // Trimmed so that any padding around the shown name does not count.
  EXPECT_EQ(main->patchStrip()->nameDisplay()->text().trimmed(), QStringLiteral("Brown Sound"));
}

// The Tools panel keeps its offset from the frame when the frame moves, when it is shown again
// after a close, and in the next run.
TEST_F(Frame, TheToolsPanelFollowsTheFrameComesBackAndKeepsItsPlace) {
  ASSERT_TRUE(tools->isVisible());
  // The user puts it somewhere; the frame's moves take it along.
  const QPoint offset(30, 420);
  tools->move(main->pos() + offset);
  // The frame moves by (-7, 5); the panel must move by the same amount, keeping the offset (30,
  // 420).
  main->move(main->pos() + QPoint(-7, 5));
  EXPECT_EQ(tools->pos() - main->pos(), offset);

  // The window manager's close puts it away; the logo and Ctrl+T bring it back in its place.
  for (const bool byKey : {false, true}) {
    tools->close();
    ASSERT_FALSE(tools->isVisible());
    if (byKey) {
      press(main.get(), Qt::CTRL | Qt::Key_T);
    } else {
      QTest::mouseClick(main->btnLogo, Qt::LeftButton);
    }
    EXPECT_TRUE(tools->isVisible()) << byKey;
    EXPECT_EQ(tools->pos() - main->pos(), offset) << byKey;
  }

  // The next start puts it there again.
  main->close();
  main.reset();
  open();
  EXPECT_EQ(tools->pos() - main->pos(), offset);
}

// The options page enables the scale box; after 150 is picked and stored, StoredUiScale reads back
// 150, and the last message names the new scale.
TEST_F(Frame, TheChosenScaleIsKeptForTheNextStart) {
  QTest::mouseClick(tools->btnOption, Qt::LeftButton);
  ASSERT_TRUE(tools->cboScale->isEnabled());
  tools->cboScale->setCurrentIndex(kUiScales.indexOf(150));
  QTest::mouseClick(tools->btnStore, Qt::LeftButton);
  EXPECT_EQ(StoredUiScale(), 150);
  ASSERT_FALSE(user.messages.empty());
  EXPECT_TRUE(user.messages.back().text.contains(QStringLiteral("150 %")));
}

// --- The start: what waits for the frame's first paint ---------------------------------------

TEST(FirstPaintWork, WaitsForTheFirstFrameThenRunsInOrderOnce) {
  // Work is queued before the window is shown, and posting the events alone runs nothing. After
  // the window is exposed and repainted, both pieces of work run in the order they were queued.
  QWidget window;
  window.resize(60, 40);
  QStringList ran;
  AfterFirstPaint(&window, [&] { ran << QStringLiteral("ports"); });
  AfterFirstPaint(&window, [&] { ran << QStringLiteral("tools"); });
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(ran.isEmpty()) << "ran before the window was painted";

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.repaint();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran, (QStringList{QStringLiteral("ports"), QStringLiteral("tools")}));

  // Given once the frame is out, work waits for the event loop only; nothing runs twice.
  AfterFirstPaint(&window, [&] { ran << QStringLiteral("late"); });
  window.repaint();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(
      ran, (QStringList{QStringLiteral("ports"), QStringLiteral("tools"), QStringLiteral("late")}));
}

// FinishFirstPaintWork runs what is waiting at once. The tools work calls it from inside, so icon,
// queued later, runs before tools appends, which gives ports, icon, tools. Later calls run nothing
// more.
TEST(FirstPaintWork, IsDoneAtOnceForWhoeverNeedsItAndWithoutAPaintAtLast) {
  QWidget window;
  QStringList ran;
  AfterFirstPaint(&window, [&] { ran << QStringLiteral("ports"); });
  AfterFirstPaint(&window, [&] {
    // A work that needs the others first finishes what is left, and is not run again by it.
    FinishFirstPaintWork(&window);
    ran << QStringLiteral("tools");
  });
  AfterFirstPaint(&window, [&] { ran << QStringLiteral("icon"); });
  FinishFirstPaintWork(&window);
  const QStringList all = {QStringLiteral("ports"), QStringLiteral("icon"),
                           QStringLiteral("tools")};
  EXPECT_EQ(ran, all);
  FinishFirstPaintWork(&window);
  EXPECT_EQ(ran, all);

  // A window that is never painted (a start on a hidden desktop) gets its work all the same.
  QWidget hidden;
  bool done = false;
  AfterFirstPaint(&hidden, [&] { done = true; });
  // qWaitFor takes milliseconds, so a window that is never painted gets its work done within five
  // seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
}

// The splash is switched on through the static ShowSplash and switched off again in TearDown, so
// later tests do not start with it. The devices are handed over only after the first paint, as in
// the program.
class StartWithSplash : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearLog();
    clsRegistry().DeleteKeyTree(RegistryRoot::CurrentUser, kSettingsKey);
    mdiMain::ShowSplash = true;
    main = std::make_unique<mdiMain>();
    // As the program hands its MIDI devices over: once the frame has been painted.
    AfterFirstPaint(main.get(), [this] {
      main->setPorts(std::make_unique<SimulatorInputPort>(host),
                     std::make_unique<SimulatorOutputPort>(host));
    });
  }
  void TearDown() override {
    main.reset();
    mdiMain::ShowSplash = false;
  }
  // Looks for a frmTools child without asking toolsPanel(), which, as the next test shows, builds
  // the panel when there is none yet.
  frmTools* builtTools() const { return main->findChild<frmTools*>(); }

  SimulatorHost host;
  test::ScriptedUser user;
  std::unique_ptr<mdiMain> main;
};

// Before the first frame there is a splash, no Tools panel and no MIDI input. After it, the panel
// exists, it is the one toolsPanel() returns, and its device buttons are visible.
TEST_F(StartWithSplash, TheToolsPanelIsBuiltAfterTheFirstFrameWithTheDevicesHandedOver) {
  main->show();
  EXPECT_NE(main->findChild<frmSplashScreen*>(), nullptr);
  EXPECT_EQ(builtTools(), nullptr) << "built before the frame was painted";
  EXPECT_EQ(main->midiInput(), nullptr);

  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  main->repaint();
  QCoreApplication::sendPostedEvents();
  frmTools* tools = builtTools();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(main->toolsPanel(), tools);
  EXPECT_NE(main->midiInput(), nullptr);
  // The panel offers what the devices allow: it was built after they came.
  EXPECT_TRUE(tools->btnReceiveSysEx->isVisibleTo(tools));
  EXPECT_TRUE(tools->btnRealTime->isVisibleTo(tools));
  EXPECT_TRUE(tools->btnSendSysEx->isVisibleTo(tools));
}

// toolsPanel() asked for before any paint builds the panel, and the MIDI input is already set, so
// the work waiting for the first paint has run by then. A later first frame must not add a second
// panel.
TEST_F(StartWithSplash, AToolsPanelAskedForBeforeTheFirstFrameSeesTheDevicesToo) {
  main->show();
  // As a window named on the command line asks for it, before the event loop runs.
  auto* tools = qobject_cast<frmTools*>(main->toolsPanel());
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(builtTools(), tools);
  EXPECT_NE(main->midiInput(), nullptr);
  EXPECT_TRUE(tools->btnReceiveSysEx->isVisibleTo(tools));
  EXPECT_TRUE(tools->btnSendSysEx->isVisibleTo(tools));

  // The first frame builds nothing a second time.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  main->repaint();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(main->findChildren<frmTools*>().size(), 1);
}

}  // namespace
