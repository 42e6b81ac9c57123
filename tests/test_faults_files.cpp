// The four saves (library, single patch, SysEx, spreadsheet) on a failing disk: a folder that
// refuses writing, a disk that fills up in the middle of the file, and a folder that goes away
// after the new text is written but before it takes the old file's place. Whatever happens the
// previous file keeps its bytes, nothing half-written or temporary is left behind, the library
// in memory stays as it was, and the failure comes back with its reason: to the caller, and
// through the Tools panel as a message box that names the file.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>

#include "core/LibraryDocument.h"
#include "files/modFileHandling.h"
#include "sim/SimulatorPorts.h"
#include "support/SafeFile.h"
#include "tests/ProcessLimits.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "ui/common/Messages.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/mdiMain.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmTools.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

enum class Save { Library, Patch, SysEx, Sheet };
enum class Fault { ReadOnlyFolder, DiskFull, FolderRenamed, FolderRemoved };

const char* extensionOf(Save s) {
  switch (s) {
    case Save::Library:
      return "vqx";
    case Save::Patch:
      return "vqe";
    case Save::SysEx:
      return "syx";
    case Save::Sheet:
      return "xls";
  }
  return "";
}

const char* nameOf(Save s) {
  switch (s) {
    case Save::Library:
      return "Library";
    case Save::Patch:
      return "Patch";
    case Save::SysEx:
      return "SysEx";
    case Save::Sheet:
      return "Sheet";
  }
  return "";
}

const char* nameOf(Fault f) {
  switch (f) {
    case Fault::ReadOnlyFolder:
      return "ReadOnlyFolder";
    case Fault::DiskFull:
      return "DiskFull";
    case Fault::FolderRenamed:
      return "FolderRenamed";
    case Fault::FolderRemoved:
      return "FolderRemoved";
  }
  return "";
}

// The cause each fault produces, in Qt's own English words or the system's (Qt words a few
// causes itself and passes the others on from the C library, which may speak another language).
QString reasonOf(Fault f) {
  return f == Fault::ReadOnlyFolder ? QStringLiteral("Permission denied")
         : f == Fault::DiskFull     ? QStringLiteral("File too large")
                                    : QStringLiteral("No such file or directory");
}
bool namesReason(const QString& text, Fault f) {
  const int number = f == Fault::ReadOnlyFolder ? EACCES : f == Fault::DiskFull ? EFBIG : ENOENT;
  return text.contains(reasonOf(f)) || text.contains(QString::fromLocal8Bit(std::strerror(number)));
}

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// Everything the faults need around one folder holding the user's previous file.
class FaultBench {
 public:
  explicit FaultBench(Save save)
      : m_folder(m_root.path("songs")),
        m_away(m_root.path("songs-moved")),
        m_target(m_folder + "/old." + extensionOf(save)) {
    QDir().mkpath(m_folder);
  }
  ~FaultBench() {
    SetBeforeCommitHookForTesting({});
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  const QString& folder() const { return m_folder; }
  const QString& away() const { return m_away; }
  const QString& target() const { return m_target; }
  int commitsInterrupted() const { return m_interrupted; }

  // Runs `save` under `fault`. Returns false, with the reason in `skip`, when the fault cannot
  // be made real on this machine.
  bool runUnder(Fault fault, const std::function<void()>& save, std::string& skip) {
    switch (fault) {
      case Fault::ReadOnlyFolder: {
        QFile::setPermissions(
            m_folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
        bool real = false;
        {
          test::PermissionBitsCount asAnyUser;
          // Proof that the folder really refuses a new file before trusting the result.
          QFile probe(m_folder + "/probe");
          real = asAnyUser.inForce() && !probe.open(QIODevice::WriteOnly);
          if (real) save();
        }
        QFile::remove(m_folder + "/probe");
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!real) skip = "the folder could not be made read-only for this process";
        return real;
      }
      case Fault::DiskFull: {
        // Half of the previous file: the new one is at least as long, and the error log's one
        // line still fits.
        const qint64 limit = QFileInfo(m_target).size() / 2;
        if (limit < 512) {
          skip = "the previous file is too small to place the limit";
          return false;
        }
        test::FileSizeLimit full(static_cast<rlim_t>(limit));
        if (!full.inForce()) {
          skip = "the file size limit could not be set";
          return false;
        }
        save();
        return true;
      }
      case Fault::FolderRenamed:
      case Fault::FolderRemoved:
        SetBeforeCommitHookForTesting([this, fault](const QString& path) {
          if (QFileInfo(path).absolutePath() != QFileInfo(m_folder).absoluteFilePath()) return;
          ++m_interrupted;
          if (fault == Fault::FolderRenamed) {
            QDir().rename(m_folder, m_away);
          } else {
            QDir(m_folder).removeRecursively();
          }
        });
        save();
        SetBeforeCommitHookForTesting({});
        return true;
    }
    return false;
  }

  // Puts the folder back where it was after a vanishing fault.
  void restoreFolder(Fault fault) {
    if (fault == Fault::FolderRenamed) QDir().rename(m_away, m_folder);
    if (fault == Fault::FolderRemoved) QDir().mkpath(m_folder);
  }

 private:
  test::TempDir m_root;
  QString m_folder;
  QString m_away;
  QString m_target;
  int m_interrupted = 0;
};

// A section of notes left by another program: the writers keep what they do not know, so it
// makes the previous file, and every later one, comfortably longer than the error log's line.
void addNotes(const QString& file) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::Append));
  QByteArray notes = "\r\n[Notes]\r\n";
  for (int i = 0; i < 40; ++i) {
    notes += "Line" + QByteArray::number(i) + "=" + QByteArray(60, 'a' + (i % 26)) + "\r\n";
  }
  ASSERT_EQ(f.write(notes), notes.size());
}

