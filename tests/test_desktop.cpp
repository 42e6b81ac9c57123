// Files from the desktop: named to the program, dropped on its windows and reopened from the
// recent files, each through the question about unsaved work.
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "core/RecentFiles.h"
#include "files/modFileHandling.h"
#include "sim/SimulatorPorts.h"
#include "support/FileName.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/mdiMain.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/windows/frmCompare.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmTools.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearLog();
    for (const QString& file : RecentFiles()) ForgetRecentFile(file);
    main = test::OpenOnSimulator(host);
    // Three files whose first patch tells them by its volume (a dump carries no names).
    LibraryDocument other;
    PatchRecord p = other.patch(0);
    p.bytVolume = kLibraryVolume;
    other.setPatch(0, p, QStringLiteral("volume"));
    ASSERT_TRUE(WriteVQX(other, dir.path("song.vqx")));
    p.bytVolume = kDumpVolume;
    other.setPatch(0, p, QStringLiteral("volume"));
    ASSERT_TRUE(WriteSYX(other, dir.path("dump.syx"), 0));
    PatchStripValues strip;
    strip.name = "From Patch";
    strip.volume = 7;
    ASSERT_TRUE(WriteVQE(dir.path("one.vqe"), strip));
    test::WriteFile(dir.path("notes.txt"), "not a library");
  }
  void TearDown() override {
    if (frmCompare* w = frmCompare::Current()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static constexpr int kStartVolume = 10;
  static constexpr int kLibraryVolume = 3;
  static constexpr int kDumpVolume = 5;

  LibraryDocument& library() { return main->context().library(); }
  int firstVolume() { return library().patch(0).bytVolume; }
  frmTools* tools() { return static_cast<frmTools*>(main->toolsPanel()); }

  // The library changed and not saved: opening another one asks first.
  void modify() {
    PatchRecord p = library().patch(50);
    p.setName("Unsaved Work");
    library().setPatch(50, p, QStringLiteral("edit"));
    ASSERT_TRUE(main->context().unsaved());
  }

  static std::unique_ptr<QMimeData> filesDrag(const QStringList& files) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    data->setUrls(urls);
    return data;
  }

  test::TempDir dir;
  test::ScriptedUser user;
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
};

TEST_F(Desktop, EachKindOfFileOpensWhereItBelongs) {
  struct Case {
    const char* file;
    bool modified;
    std::optional<Answer> reply;
    int libraryFirst;       // the volume of the library's first patch afterwards
    const char* stripName;  // the strip's name afterwards; null: not looked at
    int questions;
    int messages;
    bool recent;
  };
  const Case cases[] = {
      {"song.vqx", false, std::nullopt, kLibraryVolume, nullptr, 0, 0, true},
      {"dump.syx", false, std::nullopt, kDumpVolume, nullptr, 0, 0, true},
      {"one.vqe", false, std::nullopt, kStartVolume, "From Patch", 0, 0, false},
      // Unsaved work: Don't Save gives it up, Cancel keeps it and opens nothing.
      {"song.vqx", true, Answer::Discard, kLibraryVolume, nullptr, 1, 0, true},
      {"song.vqx", true, Answer::Cancel, kStartVolume, nullptr, 1, 0, false},
      // A dump over names of the user's own asks whether they stay.
      {"dump.syx", true, Answer::Discard, kDumpVolume, nullptr, 2, 0, true},
      {"notes.txt", false, std::nullopt, kStartVolume, nullptr, 0, 1, false},
      {"missing.vqx", false, std::nullopt, kStartVolume, nullptr, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.modified ? " over unsaved work" : ""));
    main = test::OpenOnSimulator(host);
    for (const QString& file : RecentFiles()) ForgetRecentFile(file);
    if (c.modified) modify();
    user.questions.clear();
    user.messages.clear();
    if (c.reply) user.replies.push_back(*c.reply);
    main->openFiles({dir.path(QString::fromLatin1(c.file))});
    EXPECT_EQ(firstVolume(), c.libraryFirst);
    if (c.stripName) {
      EXPECT_EQ(QString::fromStdString(main->context().strip().patch().strName).trimmed(),
                QString::fromLatin1(c.stripName));
    }
    EXPECT_EQ(user.questions.size(), c.questions) << user.questions.join(" | ").toStdString();
    EXPECT_EQ(static_cast<int>(user.messages.size()), c.messages);
    EXPECT_EQ(RecentFiles().contains(dir.path(QString::fromLatin1(c.file))), c.recent);
  }
}

