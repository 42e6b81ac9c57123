// The editor's windows, driven offscreen through their controls as a user would drive them.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "core/PatchListText.h"
#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/skin/Skin.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/clsEgg.h"
#include "ui/windows/frmAbout.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSimulator.h"
#include "ui/windows/frmSysExReceive.h"
#include "ui/windows/frmWarning.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

class Windows : public ::testing::Test {
 protected:
  // The log is cleared first so that tests which search it see only their own entries. Both
  // simulator ports talk to the fixture's host, which lets tests deliver to and inspect the
  // simulated device.
  void SetUp() override {
    test::ClearLog();
    main = std::make_unique<mdiMain>();
    main->setPorts(std::make_unique<SimulatorInputPort>(host),
                   std::make_unique<SimulatorOutputPort>(host));
    main->show();
    ASSERT_NE(main->patchList(), nullptr);
  }
  frmPatches& list() { return *main->patchList(); }
  LibraryDocument& library() { return main->context().library(); }
  QString row(int r) { return list().liqPatch(r)->text(); }
  // The row text patch `n` of the library gets, wherever the list stands.
  QString rowOf(int n) { return FromAnsi(PatchRowText(n, library().patch(n))); }
  // Stores the strip through the store dialog, as the user does, into patch `n`.
  void storeStripAs(int n) {
    // Clicking Store opens the store dialog modally and blocks. The zero-delay timer runs inside
    // that dialog's event loop, finds it as the active modal widget, picks patch n and presses OK.
    QTimer::singleShot(0, [n] {
      auto* dialog = qobject_cast<frmPatchStore*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->scrPatch->setValue(n);
      QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(main->btnStore, Qt::LeftButton);
  }

  // host is declared before main, so main and the ports it owns are destroyed first while the host
  // they were built on still exists.
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
};

PatchRecord named(const char* name) {
  // Every tone field is set to a distinct, recognisable raw value. Bass 10, treble 4 and volume 12
  // are checked later on the bars, and Bass Shift is on so that the lamp tests see it lit.
  PatchRecord p;
  p.setName(name);
  p.bytChannel = 1;
  p.bytVolume = 12;
  p.bytGain = 15;
  p.bolBassShift = kOn;
  p.bytBass = 10;
  p.bytMiddle = 7;
  p.bytTreble = 4;
  p.bytPresence = 13;
  p.bytEffect = 5;
  return p;
}

}  // namespace

TEST_F(Windows, StartUpShowsPatchZeroInTheStripAndTheFirstTenInTheList) {
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 0);
  EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), FromAnsi(library().patch(0).strName));
  for (auto* d : {main->patchStrip()->display(PatchField::Bass),
                  main->patchStrip()->display(PatchField::Middle),
                  main->patchStrip()->display(PatchField::Treble),
                  main->patchStrip()->display(PatchField::Presence)}) {
    EXPECT_EQ(d->value(), 0) << d->objectName().toStdString();
  }
  EXPECT_EQ(list().scrPatches()->value(), 0);
  // Each list row starts with the two-digit patch number and a space, and is 32 characters long.
  // The EQ row beside it is 19.
  EXPECT_EQ(row(0).left(3), QStringLiteral("00 "));
  EXPECT_EQ(row(9).left(3), QStringLiteral("09 "));
  EXPECT_EQ(row(0).size(), 32);
  EXPECT_EQ(list().liqEQ(0)->text().size(), 19);
}

TEST_F(Windows, ABarAndItsDisplayFollowEachOther) {
  struct Case {
    SkinBar* bar;
    DigitalDisplay* display;
    int position;
    int shown;
  };
  // Tone bars run 0..14 for -7..+7, so bass at 1 shows -6 and at 13 shows 6, treble at 7 shows 0,
  // and presence at 10 shows 3. Volume, gain and effect show the bar position unchanged.
  const Case cases[] = {{main->patchStrip()->bar(PatchField::Bass),
                         main->patchStrip()->display(PatchField::Bass), 1, -6},
                        {main->patchStrip()->bar(PatchField::Bass),
                         main->patchStrip()->display(PatchField::Bass), 13, 6},
                        {main->patchStrip()->bar(PatchField::Treble),
                         main->patchStrip()->display(PatchField::Treble), 7, 0},
                        {main->patchStrip()->bar(PatchField::Presence),
                         main->patchStrip()->display(PatchField::Presence), 10, 3},
                        {main->patchStrip()->bar(PatchField::Volume),
                         main->patchStrip()->display(PatchField::Volume), 20, 20},
                        {main->patchStrip()->bar(PatchField::Gain),
                         main->patchStrip()->display(PatchField::Gain), 0, 0},
                        {main->patchStrip()->bar(PatchField::Effect),
                         main->patchStrip()->display(PatchField::Effect), 12, 12}};
  for (const Case& c : cases) {
    test::DragBarTo(c.bar, c.position);
    EXPECT_EQ(c.display->value(), c.shown) << c.bar->objectName().toStdString();
  }
  // And the other way: a display set by a patch moves its bar.
  main->subPatchLoad(named("Crunch"), 42);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Bass)->value(), 10);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Treble)->value(), 4);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Volume)->value(), 12);
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 42);
}

