// Crash recovery as the user meets it: the question at start for each copy an editor that is gone
// left, its keys, and the one notice when no copy can be kept.
#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "sim/SimulatorPorts.h"
#include "tests/RecoveryTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/Messages.h"
#include "ui/mdiMain.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// Fixture for the start-up recovery flow: each test leaves copies as a killed editor would, opens
// the window on the simulator, and checks what the scripted user was asked and told. The recovery
// folder is emptied before and after each test, so no copy from another test is asked about.
class RecoveryWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearRecoveryFolder();
    // base and mapping are the library a fresh context starts with; copies built from them differ
    // from it only where withEffect changes a patch.
    base = EditorContext().library().PatchLibrary();
    mapping = EditorContext().library().MappingTable();
  }
  void TearDown() override {
    main.reset();
    test::ClearRecoveryFolder();
  }
  // The editor starting: its window, then the question about each copy, as main() asks it.
  bool start() {
    // Returns whether a copy was restored. The tests see true only when Restore is answered, and
    // false when every copy is discarded or kept for later.
    main = test::OpenOnSimulator(host);
    return main->offerRecoveryCopies();
  }
  // Only patch n's effect differs from base, so a restored copy can be told apart by its patch.
  // For example, withEffect(1, 2) shows up after Restore as patch(1).bytEffect == 2.
  PatchLibraryTable withEffect(int n, uint8_t effect) const {
    PatchLibraryTable patches = base;
    patches[n].bytEffect = effect;
    return patches;
  }
  EditorContext& context() { return main->context(); }

  SimulatorHost host;
  // Answers each question from replies in order and records each question's text, its kind and
  // each message. With no replies left, the default answer applies, which keeps the copy.
  test::ScriptedUser user;
  std::unique_ptr<mdiMain> main;
  PatchLibraryTable base;
  MappingTableTable mapping;
};

// What the real question box shows, and the answer a key gives it.
struct Pressed {
  QStringList buttons;
  QString defaultButton;
  QString text;
  // Holds Cancel until Ask returns and the real answer is stored.
  Answer answer = Answer::Cancel;
};

// Asks the question with the real box, which `act` works as the user does.
Pressed askAndDo(const std::function<void(QMessageBox*)>& act) {
  Pressed seen;
  // Nobody scripted: the real box comes up.
  QuestionSink before = SetQuestionSink({});
  // Ask blocks in the box's modal loop, so this zero-delay timer fires only once the box is up,
  // and the box is found as the active modal widget.
  QTimer::singleShot(0, [&seen, act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
    if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
    seen.text = box->text();
    // A box that took nothing would wait for ever; it goes as a close would.
    QTimer::singleShot(500, box, [box] { box->close(); });
    // The 500 ms close is armed before act runs, so a key the box ignores still ends in a close
    // instead of a hang.
    act(box);
  });
  seen.answer = Ask(nullptr, Question::Recovery, QStringLiteral("A copy is waiting."));
  // The earlier sink comes back so later tests get scripted answers again.
  SetQuestionSink(std::move(before));
  return seen;
}

Pressed askAndPress(int key) {
  // keyClick takes a Qt::Key, hence the cast from the int the tests pass.
  return askAndDo([key](QMessageBox* box) { QTest::keyClick(box, static_cast<Qt::Key>(key)); });
}

}  // namespace

