// One editor per user: a later start hands its files over a private local socket.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "support/FileName.h"
#include "support/SingleInstance.h"
#include "tests/TestSupport.h"

namespace vqx {
namespace {

// The server answers on this thread's event loop while the later start waits on another.
HandOff handOver(const std::string& socket, const std::vector<std::string>& files,
                 int waitMs = 3000) {
  auto later =
      std::async(std::launch::async, [&] { return HandToRunningEditor(socket, files, waitMs); });
  while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return later.get();
}

class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    socket = dir.path().toStdString() + "/vqx-editor.socket";
  }
  QTemporaryDir dir;
  std::string socket;
};

TEST_F(Instance, FilesReachTheRunningEditorByteForByte) {
  InstanceServer server;
  QList<QStringList> arrived;
  server.onFiles = [&](const QStringList& files) { arrived << files; };
  ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  // A second editor cannot take the lock while the first holds it.
  EXPECT_EQ(TakeEditorLock(socket), -1);

  const std::string latin1 = "/music/caf\xe9.vqx";  // no UTF-8: kept as its byte
  EXPECT_EQ(handOver(socket, {"/music/song one.vqx", latin1, "/music/patch.vqe"}), HandOff::Handed);
  // A start without files only brings the editor forward.
  EXPECT_EQ(handOver(socket, {}), HandOff::Handed);
  ASSERT_EQ(arrived.size(), 2);
  ASSERT_EQ(arrived[0].size(), 3);
  EXPECT_EQ(arrived[0][0], QStringLiteral("/music/song one.vqx"));
  EXPECT_EQ(NameBytes(arrived[0][1]).toStdString(), latin1);
  EXPECT_EQ(arrived[0][2], QStringLiteral("/music/patch.vqe"));
  EXPECT_TRUE(arrived[1].isEmpty());
}

TEST_F(Instance, WhatIsNotARequestOpensNothing) {
  InstanceServer server;
  int calls = 0;
  server.onFiles = [&](const QStringList&) { ++calls; };
  ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket.data(), socket.size());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const char junk[] = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_GT(::write(fd, junk, sizeof junk - 1), 0);
  ::shutdown(fd, SHUT_WR);
  char answer[8];
  QElapsedTimer waited;
  waited.start();
  ssize_t n = -1;
  // The server closes without an answer; the read sees the end.
  while (waited.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    n = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    if (n >= 0) break;
  }
  ::close(fd);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(calls, 0);
  // The editor still listens for real requests after it.
  EXPECT_EQ(handOver(socket, {"/a.vqx"}), HandOff::Handed);
  EXPECT_EQ(calls, 1);
}

TEST_F(Instance, AnEditorThatEndedLeavesNoOneToHandTo) {
  {
    InstanceServer server;
    ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  }
  // A socket left behind by a killed editor: nobody answers, and the next editor takes it over.
  const int stale = test::BoundUnixSocket(QByteArray::fromStdString(socket));
  ASSERT_GE(stale, 0);
  ::close(stale);
  EXPECT_EQ(HandToRunningEditor(socket, {"/a.vqx"}, 100), HandOff::NoEditor);
  InstanceServer next;
  int calls = 0;
  next.onFiles = [&](const QStringList&) { ++calls; };
  const int lock = TakeEditorLock(socket);
  ASSERT_GE(lock, 0);
  ASSERT_TRUE(next.listen(socket, lock));
  EXPECT_EQ(handOver(socket, {"/a.vqx"}), HandOff::Handed);
  EXPECT_EQ(calls, 1);
}

TEST(InstanceFolder, OnlyAPrivateFolderOfOursHoldsTheSocket) {
  QTemporaryDir dir;
  const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray tmpBefore = qgetenv("TMPDIR");
  const std::string runtime = dir.path().toStdString() + "/run";
  const std::string temp = dir.path().toStdString() + "/tmp";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(temp.c_str(), 0755), 0);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
  qputenv("TMPDIR", QByteArray::fromStdString(temp));
  EXPECT_EQ(EditorSocketPath(), runtime + "/vqx-editor.socket");

  // A runtime folder others may enter is not used: a private one is made instead.
  ::chmod(runtime.c_str(), 0755);
  const std::string own = temp + "/vqx-editor-" + std::to_string(::geteuid());
  EXPECT_EQ(EditorSocketPath(), own + "/vqx-editor.socket");
  struct stat s {};
  ASSERT_EQ(::stat(own.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700u);

  // Someone else's folder in its place (here: one open to all, or a link) is refused.
  ::chmod(own.c_str(), 0777);
  EXPECT_EQ(EditorSocketPath(), "");
  ::rmdir(own.c_str());
  ASSERT_EQ(::symlink(runtime.c_str(), own.c_str()), 0);
  EXPECT_EQ(EditorSocketPath(), "");

  qputenv("XDG_RUNTIME_DIR", before);
  qputenv("TMPDIR", tmpBefore);
}

#ifdef VQX_EDITOR_PATH
// The real program: a second start with a file hands it to the first and ends; the first opens
// it, which its recent files show.
TEST(InstanceProgram, ASecondStartHandsItsFileToTheFirst) {
  QTemporaryDir home;
  const QString runtime = home.path() + QStringLiteral("/run");
  ASSERT_EQ(::mkdir(runtime.toLocal8Bit().constData(), 0700), 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString library = home.path() + QStringLiteral("/song.vqx");
  ASSERT_TRUE(QFile::copy(QStringLiteral(VQX_TEST_DATA "/configparser.vqx"), library));

  QProcess first;
  first.setProcessEnvironment(env);
  first.setProcessChannelMode(QProcess::ForwardedChannels);
  first.start(QStringLiteral(VQX_EDITOR_PATH), {});
  ASSERT_TRUE(first.waitForStarted());
  // Until it listens.
  const std::string socket = runtime.toStdString() + "/vqx-editor.socket";
  QElapsedTimer waited;
  waited.start();
  while (::access(socket.c_str(), F_OK) != 0 && waited.elapsed() < 30000) QThread::msleep(20);
  ASSERT_EQ(::access(socket.c_str(), F_OK), 0) << "the first editor never listened";

  QProcess second;
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(home.path());
  second.start(QStringLiteral(VQX_EDITOR_PATH), {QStringLiteral("song.vqx")});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);

  QSettings settings(home.path() + QStringLiteral("/config/Corvane Amplification/VQX-Editor.conf"),
                     QSettings::IniFormat);
  EXPECT_EQ(settings.value(QStringLiteral("Recent Files")).toStringList(), QStringList{library});
  first.terminate();
  first.waitForFinished(10000);
}
#endif

}  // namespace
}  // namespace vqx