TEST_F(Windows, AValueOutsideItsBarIsShownAndLoggedAndTheBarStays) {
  // Volume's bar is at 8 before the load. Since 33 is outside the bar's range, the display shows
  // 33, the bar stays where it was, and the rejected change is logged under the display's and the
  // main window's names.
  main->patchStrip()->bar(PatchField::Volume)->setValue(8);
  PatchRecord p = named("Too loud");
  p.bytVolume = 33;
  main->subPatchLoad(p, 3);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Volume)->value(), 33);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Volume)->value(), 8);
  EXPECT_TRUE(test::LogText().contains(QStringLiteral("digVolume.Change")))
      << test::LogText().toStdString();
  EXPECT_TRUE(test::LogText().contains(QStringLiteral("mdiMain")));
}

TEST_F(Windows, LampsFollowClicksAndLoadedPatches) {
  QTest::mouseClick(main->patchStrip()->channelLamp(2), Qt::LeftButton);
  EXPECT_EQ(main->Channel, 2);
  // Only the clicked lamp is lit, and the strip's patch takes the new channel.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(main->patchStrip()->channelLamp(i)->isLit(), i == 2) << i;
  EXPECT_EQ(main->stripPatch().bytChannel, 2);

  PatchRecord p = named("Odd channel");
  p.bytChannel = 5;
  // Channel 5 has no lamp among the four, so all stay dark while Channel still reads 5.
  main->subPatchLoad(p, 7);
  EXPECT_EQ(main->Channel, 5);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(main->patchStrip()->channelLamp(i)->isLit()) << i;

  // Bass Shift on lights the lamp; one click turns it off, another on again.
  EXPECT_TRUE(main->patchStrip()->bassShiftLamp()->isLit());
  QTest::mouseClick(main->patchStrip()->bassShiftLamp(), Qt::LeftButton);
  EXPECT_EQ(main->BassShift, kOff);
  EXPECT_FALSE(main->patchStrip()->bassShiftLamp()->isLit());
  QTest::mouseClick(main->patchStrip()->bassShiftLamp(), Qt::LeftButton);
  EXPECT_EQ(main->BassShift, kOn);
}

TEST_F(Windows, TheNameIsEditedInPlaceAndTheLibraryKeepsItsOwn) {
  const std::string before = library().patch(0).strName;
  QTest::mouseClick(main->patchStrip()->nameDisplay(), Qt::LeftButton);
  // Clicking the name shows an edit box over it holding the same text.
  ASSERT_TRUE(main->patchStrip()->nameBox()->isVisible());
  EXPECT_EQ(main->patchStrip()->nameBox()->text(), main->patchStrip()->nameDisplay()->text());
  main->patchStrip()->nameBox()->selectAll();
  QTest::keyClicks(main->patchStrip()->nameBox(), QStringLiteral("Lead Solo with a long tail"));
  // The box takes at most 15 characters, so "Lead Solo with a long tail" is cut to "Lead Solo with
  // ". Return closes the box and puts the cut name on the strip only. The library's patch 0 keeps
  // its name and the library is not marked modified.
  EXPECT_EQ(main->patchStrip()->nameBox()->text().size(), 15);
  QTest::keyClick(main->patchStrip()->nameBox(), Qt::Key_Return);
  EXPECT_FALSE(main->patchStrip()->nameBox()->isVisible());
  EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), QStringLiteral("Lead Solo with "));
  EXPECT_EQ(main->stripPatch().strName, std::string("Lead Solo with "));
  EXPECT_EQ(library().patch(0).strName, before);
  EXPECT_FALSE(library().isModified());
}