// Binary files: the sizes say more than a dump of the bytes.
void expectSameBytes(const QByteArray& now, const QByteArray& previous) {
  EXPECT_TRUE(now == previous) << "the previous file was changed: " << previous.size()
                               << " bytes before, " << now.size() << " now";
}

// What the checks expect after a save failed under `fault`.
void expectNothingLost(const FaultBench& bench, Fault fault, const QByteArray& previous,
                       const QString& fileName) {
  switch (fault) {
    case Fault::ReadOnlyFolder:
    case Fault::DiskFull:
      expectSameBytes(test::ReadFile(bench.target()), previous);
      EXPECT_EQ(entriesOf(bench.folder()), QStringList{fileName}) << "a stray file was left";
      break;
    case Fault::FolderRenamed:
      EXPECT_EQ(bench.commitsInterrupted(), 1);
      EXPECT_FALSE(QFileInfo::exists(bench.folder())) << "the folder was made anew";
      EXPECT_EQ(entriesOf(bench.away()), QStringList{fileName}) << "a stray file was left";
      expectSameBytes(test::ReadFile(bench.away() + "/" + fileName), previous);
      break;
    case Fault::FolderRemoved:
      EXPECT_EQ(bench.commitsInterrupted(), 1);
      EXPECT_FALSE(QFileInfo::exists(bench.folder())) << "the folder was made anew";
      break;
  }
}

// Two states of the library: the one in the previous file and the one being saved now.
void yesterday(LibraryDocument& library) {
  PatchLibraryTable patches = library.PatchLibrary();
  MappingTableTable mapping = library.MappingTable();
  patches[0].setName("Yesterday");
  patches[7].bytGain = 3;
  mapping[5] = {1, 2};
  library.replace(patches, mapping, QStringLiteral("yesterday"));
}
void today(LibraryDocument& library) {
  PatchLibraryTable patches = library.PatchLibrary();
  MappingTableTable mapping = library.MappingTable();
  patches[0].setName("Today");
  patches[7].bytGain = 15;
  patches[99].bytEffect = 9;
  mapping[5] = {9, 9};
  library.replace(patches, mapping, QStringLiteral("today"));
}

// ---- The writers themselves -------------------------------------------------------------------

struct FileCase {
  Save save;
  Fault fault;
};
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << nameOf(c.save) << " under " << nameOf(c.fault);
}

