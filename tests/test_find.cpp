// The find window, driven offscreen as a user drives it: names found in every file under the
// library folder and an added folder, the results following the files as they change and go,
// a result copied into the library as one step, and the lists of equal sounds.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "context/EditorContext.h"
#include "files/PatchIndex.h"
#include "files/modFileHandling.h"
#include "support/FileName.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/PatchDrag.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/frmCompare.h"
#include "ui/windows/frmFind.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

// 100 patches that all sound different, and different from those of any other `file`.
PatchLibraryTable distinct(int file, const char* prefix) {
  PatchLibraryTable t;
  for (int n = 0; n < kPatchCount; ++n) {
    PatchRecord& p = t[n];
    p.setName(QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(n).toStdString());
    p.bytVolume = static_cast<uint8_t>(n % 21);
    p.bytGain = static_cast<uint8_t>(file * 5 + n / 21);
    p.bytBass = p.bytMiddle = p.bytTreble = p.bytPresence = 7;
  }
  return t;
}

class Find : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearLog();
    QSettings(QSettings::NativeFormat, QSettings::UserScope,
              QStringLiteral("Corvane Amplification"), QStringLiteral("VQX-Editor"))
        .remove(QStringLiteral("Find Folders"));
    ASSERT_TRUE(QDir().mkpath(dir.path("lib/sub")));
    ASSERT_TRUE(QDir().mkpath(dir.path("extra")));
    a = distinct(0, "A");
    b = distinct(1, "B");
    a[5].setName("Alpha Lead");
    b[7].setName("Beta Lead");
    // The one sound two files share, under other names.
    b[20] = a[10];
    b[20].setName("Twin");
    ASSERT_TRUE(WriteLibraryFile(dir.path("lib/sub/a.vqx"), a, mapping));
    ASSERT_TRUE(WriteLibraryFile(dir.path("extra/b.vqx"), b, mapping));
    PatchStripValues solo;
    solo.name = "Solo Lead";
    solo.gain = 15;
    ASSERT_TRUE(WriteVQE(dir.path("extra/solo.vqe"), solo));
    context.editSettings()->LibraryPath = dir.path("lib");
    SetPatchDragRunner([this](QWidget*, const QMimeData& data) {
      dragged = std::make_unique<QMimeData>();
      for (const QString& f : data.formats()) dragged->setData(f, data.data(f));
    });
  }
  void TearDown() override {
    SetPatchDragRunner({});
    if (frmCompare* w = frmCompare::Current()) w->close();
    if (frmFind* w = frmFind::Current()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The window, with the second folder added through its own button and dialog; the search box
  // has the keys from the start.
  frmFind& open() {
    frmFind* w = frmFind::Open(context, nullptr);
    EXPECT_EQ(w->focusWidget(), w->txtFind);
    user.answers.push_back(dir.path("extra"));
    QTest::mouseClick(w->btnAddFolder, Qt::LeftButton);
    EXPECT_TRUE(test::WaitFor([w] { return !w->busy(); }));
    return *w;
  }
  static void type(frmFind& w, const QString& text) {
    QTest::keyClick(w.txtFind, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.txtFind, text);
    EXPECT_TRUE(test::WaitFor([&w] { return !w.busy(); }));
  }
  // What the table shows, a row a line: file, number and name, and the group when shown.
  static QStringList shown(const frmFind& w) {
    QStringList rows;
    const QAbstractItemModel* m = w.tblResults->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QString line = QStringLiteral("%1 %2 %3")
                         .arg(m->index(r, 1).data().toString(), m->index(r, 2).data().toString(),
                              m->index(r, 3).data().toString());
      if (!w.tblResults->isColumnHidden(0)) line.prepend(m->index(r, 0).data().toString() + ' ');
      rows << line;
    }
    return rows;
  }

  test::TempDir dir;
  test::ScriptedUser user;
  EditorContext context;
  PatchLibraryTable a;
  PatchLibraryTable b;
  MappingTableTable mapping;
  std::unique_ptr<QMimeData> dragged;
};