TEST_F(Windows, StoreScrollsTheListToTheStoredPatchAndRedrawsIt) {
  struct Case {
    int stored;
    int position;
  };
  // In each case the stored patch lies within the ten rows shown: at 90, patch 95 is row 5. So the
  // list keeps its position and only that row is redrawn with the new name. The hook replaces the
  // dialog and does what the dialog would.
  for (const Case c : {Case{95, 90}, Case{0, 0}, Case{90, 90}, Case{50, 50}}) {
    list().scrPatches()->setValue(c.position);
    main->showStoreDialog = [&](mdiMain& m) -> std::optional<int> {
      // What the store dialog does: the strip's patch into the library, then the number.
      PatchRecord p = m.stripPatch();
      p.setName("Stored here");
      m.context().library().setPatch(c.stored, p, QStringLiteral("Store"));
      m.context().strip().stored(c.stored);
      return c.stored;
    };
    QTest::mouseClick(main->btnStore, Qt::LeftButton);
    EXPECT_EQ(list().scrPatches()->value(), c.position) << c.stored;
    EXPECT_TRUE(row(c.stored - c.position).contains(QStringLiteral("Stored here"))) << c.stored;
  }
  // A cancelled dialog leaves the list alone.
  main->showStoreDialog = [](mdiMain&) -> std::optional<int> { return std::nullopt; };
  list().scrPatches()->setValue(33);
  QTest::mouseClick(main->btnStore, Qt::LeftButton);
  EXPECT_EQ(list().scrPatches()->value(), 33);
}

TEST_F(Windows, ThePatchListScrollsByItsBarAndByUpdatePatch) {
  // Asking for 95 as the first row gives 90, the last start from which ten rows still fit, and the
  // value is written back through the reference.
  int16_t first = 95;
  list().UpdatePatch(first);
  EXPECT_EQ(first, 90);
  EXPECT_EQ(row(0).left(2), QStringLiteral("90"));
  EXPECT_EQ(row(9).left(2), QStringLiteral("99"));

  QAbstractSlider* bar = list().scrPatches();
  bar->setValue(0);
  // One page step moves ten patches, a whole screen of rows.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(row(0).left(2), QStringLiteral("10"));

  // The rows follow the thumb while it is dragged, before it is let go.
  library().setPatch(47, named("Dragged to"), QStringLiteral("setup"));
  // With the slider held down, setSliderPosition moves the thumb without a release. At 45, patch
  // 47 is row 2 and shows its name and its lit Bass Shift lamp, while row 3, holding patch 48,
  // stays dark.
  bar->setSliderDown(true);
  bar->setSliderPosition(45);
  EXPECT_TRUE(row(2).contains(QStringLiteral("Dragged to")));
  EXPECT_TRUE(list().imgBassShift(2)->isLit());
  EXPECT_FALSE(list().imgBassShift(3)->isLit());
  bar->setSliderDown(false);
}

TEST_F(Windows, ADoubleClickOnAnyPartOfARowMakesItsPatchCurrent) {
  library().setPatch(23, named("Row three"), QStringLiteral("setup"));
  list().scrPatches()->setValue(20);
  QWidget* parts[] = {list().liqPatch(3), list().liqEQ(3), list().imgBassShift(3)};
  for (QWidget* part : parts) {
    // Each part is tried from a strip reset to patch 0, so the double click has to move it to 23.
    // At position 20, row 3 holds patch 23. The name shows padded to 15 characters.
    main->LoadIntoStrip(0);
    ASSERT_EQ(main->patchStrip()->patchDisplay()->value(), 0);
    QTest::mouseDClick(part, Qt::LeftButton);
    EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 23) << part->objectName().toStdString();
    EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), QStringLiteral("Row three      "));
    EXPECT_EQ(main->stripPatch(), library().patch(23));
  }
}