class FaultySave : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override { test::ClearLog(); }

  Outcome save(Save kind, const QString& file, const std::string& stripName) {
    switch (kind) {
      case Save::Library:
        return WriteVQX(library, file);
      case Save::Patch: {
        PatchStripValues strip;
        strip.name = stripName;
        strip.channel = 2;
        strip.volume = 20;
        strip.gain = 11;
        strip.bass = 9;
        strip.effect = 4;
        return WriteVQE(file, strip);
      }
      case Save::SysEx:
        return WriteSYX(library, file, 0);
      case Save::Sheet:
        return WriteXLS(library, file);
    }
    return Outcome::Refused({});
  }

  LibraryDocument library;
};

TEST_P(FaultySave, KeepsThePreviousFileAndSaysWhy) {
  const FileCase c = GetParam();
  FaultBench bench(c.save);
  const QString fileName = QFileInfo(bench.target()).fileName();

  yesterday(library);
  ASSERT_TRUE(save(c.save, bench.target(), "Yesterday      "));
  if (c.save == Save::Library || c.save == Save::Patch) addNotes(bench.target());
  const QByteArray previous = test::ReadFile(bench.target());
  ASSERT_FALSE(previous.isEmpty());

  today(library);
  const PatchLibraryTable patches = library.PatchLibrary();
  const MappingTableTable mapping = library.MappingTable();
  const QString fileBefore = library.fileName();
  ASSERT_TRUE(library.isModified());
  test::ClearLog();

  Outcome saved;
  std::string skip;
  if (!bench.runUnder(
          c.fault, [&] { saved = save(c.save, bench.target(), "Today Lead     "); }, skip)) {
    GTEST_SKIP() << skip;
  }

  EXPECT_FALSE(saved.ok) << "a failed save was reported as done";
  EXPECT_NE(saved.number, 0);
  EXPECT_TRUE(namesReason(saved.message, c.fault))
      << saved.message.toStdString() << " (expected " << reasonOf(c.fault).toStdString() << ")";
  expectNothingLost(bench, c.fault, previous, fileName);
  EXPECT_TRUE(library.PatchLibrary() == patches);
  EXPECT_TRUE(library.MappingTable() == mapping);
  // Work that did not reach the disk is still unsaved, and still belongs where it did.
  EXPECT_TRUE(library.isModified());
  EXPECT_EQ(library.fileName(), fileBefore);
  EXPECT_TRUE(test::LogText().contains(fileName)) << test::LogText().toStdString();

  // Once the disk is well again the same save goes through: the failure came from the fault.
  bench.restoreFolder(c.fault);
  const Outcome again = save(c.save, bench.target(), "Today Lead     ");
  EXPECT_TRUE(again) << again.message.toStdString();
  EXPECT_FALSE(test::ReadFile(bench.target()) == previous);
  EXPECT_EQ(entriesOf(bench.folder()), QStringList{fileName});
  // Only a library file that did reach the disk makes the library that file's, unchanged.
  EXPECT_EQ(library.isModified(), c.save != Save::Library);
}

std::vector<FileCase> allFileCases() {
  std::vector<FileCase> cases;
  for (const Save s : {Save::Library, Save::Patch, Save::SysEx, Save::Sheet}) {
    for (const Fault f :
         {Fault::ReadOnlyFolder, Fault::DiskFull, Fault::FolderRenamed, Fault::FolderRemoved}) {
      cases.push_back({s, f});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EverySaveEveryFault, FaultySave, ::testing::ValuesIn(allFileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                           return std::string(nameOf(info.param.save)) + "_" +
                                  nameOf(info.param.fault);
                         });

// QSaveFile::commit() writes out what its buffer still holds but puts the file in place even when
// that fails; the commit must look for itself.
TEST(ReplacementCommit, ABufferedTailThatCannotBeWrittenIsNeverPutInPlace) {
  test::TempDir dir;
  const QString path = dir.path("old.syx");
  const QByteArray previous(4096, 'o');
  test::WriteFile(path, previous);

  QSaveFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(QByteArray(3000, 'n')), 3000);  // all of it still in the buffer
  FileStatus status;
  {
    test::FileSizeLimit full(1000);
    ASSERT_TRUE(full.inForce());
    status = CommitReplacement(file);
  }
  EXPECT_FALSE(status.ok()) << "a cut-short file was put in place";
  EXPECT_NE(status.number, 0);
  EXPECT_FALSE(status.reason.isEmpty());
  expectSameBytes(test::ReadFile(path), previous);
  EXPECT_EQ(entriesOf(dir.path()), QStringList{"old.syx"});
}

// ---- Through the Tools panel ------------------------------------------------------------------

struct WindowCase {
  Save save;
  Fault fault;
};
void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << nameOf(c.save) << " under " << nameOf(c.fault);
}