TEST(RecoveryQuestion, EnterRestoresEscapeKeepsForLaterAndOnlyDiscardDeletes) {
  const Pressed enter = askAndPress(Qt::Key_Return);
  EXPECT_EQ(enter.buttons.size(), 3);
  EXPECT_TRUE(enter.buttons.contains(QStringLiteral("&Restore")));
  EXPECT_TRUE(enter.buttons.contains(QStringLiteral("&Keep for Later")));
  EXPECT_TRUE(enter.buttons.contains(QStringLiteral("Discard")));
  EXPECT_EQ(enter.defaultButton, QStringLiteral("&Restore"));
  EXPECT_EQ(enter.answer, Answer::Restore) << "one Enter restores, it never deletes";
  EXPECT_EQ(askAndPress(Qt::Key_Escape).answer, Answer::KeepForLater);
  EXPECT_EQ(askAndPress(Qt::Key_K).answer, Answer::KeepForLater);
  EXPECT_EQ(askAndPress(Qt::Key_R).answer, Answer::Restore);
  // Discard is the one button without an ampersand, so D is no shortcut. The box is ended by the
  // 500 ms close, which yields KeepForLater as the next test shows.
  EXPECT_EQ(askAndPress(Qt::Key_D).answer, Answer::KeepForLater)
      << "a D typed as the box comes up deletes nothing";
  // Discard is there for the keyboard too: Tab to it, then Space.
  const Pressed tabbed = askAndDo([](QMessageBox* box) {
    box->activateWindow();
    // Without an active window, focusWidget can be null and focused() falls back to the box, so
    // the Tabs would not move between buttons.
    QApplication::setActiveWindow(box);
    const auto focused = [box] {
      QWidget* w = QApplication::focusWidget();
      return w ? w : box;
    };
    // Four Tabs are enough to cycle through three buttons from any start. The loop stops as soon
    // as Discard has focus, and Space then presses whatever is focused.
    for (int i = 0; i < 4; ++i) {
      auto* button = qobject_cast<QAbstractButton*>(focused());
      if (button && button->text() == QStringLiteral("Discard")) break;
      QTest::keyClick(focused(), Qt::Key_Tab);
    }
    QTest::keyClick(focused(), Qt::Key_Space);
  });
  EXPECT_EQ(tabbed.answer, Answer::Discard);
}

TEST(RecoveryQuestion, ClosingTheBoxKeepsTheCopyForLater) {
  QuestionSink before = SetQuestionSink({});
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->close();
  });
  EXPECT_EQ(Ask(nullptr, Question::Recovery, QStringLiteral("A copy is waiting.")),
            Answer::KeepForLater);
  SetQuestionSink(std::move(before));
}

// Tests that script no replies rely on this, so no copy is deleted by default.
TEST(RecoveryQuestion, TheTestsStandInAnswersKeepForLater) {
  EXPECT_EQ(test::DefaultAnswer(Question::Recovery), Answer::KeepForLater);
}

// Copies are asked about newest first: the one kept 60 s ago comes before the one from two hours
// ago. So Discard applies to new.vqx and KeepForLater to old.vqx.
TEST_F(RecoveryWindows, EachCopyIsAskedAboutByItsFileAndTime) {
  const QDateTime now = QDateTime::currentDateTime();
  const QString older =
      test::LeaveCopyOfKilledEditor(QStringLiteral("1-a"), withEffect(1, 1), mapping,
                                    QStringLiteral("/songs/old.vqx"), now.addSecs(-7200));
  const QString newer =
      test::LeaveCopyOfKilledEditor(QStringLiteral("2-b"), withEffect(1, 2), mapping,
                                    QStringLiteral("/songs/new.vqx"), now.addSecs(-60));
  user.replies = {Answer::Discard, Answer::KeepForLater};
  EXPECT_FALSE(start());
  ASSERT_EQ(user.questions.size(), 2);
  EXPECT_EQ(user.kinds, (std::vector<Question>{Question::Recovery, Question::Recovery}));
  EXPECT_TRUE(user.questions[0].contains(QStringLiteral("new.vqx")))
      << user.questions[0].toStdString();
  EXPECT_TRUE(user.questions[0].contains(QStringLiteral("1 of 2")));
  EXPECT_TRUE(user.questions[0].contains(
      QLocale().toString(QFileInfo(newer).lastModified(), QLocale::ShortFormat)))
      << "when it was last kept";
  EXPECT_TRUE(user.questions[1].contains(QStringLiteral("old.vqx")))
      << user.questions[1].toStdString();
  EXPECT_FALSE(QFileInfo::exists(newer)) << "Discard deletes";
  EXPECT_TRUE(QFileInfo(older).isFile()) << "Keep for Later keeps";
  EXPECT_FALSE(context().library().isModified()) << "nothing restored";

  // The next start asks about the copy kept.
  main.reset();
  // Cleared so the count below covers only the second start.
  user.questions.clear();
  user.replies = {Answer::KeepForLater};
  start();
  ASSERT_EQ(user.questions.size(), 1);
  EXPECT_TRUE(user.questions[0].contains(QStringLiteral("old.vqx")));
  EXPECT_TRUE(QFileInfo(older).isFile());
}