TEST_F(Windows, ADoubleClickOverStripEditsNeverStoredAsksBeforeTheyGo) {
  test::ScriptedUser user;
  main->LoadIntoStrip(0);
  // Dragging a bar leaves an edit on the strip that the library does not hold, which makes the
  // strip pending.
  test::DragBarTo(main->patchStrip()->bar(PatchField::Gain), 3);
  ASSERT_TRUE(main->context().strip().pending());
  // No keeps the edits and the patch they belong to.
  user.replies = {Answer::No};
  // The scripted reply No keeps patch 0 and its gain of 3 on the strip. The question text must say
  // the edits were never stored.
  QTest::mouseDClick(list().liqPatch(5), Qt::LeftButton);
  ASSERT_EQ(user.questions.size(), 1);
  EXPECT_TRUE(user.questions[0].contains(QStringLiteral("never stored")))
      << user.questions[0].toStdString();
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 0);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Gain)->value(), 3);
  // Yes gives them up for the patch asked for.
  user.replies = {Answer::Yes};
  QTest::mouseDClick(list().liqPatch(5), Qt::LeftButton);
  EXPECT_EQ(user.questions.size(), 2);
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 5);
  EXPECT_EQ(main->stripPatch(), library().patch(5));
  EXPECT_FALSE(main->context().strip().pending());
  // Without edits nobody is asked.
  QTest::mouseDClick(list().liqPatch(6), Qt::LeftButton);
  EXPECT_EQ(user.questions.size(), 2);
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 6);
}

TEST_F(Windows, TheListAndTheStripFollowLibraryChangesMadeElsewhere) {
  LibraryDocument& lib = library();
  main->LoadIntoStrip(2);
  list().scrPatches()->setValue(0);

  // One value of the strip's patch: the strip, its bar and the row show it at once.
  lib.setValue(2, PatchField::Gain, 9);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Gain)->value(), 9);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Gain)->value(), 9);
  EXPECT_EQ(row(2), rowOf(2));
  lib.setValue(2, PatchField::Bass, 13);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Bass)->value(), 6);
  EXPECT_EQ(list().liqEQ(2)->text(), FromAnsi(PatchToneText(lib.patch(2))));
  lib.setValue(2, PatchField::BassShift, kOn);
  EXPECT_TRUE(main->patchStrip()->bassShiftLamp()->isLit());
  EXPECT_TRUE(list().imgBassShift(2)->isLit());

  // Another patch: its row changes, the strip does not.
  lib.setName(4, "Elsewhere");
  EXPECT_TRUE(row(4).startsWith(QStringLiteral("04 Elsewhere"))) << row(4).toStdString();
  EXPECT_EQ(main->patchStrip()->patchDisplay()->value(), 2);
  EXPECT_EQ(main->stripPatch(), lib.patch(2));

  // A patch below the rows shows once the list gets there.
  lib.setName(55, "Further down");
  list().scrPatches()->setValue(50);
  EXPECT_TRUE(row(5).contains(QStringLiteral("Further down")));

  // The whole library replaced: every row and the strip.
  PatchLibraryTable t = lib.PatchLibrary();
  t[2].setName("Replaced");
  t[58].bytVolume = 20;
  lib.replace(t, lib.MappingTable(), QStringLiteral("setup"));
  EXPECT_EQ(main->patchStrip()->nameDisplay()->text(), QStringLiteral("Replaced       "));
  EXPECT_EQ(row(8), rowOf(58));

  // Edits on the strip that were never stored stay on the strip; the row shows the library.
  test::DragBarTo(main->patchStrip()->bar(PatchField::Volume), 4);
  lib.setValue(2, PatchField::Volume, 17);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Volume)->value(), 4);
  EXPECT_EQ(main->stripPatch().bytVolume, 4);
  list().scrPatches()->setValue(0);
  EXPECT_EQ(row(2), rowOf(2));
  EXPECT_EQ(lib.patch(2).bytVolume, 17);
}