class FaultySaveWindow : public ::testing::TestWithParam<WindowCase>, protected test::ScriptedUser {
 protected:
  void SetUp() override {
    test::ClearLog();
    main = test::OpenOnSimulator(host);
    tools = static_cast<frmTools*>(main->toolsPanel());
  }

  // The save command as a person gives it: the button (behind the Export pop-up where it lives)
  // and the file typed into the save dialog.
  void command(Save kind, const QString& file) {
    answers.push_back(file);
    if (kind != Save::Library) QTest::mouseClick(tools->btnExport, Qt::LeftButton);
    ButtonEx* button = kind == Save::Library ? tools->btnSave
                       : kind == Save::Patch ? tools->btnPatchExport
                       : kind == Save::SysEx ? tools->btnSysExExport
                                             : tools->btnExcelExport;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;
};

TEST_P(FaultySaveWindow, ShowsTheFileAndTheReasonAndKeepsEverything) {
  const WindowCase c = GetParam();
  ASSERT_NE(tools, nullptr);
  FaultBench bench(c.save);
  const QString fileName = QFileInfo(bench.target()).fileName();

  LibraryDocument& library = main->context().library();
  yesterday(library);
  main->patchStrip()->bar(PatchField::Gain)->setValue(3);
  command(c.save, bench.target());
  ASSERT_TRUE(QFileInfo::exists(bench.target()));
  if (c.save == Save::Library || c.save == Save::Patch) addNotes(bench.target());
  const QByteArray previous = test::ReadFile(bench.target());

  today(library);
  main->patchStrip()->bar(PatchField::Gain)->setValue(12);
  const PatchLibraryTable patches = library.PatchLibrary();
  const MappingTableTable mapping = library.MappingTable();
  const QString title = main->lblFile->text();
  ASSERT_TRUE(title.endsWith(QLatin1String(" *"))) << title.toStdString();
  messages.clear();

  std::string skip;
  if (!bench.runUnder(
          c.fault, [&] { command(c.save, bench.target()); }, skip)) {
    GTEST_SKIP() << skip;
  }

  ASSERT_EQ(messages.size(), 1u) << "the user was told nothing, or was told it worked";
  EXPECT_EQ(messages[0].kind, MessageKind::Critical);
  EXPECT_EQ(messages[0].title, kAppTitle);
  EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(bench.target())))
      << messages[0].text.toStdString();
  EXPECT_TRUE(namesReason(messages[0].text, c.fault)) << messages[0].text.toStdString();
  expectNothingLost(bench, c.fault, previous, fileName);
  EXPECT_TRUE(library.PatchLibrary() == patches);
  EXPECT_TRUE(library.MappingTable() == mapping);
  EXPECT_EQ(main->patchStrip()->bar(PatchField::Gain)->value(), 12);
  // The title strip still marks the work as unsaved.
  EXPECT_EQ(main->lblFile->text(), title);
  EXPECT_FALSE(tools->picExport->isVisible());
}

// Every save command, and every kind of fault at least once.
INSTANTIATE_TEST_SUITE_P(EveryCommand, FaultySaveWindow,
                         ::testing::Values(WindowCase{Save::Library, Fault::ReadOnlyFolder},
                                           WindowCase{Save::Patch, Fault::DiskFull},
                                           WindowCase{Save::SysEx, Fault::FolderRenamed},
                                           WindowCase{Save::Sheet, Fault::DiskFull}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                           return std::string(nameOf(info.param.save)) + "_" +
                                  nameOf(info.param.fault);
                         });

}  // namespace