TEST_F(Find, FindsNamesInEveryFolderAndFollowsTheFilesOnDisk) {
  frmFind& w = open();
  EXPECT_EQ(w.folders(), QStringList({dir.path("lib"), dir.path("extra")}));

  type(w, QStringLiteral("LEAD"));
  EXPECT_EQ(shown(w), QStringList({"b.vqx 07 Beta Lead", "solo.vqe 00 Solo Lead",
                                   "sub/a.vqx 05 Alpha Lead"}));
  EXPECT_EQ(w.tblResults->model()->index(2, 1).data(Qt::ToolTipRole).toString(),
            QDir::toNativeSeparators(dir.path("lib/sub/a.vqx")));

  // Changed and removed behind the window's back, and one file that is no library at all.
  b[7].setName("Gamma Lead");
  ASSERT_TRUE(WriteLibraryFile(dir.path("extra/b.vqx"), b, mapping));
  ASSERT_TRUE(QFile::remove(dir.path("extra/solo.vqe")));
  test::WriteFile(dir.path("extra/broken.vqx"), "not a library");
  type(w, QStringLiteral("lead"));
  EXPECT_EQ(shown(w), QStringList({"b.vqx 07 Gamma Lead", "sub/a.vqx 05 Alpha Lead"}));
  EXPECT_EQ(w.lblUnreadable->text(), QStringLiteral("1 file could not be read"));
  EXPECT_TRUE(w.lblUnreadable->toolTip().contains(QStringLiteral("broken.vqx")));

  // The added folder is kept for the next time, and its removal takes its files out.
  EXPECT_EQ(QSettings(QSettings::NativeFormat, QSettings::UserScope,
                      QStringLiteral("Corvane Amplification"), QStringLiteral("VQX-Editor"))
                .value(QStringLiteral("Find Folders"))
                .toStringList(),
            QStringList({dir.path("extra")}));
  w.lstFolders->setCurrentRow(1);
  QTest::mouseClick(w.btnRemoveFolder, Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&w] { return !w.busy(); }));
  EXPECT_EQ(shown(w), QStringList({"sub/a.vqx 05 Alpha Lead"}));
}

TEST_F(Find, KeysCopyAsOneStepAndNeverFromAChangedFile) {
  frmFind& w = open();
  LibraryDocument& library = context.library();
  w.txtFind->setFocus();
  QTest::keyClicks(w.txtFind, QStringLiteral("beta"));
  // Enter before the results came: they are selected when they come.
  QTest::keyClick(w.txtFind, Qt::Key_Return);
  ASSERT_TRUE(test::WaitFor([&w] { return !w.busy(); }));
  ASSERT_EQ(shown(w), QStringList({"b.vqx 07 Beta Lead"}));
  EXPECT_EQ(QApplication::focusWidget(), w.tblResults);
  EXPECT_EQ(w.spnTarget->value(), 7);

  w.spnTarget->setFocus();
  QTest::keyClick(w.spnTarget, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w.spnTarget, QStringLiteral("12"));
  const std::size_t steps = library.historySize();
  QTest::mouseClick(w.btnCopy, Qt::LeftButton);
  EXPECT_EQ(library.patch(12), b[7]);
  EXPECT_EQ(library.historySize(), steps + 1);
  EXPECT_EQ(library.undoText(), QStringLiteral("Copy patch 7 from b.vqx to 12"));

  // The file changed after the search: nothing is copied from what it was.
  library.undo();
  const PatchRecord before = library.patch(12);
  b[7].bytVolume = 20;
  ASSERT_TRUE(WriteLibraryFile(dir.path("extra/b.vqx"), b, mapping));
  QTest::mouseClick(w.btnCopy, Qt::LeftButton);
  EXPECT_EQ(library.patch(12), before);
  ASSERT_EQ(user.messages.size(), 1u);
  ASSERT_TRUE(test::WaitFor([&w] { return !w.busy(); }));
  ASSERT_EQ(shown(w), QStringList({"b.vqx 07 Beta Lead"}));
  EXPECT_EQ(w.tblResults->model()->index(0, 6).data().toString(), QStringLiteral("20"));

  // A drag carries the patch as the file holds it.
  w.tblResults->selectRow(0);
  const QPoint at = w.tblResults->visualRect(w.tblResults->model()->index(0, 3)).center();
  QTest::mousePress(w.tblResults->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseMove(w.tblResults->viewport(), at + QPoint(2, 0));
  QTest::mouseMove(w.tblResults->viewport(), at + QPoint(QApplication::startDragDistance() + 8, 4));
  QTest::mouseRelease(w.tblResults->viewport(), Qt::LeftButton, {}, at + QPoint(20, 4));
  ASSERT_TRUE(dragged);
  const auto drag = DecodePatchDrag(dragged.get());
  ASSERT_TRUE(drag && drag->patches.size() == 1);
  EXPECT_EQ(drag->patches[0].number, 7);
  EXPECT_EQ(drag->patches[0].patch, b[7]);

  // Enter on a result opens its file in the compare window at that patch; Escape closes.
  w.tblResults->setFocus();
  QTest::keyClick(w.tblResults, Qt::Key_Return);
  frmCompare* compare = frmCompare::Current();
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->other().label, QStringLiteral("b.vqx"));
  const QModelIndexList chosen = compare->tblOther->selectionModel()->selectedRows();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0].data().toString(), QStringLiteral("07"));
  compare->close();
  w.activateWindow();
  w.txtFind->setFocus();
  QTest::keyClick(w.txtFind, Qt::Key_Escape);
  EXPECT_EQ(frmFind::Current(), nullptr);
}