TEST_F(Windows, UndoAndRedoInTheTitleStripBringBackTheLibraryAndItsViews) {
  LibraryDocument& lib = library();
  EXPECT_FALSE(main->btnUndo->isEnabled());
  EXPECT_FALSE(main->btnRedo->isEnabled());
  const PatchRecord original = lib.patch(0);
  const PatchRecord second = lib.patch(1);

  // Two steps: the strip stored into patch 0, then a rename of patch 1 from elsewhere.
  test::DragBarTo(main->patchStrip()->bar(PatchField::Gain), 3);
  storeStripAs(0);
  ASSERT_EQ(lib.patch(0).bytGain, 3);
  lib.setName(1, "Second step", QStringLiteral("Rename"));
  ASSERT_TRUE(main->btnUndo->isEnabled());

  QTest::mouseClick(main->btnUndo, Qt::LeftButton);
  EXPECT_EQ(lib.patch(1), second);
  EXPECT_EQ(row(1), rowOf(1));
  EXPECT_EQ(lib.patch(0).bytGain, 3);
  EXPECT_TRUE(main->btnRedo->isEnabled());

  QTest::mouseClick(main->btnUndo, Qt::LeftButton);
  EXPECT_EQ(lib.patch(0), original);
  EXPECT_EQ(row(0), rowOf(0));
  // The strip held nothing of its own after the store: it shows the library again.
  EXPECT_EQ(main->stripPatch(), original);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Gain)->value(), original.bytGain);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Gain)->value(), original.bytGain);
  EXPECT_FALSE(lib.isModified());
  EXPECT_FALSE(main->btnUndo->isEnabled());
  EXPECT_EQ(main->lblFile->text(), QStringLiteral("Untitled"));

  // Redo is called directly once and through its button once. After the last redo, Redo is
  // disabled and the title carries the modified star.
  main->Redo();
  EXPECT_EQ(lib.patch(0).bytGain, 3);
  EXPECT_EQ(main->patchStrip()->display(PatchField::Gain)->value(), 3);
  EXPECT_EQ(row(0), rowOf(0));
  QTest::mouseClick(main->btnRedo, Qt::LeftButton);
  EXPECT_TRUE(row(1).contains(QStringLiteral("Second step")));
  EXPECT_FALSE(main->btnRedo->isEnabled());
  EXPECT_EQ(main->lblFile->text(), QStringLiteral("Untitled *"));
}

TEST_F(Windows, ExitClosesThePortsAndEndsTheProgram) {
  // Both simulator ports are opened and input is started, so that Exit has something to close.
  main->midiInput()->open(0);
  main->midiInput()->start();
  main->midiOutput()->open(0);
  QTest::mouseClick(main->btnExit, Qt::LeftButton);
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Closed);
  EXPECT_FALSE(main->midiOutput()->isOpen());
  EXPECT_FALSE(main->isVisible());
}

TEST_F(Windows, ExitWithUnsavedWorkAsksAndCancelKeepsTheEditorOpen) {
  test::ScriptedUser user;
  main->midiInput()->open(0);
  main->midiInput()->start();
  main->midiOutput()->open(0);
  // Strip edits alone are work that would be lost, as are changes of the library.
  test::DragBarTo(main->patchStrip()->bar(PatchField::Gain), 2);
  // Cancel keeps everything: the window, a still-receiving input, the open output and the unsaved
  // gain of 2.
  user.replies = {Answer::Cancel};
  QTest::mouseClick(main->btnExit, Qt::LeftButton);
  EXPECT_EQ(user.questions, QStringList{QStringLiteral("Save changes to Untitled?")});
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Receiving);
  EXPECT_TRUE(main->midiOutput()->isOpen());
  EXPECT_EQ(main->patchStrip()->display(PatchField::Gain)->value(), 2);

  library().setName(9, "Not saved");
  // A library change comes on top of the strip edit, and Discard then exits. Only one more
  // question is asked and both ports end closed.
  user.replies = {Answer::Discard};
  QTest::mouseClick(main->btnExit, Qt::LeftButton);
  EXPECT_EQ(user.questions.size(), 2);
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Closed);
  EXPECT_FALSE(main->midiOutput()->isOpen());
}

TEST_F(Windows, AnyMouseButtonDragsAWindowBySurface) {
  QWidget* window = &list();
  const QPoint start = window->pos();
  const QPoint grab(4, 4);  // the border of the list, outside its rows
  for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
    const QPoint at = window->pos();
    // The press lands on the list's border outside its rows. A move with the button held and then
    // the release shift the window by the same (-12, 7). This is done once with each button, each
    // time from where the window now stands.
    QTest::mousePress(window, button, Qt::NoModifier, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(-12, 7)),
                     window->mapToGlobal(QPointF(grab + QPoint(-12, 7))), Qt::NoButton, button,
                     Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QTest::mouseRelease(window, button, Qt::NoModifier, grab + QPoint(-12, 7));
    EXPECT_EQ(window->pos(), at + QPoint(-12, 7));
  }
  EXPECT_NE(window->pos(), start);
}

