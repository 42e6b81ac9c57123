// Where the file dialogs open, and what a save that failed because of its folder says. Each kind
// of file (library, single patch, SysEx, spreadsheet) remembers the folder it was last loaded
// from or saved to, in the settings store, so that the next dialog of that kind, in this run or
// the next, opens there; with nothing remembered, or the folder gone, the dialog opens in the
// home folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>

#include "core/LibraryDocument.h"
#include "core/Startup.h"
#include "core/clsRegistry.h"
#include "files/modFileHandling.h"
#include "sim/SimulatorPorts.h"
#include "tests/ProcessLimits.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/Messages.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/mdiMain.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/windows/frmTools.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

enum class Kind { Library, Patch, SysEx, Sheet };

const char* nameOf(Kind k) {
  switch (k) {
    case Kind::Library:
      return "Library";
    case Kind::Patch:
      return "Patch";
    case Kind::SysEx:
      return "SysEx";
    case Kind::Sheet:
      return "Sheet";
  }
  return "";
}

QString extensionOf(Kind k) {
  switch (k) {
    case Kind::Library:
      return QStringLiteral("vqx");
    case Kind::Patch:
      return QStringLiteral("vqe");
    case Kind::SysEx:
      return QStringLiteral("syx");
    case Kind::Sheet:
      return QStringLiteral("xls");
  }
  return {};
}

// A file of the kind that its load command takes.
void writeLoadable(Kind k, const QString& path) {
  LibraryDocument library;
  library.setName(0, "From Elsewhere");
  switch (k) {
    case Kind::Library:
      ASSERT_TRUE(WriteVQX(library, path));
      break;
    case Kind::Patch: {
      PatchStripValues strip;
      strip.name = "From Elsewhere ";
      strip.channel = 2;
      strip.volume = 20;
      strip.gain = 11;
      strip.bass = 9;
      ASSERT_TRUE(WriteVQE(path, strip));
      break;
    }
    case Kind::SysEx:
      ASSERT_TRUE(WriteSYX(library, path, 0));
      break;
    case Kind::Sheet:
      break;
  }
}

// The editor with its Tools panel; the file dialogs report what they were asked to show and
// take the answers queued for them.
class Folders : public test::ScriptedUser {
 public:
  Folders() {
    clsRegistry().DeleteKeyTree(RegistryRoot::CurrentUser, kSettingsKey);
    clsCommonDlg::SetAnswerer([this](const DialogRequest& request) -> std::optional<QString> {
      asked.push_back(request);
      if (replies.empty()) return std::nullopt;
      const std::optional<QString> answer = replies.front();
      replies.pop_front();
      return answer;
    });
    start();
  }
  ~Folders() { clsRegistry().DeleteKeyTree(RegistryRoot::CurrentUser, kSettingsKey); }

  // A new run of the editor: new windows and context, the same settings store.
  void start() {
    main.reset();
    main = test::OpenOnSimulator(host);
    tools = static_cast<frmTools*>(main->toolsPanel());
  }

  // The load command of the kind (the spreadsheet has none), as a person gives it.
  void load(Kind k, std::optional<QString> answer) {
    replies.push_back(std::move(answer));
    if (k != Kind::Library) QTest::mouseClick(tools->btnImport, Qt::LeftButton);
    QTest::mouseClick(k == Kind::Library ? tools->btnLoad
                      : k == Kind::Patch ? tools->btnPatchImport
                                         : tools->btnSysExImport,
                      Qt::LeftButton);
  }
  void save(Kind k, std::optional<QString> answer) {
    replies.push_back(std::move(answer));
    if (k != Kind::Library) QTest::mouseClick(tools->btnExport, Qt::LeftButton);
    QTest::mouseClick(k == Kind::Library ? tools->btnSave
                      : k == Kind::Patch ? tools->btnPatchExport
                      : k == Kind::SysEx ? tools->btnSysExExport
                                         : tools->btnExcelExport,
                      Qt::LeftButton);
  }
  // What the message boxes that reported a failure said.
  QStringList failures() const {
    QStringList texts;
    for (const test::Message& m : messages) {
      if (m.kind == MessageKind::Critical) texts << m.text;
    }
    return texts;
  }
  // What the last dialog was asked to open in.
  QString lastDirectory() const { return asked.empty() ? QString() : asked.back().directory; }

  std::vector<DialogRequest> asked;
  std::deque<std::optional<QString>> replies;
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;
};

class RememberedFolders : public ::testing::TestWithParam<Kind> {};

}  // namespace