// A second editor, vqxtool or the user may cut the index's cache file short while the window
// is open with the index read from it: the window notices before it searches again, says that
// it rebuilds the index, and answers as the files are.
TEST_F(Find, KeepsWorkingWhenItsIndexCacheIsCutShort) {
  open().close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(frmFind::Current(), nullptr);
  // A window opened anew reads the index back from its cache file.
  frmFind* w = frmFind::Open(context, nullptr);
  ASSERT_TRUE(test::WaitFor([w] { return !w->busy(); }));
  type(*w, QStringLiteral("lead"));
  ASSERT_EQ(shown(*w), QStringList({"b.vqx 07 Beta Lead", "solo.vqe 00 Solo Lead",
                                    "sub/a.vqx 05 Alpha Lead"}));
  const QString cache = PatchIndex::CacheFileFor(w->folders());
  const QByteArray name = NameBytes(cache);
  ASSERT_TRUE(QFile::exists(cache));
  ASSERT_EQ(::truncate(name.constData(), 0), 0);
  // A file changed meanwhile too: the answer must follow it, not the index as it was.
  b[7].setName("Gamma Lead");
  ASSERT_TRUE(WriteLibraryFile(dir.path("extra/b.vqx"), b, mapping));

  // Enter right after the keys searches at once.
  QTest::keyClick(w->txtFind, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->txtFind, QStringLiteral("lead"));
  QTest::keyClick(w->txtFind, Qt::Key_Return);
  EXPECT_EQ(w->liqStatus->text(), QStringLiteral("Index changed on disk: rebuilding…"));
  ASSERT_TRUE(test::WaitFor([w] { return !w->busy(); }));
  EXPECT_EQ(shown(*w), QStringList({"b.vqx 07 Gamma Lead", "solo.vqe 00 Solo Lead",
                                    "sub/a.vqx 05 Alpha Lead"}));
  EXPECT_EQ(w->liqStatus->text(), QStringLiteral("3 patches found"));

  // The cache file is whole again, and the window's own writing of it is no change.
  PatchIndex check;
  check.load(cache);
  EXPECT_EQ(check.files().size(), 3u);
  EXPECT_EQ(check.refresh(w->folders()).read, 0);
  QTest::keyClick(w->txtFind, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->txtFind, QStringLiteral("alpha"));
  QTest::keyClick(w->txtFind, Qt::Key_Return);
  EXPECT_EQ(w->liqStatus->text(), QStringLiteral("Indexing…"));
  ASSERT_TRUE(test::WaitFor([w] { return !w->busy(); }));
  EXPECT_EQ(shown(*w), QStringList({"sub/a.vqx 05 Alpha Lead"}));
}

TEST_F(Find, ListsEqualSoundsAcrossFilesAndInThisLibrary) {
  frmFind& w = open();
  QTest::mouseClick(w.btnDuplicates, Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&w] { return !w.busy(); }));
  EXPECT_EQ(shown(w), QStringList({"1 b.vqx 20 Twin", "1 sub/a.vqx 10 A 10"}));

  LibraryDocument& library = context.library();
  PatchLibraryTable own = distinct(2, "C");
  own[40] = own[3];
  own[40].setName("Copy");
  library.replace(own, mapping, QStringLiteral("Test"));
  QTest::mouseClick(w.btnThisLibrary, Qt::LeftButton);
  EXPECT_EQ(shown(w), QStringList({"1 Untitled 03 C 3", "1 Untitled 40 Copy"}));
  // The list follows the library as it changes.
  library.setValue(40, PatchField::Gain, 20);
  EXPECT_EQ(shown(w), QStringList());
}

}  // namespace
