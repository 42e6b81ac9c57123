// Crash recovery with the real program: editors started with --new-instance, killed with SIGKILL
// (kill -9) together, and the starts after them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "context/EditorContext.h"
#include "tests/TestSupport.h"

namespace vqx {
namespace {

class RecoveryProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(QFile::encodeName(home.path("run")).constData(), 0700), 0);
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("HOME"), home.path());
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path("config"));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), home.path("data"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path("run"));
    // The log elsewhere: the copies stay with the user's data all the same.
    m_env.insert(QStringLiteral("VQX_LOG_DIR"), home.path("log"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  void TearDown() override {
    for (auto& editor : m_editors) {
      if (editor->state() != QProcess::NotRunning) {
        editor->kill();
        editor->waitForFinished(10000);
      }
    }
  }

  QString folder() const {
    return home.path("data") + QStringLiteral("/Corvane Amplification/VQX-Editor/recovery");
  }
  QStringList copies() const {
    return QDir(folder()).entryList({QStringLiteral("recovery-*.vqx")}, QDir::Files, QDir::Name);
  }
  // A dump that differs from the library an editor starts with: opened, it modifies the library.
  QString dump(const QString& name, int gain) {
    EditorContext context;
    context.library().setValue(1, PatchField::Gain, gain);
    const QString file = home.path(name);
    EXPECT_TRUE(context.ExportSysEx(file));
    return file;
  }
  QProcess& start(const QStringList& args) {
    m_editors.push_back(std::make_unique<QProcess>());
    QProcess& editor = *m_editors.back();
    editor.setProcessEnvironment(m_env);
    editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    editor.start(QStringLiteral(VQX_EDITOR_PATH), args);
    EXPECT_TRUE(editor.waitForStarted());
    return editor;
  }
  static void killHard(QProcess& editor) {
    editor.kill();  // SIGKILL
    editor.waitForFinished(10000);
  }
  // The recovery locks `editor` holds open: its own, and those of the copies it is asking about.
  QStringList locksHeldBy(const QProcess& editor) const {
    QStringList locks;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(editor.processId());
    for (const QFileInfo& fd :
         QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      const QString target = fd.symLinkTarget();
      if (target.startsWith(folder()) && target.endsWith(QStringLiteral(".lock"))) {
        locks << QFileInfo(target).fileName();
      }
    }
    locks.sort();
    return locks;
  }
  static bool waitFor(const std::function<bool()>& done, int ms) { return test::WaitFor(done, ms); }

  test::TempDir home;

 private:
  QProcessEnvironment m_env;
  std::vector<std::unique_ptr<QProcess>> m_editors;
};

TEST_F(RecoveryProgram, TwoEditorsKilledTogetherLeaveBothCopiesAndTheNextStartAsksAboutEach) {
  if (!QFileInfo(QStringLiteral("/proc/self/fd")).isDir()) GTEST_SKIP() << "no /proc here";
  const QString a = dump(QStringLiteral("a.syx"), 20);
  const QString b = dump(QStringLiteral("b.syx"), 30);
  QProcess& first = start({QStringLiteral("--new-instance"), a});
  QProcess& second = start({QStringLiteral("--new-instance"), b});
  ASSERT_TRUE(waitFor([&] { return copies().size() == 2; }, 30000))
      << "each editor keeps a copy of its own: " << copies().join(' ').toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.path("data") +
                                 QStringLiteral("/Corvane Amplification/VQX-Editor/recovery.vqx")));

  const QStringList kept = copies();

  // A start while both run asks nothing: it claims no copy. It opens a file of its own, so the
  // copy it keeps of it shows when it is past the point where it would have asked.
  QProcess& third = start({QStringLiteral("--new-instance"), dump(QStringLiteral("c.syx"), 40)});
  ASSERT_TRUE(waitFor([&] { return copies().size() == 3; }, 30000))
      << copies().join(' ').toStdString();
  QString own;
  for (const QString& copy : copies()) {
    if (!kept.contains(copy)) own = copy;
  }
  const QString ownLock = QString(own).replace(QStringLiteral(".vqx"), QStringLiteral(".lock"));
  EXPECT_TRUE(waitFor([&] { return locksHeldBy(third) == QStringList{ownLock}; }, 30000))
      << "it holds only its own lock: " << locksHeldBy(third).join(' ').toStdString();
  EXPECT_EQ(third.state(), QProcess::Running);
  killHard(third);
  for (const QString& file : QDir(folder()).entryList(
           {QString(own).replace(QStringLiteral(".vqx"), QStringLiteral(".*"))}, QDir::Files)) {
    QFile::remove(folder() + QLatin1Char('/') + file);
  }
  EXPECT_EQ(copies(), kept);
  killHard(first);
  killHard(second);
  EXPECT_EQ(copies(), kept) << "kill -9 leaves both copies";

  // --first-paint and --walk measure: they ask nothing and leave the copies alone.
  QProcess& measuring = start({QStringLiteral("--new-instance"), QStringLiteral("--first-paint")});
  ASSERT_TRUE(measuring.waitForFinished(30000)) << "--first-paint waited for an answer";
  EXPECT_EQ(measuring.exitCode(), 0);
  QProcess& walking = start({QStringLiteral("--new-instance"), QStringLiteral("--walk")});
  ASSERT_TRUE(walking.waitForFinished(60000)) << "--walk waited for an answer";
  EXPECT_EQ(copies(), kept);

  // The next start asks about each: it holds both copies' locks while it asks.
  QProcess& next = start({});
  QStringList expected;
  for (const QString& copy : kept) expected << QString(copy).replace(".vqx", ".lock");
  expected.sort();
  EXPECT_TRUE(waitFor([&] { return locksHeldBy(next) == expected; }, 30000))
      << locksHeldBy(next).join(' ').toStdString();
  // Meanwhile it takes the files of later starts, which wait for the answer like it.
  QProcess& later = start({a});
  ASSERT_TRUE(later.waitForFinished(30000));
  EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
  EXPECT_EQ(next.state(), QProcess::Running);
  killHard(next);
  EXPECT_EQ(copies(), kept) << "a question not answered deletes nothing";
  EXPECT_FALSE(QDir(home.path("log")).exists(QStringLiteral("recovery")));
}

}  // namespace
}  // namespace vqx