TEST_P(RememberedFolders, TheNextDialogOfTheKindOpensWhereTheLastFileWas) {
  const Kind kind = GetParam();
  const Kind otherKind = kind == Kind::Library ? Kind::SysEx : Kind::Library;
  test::TempDir dir;
  const QString elsewhere = dir.path(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const QString file = elsewhere + QStringLiteral("/songs.") + extensionOf(kind);
  writeLoadable(kind, file);
  Folders user;

  // Nothing remembered yet: the home folder.
  if (kind == Kind::Sheet) {
    user.save(kind, file);
  } else {
    user.load(kind, file);
  }
  ASSERT_EQ(user.failures(), QStringList());
  EXPECT_EQ(user.lastDirectory(), QDir::homePath());

  // Loading and saving that kind now start there; the other kinds do not.
  user.save(kind, std::nullopt);
  EXPECT_EQ(user.lastDirectory(), elsewhere);
  if (kind != Kind::Sheet) {
    user.load(kind, std::nullopt);
    EXPECT_EQ(user.lastDirectory(), elsewhere);
  }
  user.save(otherKind, std::nullopt);
  EXPECT_EQ(user.lastDirectory(), QDir::homePath());

  // The next run remembers it.
  user.start();
  user.save(kind, std::nullopt);
  EXPECT_EQ(user.lastDirectory(), elsewhere);

  // A folder that has gone since is no place to start.
  ASSERT_TRUE(QDir(elsewhere).removeRecursively());
  user.save(kind, std::nullopt);
  EXPECT_EQ(user.lastDirectory(), QDir::homePath());
  EXPECT_EQ(user.failures(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RememberedFolders,
                         ::testing::Values(Kind::Library, Kind::Patch, Kind::SysEx, Kind::Sheet),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(nameOf(info.param));
                         });

// ---- A save that fails because of its folder says which folder ----------------------------------

namespace {

enum class Place { Missing, FileAsFolder, FileAboveFolder, ReadOnly };

struct SaveCase {
  Kind kind;
  Place place;
};

const char* nameOf(Place p) {
  switch (p) {
    case Place::Missing:
      return "Missing";
    case Place::FileAsFolder:
      return "FileAsFolder";
    case Place::FileAboveFolder:
      return "FileAboveFolder";
    case Place::ReadOnly:
      return "ReadOnly";
  }
  return "";
}

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << nameOf(c.kind) << " into " << nameOf(c.place);
}

class FolderFailures : public ::testing::TestWithParam<SaveCase> {
 protected:
  ~FolderFailures() override {
    QFile::setPermissions(dir.path(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  test::TempDir dir;
};

}  // namespace

TEST_P(FolderFailures, TheMessageNamesTheFolder) {
  const SaveCase c = GetParam();
  const QString notes = dir.path(QStringLiteral("notes.txt"));
  test::WriteFile(notes, "not a folder");
  QString folder;
  QString expected;
  test::PermissionBitsCount bitsCount;
  switch (c.place) {
    case Place::Missing:
      folder = dir.path(QStringLiteral("missing"));
      expected = QStringLiteral("The folder %1 does not exist.").arg(folder);
      break;
    case Place::FileAsFolder:
      folder = notes;
      expected = QStringLiteral("%1 is a file, not a folder.").arg(notes);
      break;
    case Place::FileAboveFolder:
      folder = notes + QStringLiteral("/sub");
      expected = QStringLiteral("The folder %1 does not exist: %2 is a file.").arg(folder, notes);
      break;
    case Place::ReadOnly: {
      folder = dir.path(QStringLiteral("locked"));
      ASSERT_TRUE(QDir().mkpath(folder));
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
      QFile probe(folder + QStringLiteral("/probe"));
      if (probe.open(QIODevice::WriteOnly)) GTEST_SKIP() << "this process writes into any folder";
      expected = QStringLiteral("The folder %1 cannot be written to").arg(folder);
      break;
    }
  }
  const QString file = folder + QStringLiteral("/songs.") + extensionOf(c.kind);

  Folders user;
  user.save(c.kind, file);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.messages[0].kind, MessageKind::Critical);
  EXPECT_TRUE(user.messages[0].text.startsWith(expected)) << user.messages[0].text.toStdString();
  EXPECT_TRUE(user.messages[0].text.endsWith(file)) << user.messages[0].text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(file));
  // A folder that took nothing is not where the next dialog opens.
  user.save(c.kind, std::nullopt);
  EXPECT_EQ(user.lastDirectory(), QDir::homePath());
}

INSTANTIATE_TEST_SUITE_P(
    EverySaveEveryPlace, FolderFailures, ::testing::ValuesIn([] {
      std::vector<SaveCase> cases;
      for (const Kind k : {Kind::Library, Kind::Patch, Kind::SysEx, Kind::Sheet}) {
        for (const Place p :
             {Place::Missing, Place::FileAsFolder, Place::FileAboveFolder, Place::ReadOnly}) {
          cases.push_back({k, p});
        }
      }
      return cases;
    }()),
    [](const ::testing::TestParamInfo<SaveCase>& info) {
      return std::string(nameOf(info.param.kind)) + "_" + nameOf(info.param.place);
    });