// A Restore ends the asking, since one library is open at a time. Each copy left unasked is kept
// and named in one Information message.
TEST_F(RecoveryWindows, OneCopyIsRestoredAndTheOthersAreKeptForLaterWithAWord) {
  const QDateTime now = QDateTime::currentDateTime();
  const QString older =
      test::LeaveCopyOfKilledEditor(QStringLiteral("1-a"), withEffect(1, 1), mapping,
                                    QStringLiteral("/songs/old.vqx"), now.addSecs(-7200));
  const QString newer =
      test::LeaveCopyOfKilledEditor(QStringLiteral("2-b"), withEffect(1, 2), mapping,
                                    QStringLiteral("/songs/new.vqx"), now.addSecs(-60));
  user.replies = {Answer::Restore};
  EXPECT_TRUE(start());
  EXPECT_EQ(user.questions.size(), 1) << "one library at a time: the other is not asked about";
  EXPECT_EQ(context().library().patch(1).bytEffect, 2);
  EXPECT_EQ(context().library().fileName(), QStringLiteral("/songs/new.vqx"));
  EXPECT_TRUE(context().library().isModified());
  EXPECT_EQ(context().recoveryFile(), newer) << "the restored copy is the editor's own now";
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.messages[0].kind, MessageKind::Information);
  EXPECT_TRUE(user.messages[0].text.contains(QStringLiteral("old.vqx")))
      << user.messages[0].text.toStdString();
  EXPECT_TRUE(user.messages[0].text.contains(QStringLiteral("kept for later")));
  EXPECT_TRUE(QFileInfo(older).isFile());

  // Another editor started meanwhile offers the one kept, never the running editor's.
  {
    // A second context in the same process sees only old.vqx, because the restored copy is now the
    // running editor's own recovery file.
    EditorContext second;
    std::vector<RecoveryCopy> waiting = second.WaitingRecoveries();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].path(), older);
  }
}

TEST_F(RecoveryWindows, AnswersNotScriptedLoseNothing) {
  // An empty file name makes the question say the library was not saved to a file. No replies are
  // scripted, so the copy stays.
  const QString copy =
      test::LeaveCopyOfKilledEditor(QStringLiteral("3-c"), withEffect(5, 5), mapping, QString());
  EXPECT_FALSE(start());
  ASSERT_EQ(user.questions.size(), 1);
  EXPECT_TRUE(user.questions[0].contains(QStringLiteral("not saved to a file")));
  EXPECT_TRUE(QFileInfo(copy).isFile());
}

TEST_F(RecoveryWindows, AStartWithoutCopiesAsksNothing) {
  // A live context in this process keeps a copy. start() must not take it for a crash, since its
  // editor still runs.
  EditorContext running;  // an editor that runs, with changes kept
  running.library().setValue(1, PatchField::Gain, 3);
  running.keepRecovery();
  ASSERT_TRUE(QFileInfo(running.recoveryFile()).isFile());
  EXPECT_FALSE(start());
  EXPECT_TRUE(user.questions.isEmpty()) << "a running editor's work is no crash";
  EXPECT_TRUE(QFileInfo(running.recoveryFile()).isFile());
}

TEST_F(RecoveryWindows, ACopyThatCannotBeKeptIsToldOnceInTheWindow) {
  start();
  QDir().mkpath(QFileInfo(EditorContext::RecoveryFolder()).absolutePath());
  // A plain file where the recovery folder should be means no copy can be written there. mkpath
  // only makes its parent.
  test::WriteFile(EditorContext::RecoveryFolder(), "in the way");
  // The copy is written a moment after a change.
  context().library().setValue(2, PatchField::Gain, 1);
  // The copy is written kRecoveryDelay after a change, so the wait allows that delay plus 3 s for
  // the failure message.
  ASSERT_TRUE(
      test::WaitFor([&] { return !user.messages.empty(); }, EditorContext::kRecoveryDelay + 3000));
  // The user goes on editing.
  for (int i = 2; i < 6; ++i) {
    context().library().setValue(2, PatchField::Gain, i);
    context().keepRecovery();
    // Lets any delayed write run after each change, so a second notice would show up before the
    // count is checked.
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(user.messages.size(), 1u) << "once, not at every change";
  EXPECT_EQ(user.messages[0].kind, MessageKind::Critical);
  EXPECT_TRUE(user.messages[0].text.contains(QStringLiteral("recovery copy")))
      << user.messages[0].text.toStdString();
  // The file standing in the folder's place goes, so later starts can make the folder.
  QFile::remove(EditorContext::RecoveryFolder());
}