TEST(Skin, TilesCoverTheAreaInStepsOfThePicture) {
  std::vector<int> columns;
  // Only the first row of tiles is gathered. Tiles step by the picture width of 1245 and the last
  // starts at 4980, inside the 5000-wide area. A picture with zero width gives no tiles.
  for (const QPoint& p : TilePositions(QSize(1245, 900), QSize(5000, 900))) {
    if (p.y() == 0) columns.push_back(p.x());
  }
  EXPECT_EQ(columns, (std::vector<int>{0, 1245, 2490, 3735, 4980}));
  EXPECT_TRUE(TilePositions(QSize(0, 100), QSize(500, 500)).empty());
  EXPECT_EQ(TilePositions(QSize(100, 100), QSize(100, 100)).size(), 4u);
}

TEST(Skin, ThePictureBarComesBackToWhereItStarted) {
  PictureBox box;
  // Red is x modulo 256 and green is x/2, so no two columns of the 351-wide picture look alike and
  // a horizontal shift shows in the pixels.
  QImage image(351, 19, QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) image.setPixel(x, y, qRgb(x % 256, x / 2, y * 10));
  }
  box.setImage(image);
  for (const int direction : {1, -1}) {
    clsPicBar bar;
    bar.setPicBox(&box);
    bar.Incrementor = 3;
    bar.PicDir = direction;
    // After one step of 3, direction 1 has moved the picture right, so the new pixel at x 13 is
    // the old one at x 10. Direction -1 has moved it left.
    bar.BGScroll();
    // One step moved the picture three pixels.
    const int from = direction == 1 ? 3 : 0;
    const int to = direction == 1 ? 0 : 3;
    EXPECT_EQ(box.image().pixel(from + 10, 5), image.pixel(to + 10, 5)) << direction;
    // 117 steps of 3 pixels make 351, the image width, so the picture has gone once round and must
    // equal the original exactly.
    for (int i = 1; i < 117; ++i) bar.BGScroll();
    EXPECT_EQ(box.image(), image) << direction;
  }
}

TEST(Keyword, OpensOnlyForTheThreeLettersInARow) {
  struct Case {
    std::vector<int> keys;
    bool opens;
  };
  // The three keys must come in a row. A foreign key in between resets the word, and so does
  // Shift. A fresh K restarts it, which is why K B K B W opens. The reversed order never opens.
  const Case cases[] = {
      {{Qt::Key_K, Qt::Key_B, Qt::Key_W}, true},
      {{Qt::Key_K, Qt::Key_B, Qt::Key_A, Qt::Key_W}, false},
      {{Qt::Key_K, Qt::Key_B, Qt::Key_K, Qt::Key_B, Qt::Key_W}, true},
      {{Qt::Key_K, Qt::Key_Shift, Qt::Key_B, Qt::Key_W}, false},
      {{Qt::Key_W, Qt::Key_B, Qt::Key_K}, false},
  };
  for (const Case& c : cases) {
    bool opened = false;
    clsEgg egg([&] { opened = true; });
    for (const int key : c.keys) egg.Char(key);
    EXPECT_EQ(opened, c.opens) << c.keys.size();
  }
}