// A file that is no library, handed over by the file manager, a drop or a later start, is told
// as such in words a musician reads; a damaged library names the key that is wrong.
TEST_F(Desktop, AFileThatIsNoLibraryIsToldAsSuch) {
  struct Case {
    const char* file;
    QByteArray content;
    const char* says;  // the message's first line
  };
  const Case cases[] = {
      {"minutes.vqx", "Band meeting, Tuesday\n",
       "Not a VQX-1 library: it has no [Patch 0] section"},
      {"settings.vqx", "[General]\nTheme=dark\n",
       "Not a VQX-1 library: it has no [Patch 0] section"},
      {"song.vqe", "[Patch 0]\nName=a library\n",
       "Not a VQX-1 patch file: it has no [Patch] section"},
      {"damaged.vqx", "[Patch 0]\nName=x\nChannel=OD 1\n",
       "In section [Patch 0], the key \"Volume\" is missing or empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = dir.path(QString::fromLatin1(c.file));
    test::WriteFile(file, c.content);
    user.messages.clear();
    main->openFiles({file});
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text.section(QLatin1Char('\n'), 0, 0), QString::fromLatin1(c.says))
        << user.messages[0].text.toStdString();
    EXPECT_TRUE(user.messages[0].text.endsWith(QDir::toNativeSeparators(file)));
    EXPECT_EQ(firstVolume(), kStartVolume);
  }
}

TEST_F(Desktop, FilesDroppedFromTheFileManagerOpen) {
  // On the frame's title strip, on the patch list, and on the compare window's other side.
  const auto drag = filesDrag({dir.path("notes.txt"), dir.path("dump.syx")});
  ASSERT_TRUE(test::DropAt(main.get(), main->lblFile->geometry().center(), *drag));
  EXPECT_TRUE(test::WaitFor([&] { return firstVolume() == kDumpVolume; }));

  frmPatches* list = main->patchList();
  ASSERT_TRUE(test::DropAt(list, list->rect().center(), *filesDrag({dir.path("song.vqx")})));
  EXPECT_TRUE(test::WaitFor([&] { return firstVolume() == kLibraryVolume; }));

  frmCompare* compare = frmCompare::Open(main->context(), main.get());
  ASSERT_TRUE(test::DropAt(compare, compare->rect().center(), *filesDrag({dir.path("dump.syx")})));
  EXPECT_TRUE(test::WaitFor([&] { return compare->other().open; }));
  EXPECT_EQ(compare->other().patches[0].bytVolume, kDumpVolume);
  // The editor's own library stays as it was.
  EXPECT_EQ(firstVolume(), kLibraryVolume);

  // Anything else is refused at the door.
  EXPECT_FALSE(test::DropAt(main.get(), main->lblFile->geometry().center(),
                            *filesDrag({dir.path("notes.txt")})));
}

TEST_F(Desktop, RecentFilesKeepTheLastTenAndMarkWhatHasGone) {
  QStringList files;
  for (int i = 0; i < 12; ++i) {
    // One name that is no UTF-8 among them must find its file again.
    const QString name = i == 4 ? NameFromBytes(QByteArray("caf\xe9-4.vqx"))
                                : QStringLiteral("library-%1.vqx").arg(i);
    files << dir.path(name);
    // Written by its bytes: Qt's own file calls cannot reach such a name.
    const QByteArray bytes = test::ReadFile(dir.path("song.vqx"));
    std::FILE* f = std::fopen(NameBytes(files.last()).constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.constData(), 1, bytes.size(), f);
    std::fclose(f);
    main->openFiles({files.last()});
  }
  // The same file again moves to the top, once.
  main->openFiles({files[4]});
  QStringList expected = {files[4]};
  for (int i = 11; i >= 2; --i) {
    if (i != 4) expected << files[i];
  }
  EXPECT_EQ(RecentFiles(), expected);

  // The pop-up lists them newest first; a file that has gone is marked, and choosing it offers
  // to take it off the list.
  ASSERT_EQ(std::remove(NameBytes(files[11]).constData()), 0);
  tools()->showRecent();
  QMenu* menu = tools()->mnuRecent;
  ASSERT_TRUE(test::WaitFor([&] { return menu->isVisible(); }));
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 10);
  EXPECT_TRUE(actions[0]->text().contains(QStringLiteral("caf\\xE9-4.vqx   /")))
      << actions[0]->text().toStdString();
  EXPECT_TRUE(actions[1]->text().contains(QStringLiteral("library-11.vqx  (missing)")));
  EXPECT_FALSE(actions[2]->text().contains(QStringLiteral("missing")));
  user.replies.push_back(Answer::Yes);
  actions[1]->trigger();
  EXPECT_FALSE(RecentFiles().contains(files[11]));
  // An existing one opens again.
  main->openFiles({dir.path("song.vqx")});
  EXPECT_EQ(RecentFiles().first(), dir.path("song.vqx"));
  menu->hide();
  tools()->showRecent();
  menu->actions()[1]->trigger();
  EXPECT_EQ(RecentFiles().first(), files[4]);
  EXPECT_EQ(RecentFiles().size(), kMostRecentFiles);
  menu->hide();
  // Qt's own calls cannot remove it either.
  std::remove(NameBytes(files[4]).constData());
}

TEST_F(Desktop, CtrlRShowsTheRecentFiles) {
  main->openFiles({dir.path("song.vqx")});
  main->activateWindow();
  QApplication::setActiveWindow(main.get());
  QTest::keyClick(main.get(), Qt::Key_R, Qt::ControlModifier);
  QMenu* menu = tools()->mnuRecent;
  ASSERT_TRUE(test::WaitFor([&] { return menu->isVisible(); }));
  EXPECT_TRUE(menu->actions().first()->text().contains(QStringLiteral("song.vqx")));
  menu->hide();
}

}  // namespace