TEST_F(Windows, TheAboutWindowShowsTheVersionAndListensForTheKeyword) {
  auto* about = new frmAbout(main.get());
  about->show();
  EXPECT_TRUE(about->liqVersion->rowText(1).startsWith(QStringLiteral("VQX-Editor  Version ")));
  EXPECT_EQ(about->liqInclude->text(), QStringLiteral("This Software includes:"));
  EXPECT_TRUE(about->liqMidi->text().startsWith(QStringLiteral("RtMidi")));
  // The keys reach the window even after a control was clicked, each key once.
  QTest::mouseClick(about->liqLogFile, Qt::LeftButton);
  QTest::keyClick(about, Qt::Key_K);
  // Shift is a key of its own and starts the word again.
  QTest::keyClick(about, Qt::Key_B, Qt::ShiftModifier);
  QTest::keyClick(about, Qt::Key_W);
  EXPECT_TRUE(about->easterEgg.isNull());
  QTest::keyClick(about, Qt::Key_K);
  QTest::keyClick(about, Qt::Key_B);
  QTest::keyClick(about, Qt::Key_W);
  ASSERT_FALSE(about->easterEgg.isNull());
  EXPECT_EQ(about->easterEgg->windowTitle(), QStringLiteral("Form1"));
  QPointer<frmAbout> alive(about);
  // Close deletes the window through a deferred delete. Running the posted DeferredDelete events
  // carries it out, and the QPointer turns null.
  QTest::mouseClick(about->cmdClose, Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

// The simulator's panel tells what reached the preamp: what it took, what it refused (a mapping
// block alone among them) and the program and patch it recalled.
TEST_F(Windows, TheSimulatorsPanelCountsWhatThePreampTookAndRefused) {
  frmSimulator panel(main.get(), host);
  const std::vector<uint8_t> memory = host.device().dump();
  // Builds a single-block SysEx message of 137 bytes from the device's own dump: the dump's 5
  // leading bytes, the k-th 131-byte block, and the closing 0xF7.
  const auto alone = [&](int k) {
    MidiMessage message(137);
    std::copy_n(memory.begin(), 5, message.begin());
    std::copy_n(memory.begin() + 5 + 131 * (k - 1), 131, message.begin() + 5);
    message.back() = 0xF7;
    return message;
  };
  host.deliver(alone(2));
  host.deliver(alone(10));
  // A program change to 105 on the first MIDI channel follows the two blocks.
  host.deliver({0xC0, 105});
  ASSERT_TRUE(
      test::WaitFor([&] { return host.device().log().size() == 3; }, 5000, [&] { host.settle(); }));
  EXPECT_EQ(panel.liqCounters->text(), QStringLiteral("Taken 2  Refused 1  Lost 0"));
  EXPECT_EQ(panel.digProgram->value(), 105);
  // The blocks were copies of what the device already held, so the taken one leaves the dump
  // unchanged.
  EXPECT_EQ(panel.digPatch->value(), host.device().mapping(105).To);
  EXPECT_EQ(host.device().dump(), memory);
}

TEST_F(Windows, TheWarningsProceedAsksForRealTimeAndCancelDoesNot) {
  {
    // The warning is scoped, so it is destroyed before the dialog flow below makes its own.
    frmWarning warning(main.get());
    EXPECT_EQ(warning.liqWarning->rowText(1), QStringLiteral("Warning!!!"));
    EXPECT_EQ(warning.liqWarning->rowText(8), QStringLiteral("start it."));
  }
  main->context().editSettings()->MidiInName = QString::fromLatin1(kSimulatorName);
  int receiveShown = 0;
  // The hook counts the calls and still opens the real receive window, so the test can look it up
  // afterwards.
  main->showReceiveDialog = [&](mdiMain& m) {
    ++receiveShown;
    m.showReceive();
  };
  auto answerWarning = [](bool proceed) {
    // showWarning blocks in a modal loop. The zero-delay timer answers from inside that loop and
    // must be armed before each call.
    QTimer::singleShot(0, [proceed] {
      auto* warning = qobject_cast<frmWarning*>(QApplication::activeModalWidget());
      ASSERT_NE(warning, nullptr);
      QTest::mouseClick(proceed ? warning->btnProceed : warning->btnCancel, Qt::LeftButton);
    });
  };
  answerWarning(false);
  main->showWarning();
  EXPECT_EQ(receiveShown, 0);
  EXPECT_EQ(main->client()->findChild<frmSysExReceive*>(), nullptr);

  answerWarning(true);
  main->showWarning();
  EXPECT_EQ(receiveShown, 1);
  auto* receive = main->client()->findChild<frmSysExReceive*>();
  ASSERT_NE(receive, nullptr);
  EXPECT_TRUE(receive->RealTimeRequested);
  // Receive SysEx opened on its own is not asked for real time.
  receive->close();
  // Posted deferred deletes are run so that findChild cannot return the window just closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  main->showReceiveDialog(*main);
  receive = main->client()->findChild<frmSysExReceive*>();
  ASSERT_NE(receive, nullptr);
  EXPECT_FALSE(receive->RealTimeRequested);
}

TEST_F(Windows, TheUndoKeysWorkFromAnyWindowOfTheEditor) {
  LibraryDocument& lib = library();
  const PatchRecord original = lib.patch(4);
  // The effect is moved to a value that surely differs from the original, so that undo and redo
  // each make a real change.
  lib.setValue(4, PatchField::Effect, original.bytEffect == 9 ? 8 : 9);
  const PatchRecord changed = lib.patch(4);
  QWidget* tools = main->toolsPanel();
  ASSERT_NE(tools, nullptr);
  struct Case {
    QWidget* window;
    QKeyCombination undo;
    QKeyCombination redo;
  };
  // The main window uses Ctrl+Shift+Z for redo and the tools panel uses Ctrl+Y. Each window is
  // made active before its keys are sent, and each pass undoes and redoes the same change.
  for (const Case& c : {Case{main.get(), Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
                        Case{tools, Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_Y}}) {
    c.window->activateWindow();
    QApplication::setActiveWindow(c.window);
    QTest::keyClick(c.window, c.undo.key(), c.undo.keyboardModifiers());
    EXPECT_EQ(lib.patch(4), original) << c.window->objectName().toStdString();
    QTest::keyClick(c.window, c.redo.key(), c.redo.keyboardModifiers());
    EXPECT_EQ(lib.patch(4), changed) << c.window->objectName().toStdString();
  }
}

namespace {

// Standard controls as the windows use them, some with style sheets of their own and in the
// places the skin's rules name (a message box, a dialog, a combo box's list), pictured.
std::vector<QImage> skinnedControls() {
  // Items are created with new and handed to layouts, so the window owns them and they go with it
  // when the function returns.
  std::vector<QImage> pictures;
  QWidget window;
  window.resize(360, 420);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLineEdit(QStringLiteral("Clean Lead")));
  auto* own = new QLineEdit(QStringLiteral("own look"));
  own->setStyleSheet(QStringLiteral("QLineEdit { background: #0b0b0b; color: #ffc080; }"));
  layout->addWidget(own);
  auto* combo = new QComboBox;
  for (int i = 0; i < 30; ++i) combo->addItem(QStringLiteral("Device %1").arg(i));
  layout->addWidget(combo);
  auto* spin = new QSpinBox;
  spin->setStyleSheet(QStringLiteral("QSpinBox { background: #3a0606; font-size: 7.5pt; }"));
  layout->addWidget(spin);
  auto* bar = new QScrollBar(Qt::Horizontal);
  bar->setRange(0, 100);
  bar->setValue(30);
  layout->addWidget(bar);
  auto* list = new QListWidget;
  for (int i = 0; i < 30; ++i) list->addItem(QStringLiteral("Folder %1").arg(i));
  layout->addWidget(list);
  layout->addWidget(new QLabel(QStringLiteral("A caption")));
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  pictures.push_back(window.grab().toImage());
  // The combo list lives in a popup window of its own, so that window is grabbed rather than the
  // combo. Without a popup, only three pictures come back.
  combo->showPopup();
  QCoreApplication::processEvents();
  if (QWidget* popup = combo->findChild<QAbstractItemView*>()) {
    pictures.push_back(popup->window()->grab().toImage());
  }
  combo->hidePopup();

  QMessageBox box(QMessageBox::Warning, QStringLiteral("VQX-Editor"),
                  QStringLiteral("The file could not be read."),
                  QMessageBox::Yes | QMessageBox::No);
  box.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
  pictures.push_back(box.grab().toImage());
  box.hide();
  // Windows of their own: no style sheet of the program's above them.
  QDialog dialog;
  auto* rows = new QVBoxLayout(&dialog);
  rows->addWidget(new QLabel(QStringLiteral("Store the patch?")));
  rows->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
  dialog.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  pictures.push_back(dialog.grab().toImage());
  return pictures;
}

}  // namespace

TEST(SkinStyle, ControlsLookAsTheApplicationStyleSheetMadeThem) {
  // A text cursor that does not blink is in every picture alike.
  const int flash = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  // Pictures are taken three ways: under the skin's style sheet, with no sheet, and while the
  // object from ApplySkinStyle is held. The third set must match the first exactly and the second
  // must differ everywhere.
  qApp->setStyleSheet(SkinStyleSheet());
  const std::vector<QImage> sheet = skinnedControls();
  qApp->setStyleSheet(QString());
  const std::vector<QImage> plain = skinnedControls();
  std::unique_ptr<QObject> scope(ApplySkinStyle(*qApp));
  const std::vector<QImage> scoped = skinnedControls();
  scope.reset();
  QApplication::setCursorFlashTime(flash);

  // Four pictures are expected: the window, the combo popup, the message box and the dialog.
  ASSERT_EQ(sheet.size(), 4u);
  ASSERT_EQ(scoped.size(), sheet.size());
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    EXPECT_TRUE(scoped[i] == sheet[i]) << "picture " << i;
    // The pictures show the skin at all: without it the controls look otherwise.
    EXPECT_FALSE(plain[i] == sheet[i]) << "picture " << i;
  }
}
