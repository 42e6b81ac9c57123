// One editor per user: a later start hands its files over a private local socket.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/FileName.h"
#include "support/SingleInstance.h"
#include "tests/TestSupport.h"

namespace vqx {
namespace {

using namespace std::string_literals;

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

// Environment variables set for one test and put back as they were.
class ScopedEnv {
 public:
  void set(const char* name, const std::string& value) {
    keep(name);
    qputenv(name, QByteArray::fromStdString(value));
  }
  void unset(const char* name) {
    keep(name);
    qunsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : m_before) {
      if (value) {
        qputenv(name.c_str(), *value);
      } else {
        qunsetenv(name.c_str());
      }
    }
  }

 private:
  void keep(const char* name) {
    for (const auto& [kept, value] : m_before) {
      if (kept == name) return;
    }
    m_before.emplace_back(name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<QByteArray>>> m_before;
};

// Where the socket goes, whatever the shared places hold. Anyone can make the name in the
// shared temporary folder first; then every start of ours goes to the user's own cache folder.
// Another user's folder needs root to make here; a link and a folder open to all stand for the
// same fault without it, as the check refuses all three alike.
TEST(InstanceFolder, TheSocketIsInAPrivateFolderOfOursWhateverOthersMade) {
  const std::string uid = std::to_string(::geteuid());
  enum class Place { Runtime, Temp, Cache, XdgCache, None };
  struct Case {
    const char* name;
    bool privateRuntime;  // XDG_RUNTIME_DIR set to a private folder (else to one open to all)
    std::function<bool(const std::string& shared, const std::string& root)> prepare;
    Place expected;
  };
  const auto nothing = [](const std::string&, const std::string&) { return true; };
  const std::vector<Case> cases = {
      {"a private runtime folder", true, nothing, Place::Runtime},
      {"a runtime folder open to all: a folder of our own in the temporary folder", false, nothing,
       Place::Temp},
      {"ours already in the temporary folder", false,
       [](const std::string& shared, const std::string&) {
         return ::mkdir(shared.c_str(), 0700) == 0;
       },
       Place::Temp},
      {"made open to all by someone else", false,
       [](const std::string& shared, const std::string&) {
         return ::mkdir(shared.c_str(), 0700) == 0 && ::chmod(shared.c_str(), 0777) == 0;
       },
       Place::Cache},
      {"a link made there, even to a private folder of ours", false,
       [](const std::string& shared, const std::string& root) {
         const std::string target = root + "/elsewhere";
         return ::mkdir(target.c_str(), 0700) == 0 &&
                ::symlink(target.c_str(), shared.c_str()) == 0;
       },
       Place::Cache},
      {"a folder of another user", false,
       [](const std::string& shared, const std::string&) {
         // Only root can give a folder away; without it the row stands for nothing new.
         return ::mkdir(shared.c_str(), 0700) == 0 &&
                (::geteuid() != 0 || ::chown(shared.c_str(), 65534, 65534) == 0);
       },
       ::geteuid() == 0 ? Place::Cache : Place::Temp},
      {"no file where the folder goes", false,
       [](const std::string& shared, const std::string&) {
         QFile file(QString::fromStdString(shared));
         return file.open(QIODevice::WriteOnly);
       },
       Place::Cache},
      {"the cache folder named by XDG_CACHE_HOME", false,
       [](const std::string& shared, const std::string& root) {
         qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(root + "/xdg-cache"));
         return ::symlink("/", shared.c_str()) == 0;
       },
       Place::XdgCache},
      {"a home folder open to all: no place, and the reason", false,
       [](const std::string& shared, const std::string& root) {
         return ::symlink("/", shared.c_str()) == 0 && ::chmod((root + "/home").c_str(), 0777) == 0;
       },
       Place::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string runtime = root + "/run";
    const std::string temp = root + "/tmp";
    const std::string home = root + "/home";
    ASSERT_EQ(::mkdir(runtime.c_str(), c.privateRuntime ? 0700 : 0777), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), c.privateRuntime ? 0700 : 0777), 0);
    ASSERT_EQ(::mkdir(temp.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", runtime);
    env.set("TMPDIR", temp);
    env.set("HOME", home);
    env.unset("XDG_CACHE_HOME");
    const std::string shared = temp + "/vqx-editor-" + uid;
    ASSERT_TRUE(c.prepare(shared, root));

    std::string why;
    const std::string socket = EditorSocketPath(&why);
    std::string folder;
    switch (c.expected) {
      case Place::Runtime:
        folder = runtime;
        break;
      case Place::Temp:
        folder = shared;
        break;
      case Place::Cache:
        folder = home + "/.cache/vqx-editor";
        break;
      case Place::XdgCache:
        folder = root + "/xdg-cache/vqx-editor";
        break;
      case Place::None:
        EXPECT_EQ(socket, "");
        EXPECT_NE(why.find(home + " is open to others"), std::string::npos) << why;
        continue;
    }
    EXPECT_EQ(socket, folder + "/vqx-editor.socket") << why;
    struct stat made {};
    ASSERT_EQ(::lstat(folder.c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(made.st_mode & 07777, 0700u);
    // A later start finds the same socket, now that the folder is there.
    EXPECT_EQ(EditorSocketPath(), socket);
  }
}

// A caller of our own making; -1 when it cannot connect (a full queue, without blocking).
int connectTo(const std::string& socket, bool blocking = true) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket.data(), socket.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A listening socket whose editor does not take the files in time: the later start says so
// and keeps them, to open them itself. It never counts them handed.
TEST_F(Instance, AnEditorThatDoesNotAnswerIsNotHandedTheFiles) {
  enum class Fake { NeverAccepts, QueueFull, ReadsAndSaysNothing, SaysReadyThenNothing };
  const std::vector<std::pair<const char*, Fake>> cases = {
      {"never accepts", Fake::NeverAccepts},
      // A blocking connect() would wait for a place in the queue without end.
      {"its queue is full", Fake::QueueFull},
      {"reads and says nothing", Fake::ReadsAndSaysNothing},
      {"says READY, then nothing", Fake::SaysReadyThenNothing},
  };
  for (const auto& [name, fake] : cases) {
    SCOPED_TRACE(name);
    ::unlink(socket.c_str());
    const int listening = test::BoundUnixSocket(QByteArray::fromStdString(socket));
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::listen(listening, fake == Fake::QueueFull ? 0 : 4), 0);
    std::vector<int> queued;
    while (fake == Fake::QueueFull && queued.size() < 64) {
      const int fd = connectTo(socket, false);
      if (fd < 0) break;
      queued.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread editor([&, fake = fake] {
      if (fake == Fake::NeverAccepts || fake == Fake::QueueFull) return;
      pollfd caller{listening, POLLIN, 0};
      if (::poll(&caller, 1, 3000) != 1) return;
      const int fd = ::accept(listening, nullptr, nullptr);
      if (fd < 0) return;
      char buffer[256];
      [[maybe_unused]] const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (fake == Fake::SaysReadyThenNothing) ::send(fd, "READY\n", 6, MSG_NOSIGNAL);
      done.wait(false);
      ::close(fd);
    });
    QElapsedTimer waited;
    waited.start();
    std::string why;
    EXPECT_EQ(HandToRunningEditor(socket, {"/a.vqx"}, 300, &why), HandOff::NoAnswer);
    // The wait, and for an editor that said READY, the moment given it to say TAKEN.
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_NE(why.find("did not answer within 0.3 s"), std::string::npos) << why;
    if (fake == Fake::QueueFull) {
      EXPECT_NE(why.find("it takes no more callers"), std::string::npos) << why;
    }
    done = true;
    done.notify_all();
    editor.join();
    for (const int fd : queued) ::close(fd);
    ::close(listening);
  }
}

// Whoever listens at the place must be of this user: another user's listener, which would answer
// like an editor, gets no file names.
TEST(InstanceListener, FilesGoOnlyToAListenerOfThisUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's listener needs root to be made";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
  const std::string socket = QFile::encodeName(dir.path()).toStdString() + "/vqx-editor.socket";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The other user: listens, and would take and read whatever comes.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int listening = test::BoundUnixSocket(QByteArray::fromStdString(socket));
    if (listening < 0 || ::listen(listening, 4) != 0) ::_exit(1);
    [[maybe_unused]] const ssize_t said = ::write(ready[1], "1", 1);
    for (;;) {
      const int fd = ::accept(listening, nullptr, nullptr);
      if (fd >= 0) ::send(fd, "READY\n", 6, MSG_NOSIGNAL);
    }
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  std::string why;
  EXPECT_EQ(HandToRunningEditor(socket, {"/a.vqx"}, 1000, &why), HandOff::Failed);
  EXPECT_NE(why.find("not held by an editor of this user"), std::string::npos) << why;
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

// A running editor that was stopped while a later start waited, and wakes up after it gave up
// and opened the file itself: it must not open the file a second time.
TEST_F(Instance, AnEditorThatWakesUpLateOpensNothing) {
  InstanceServer server;
  int calls = 0;
  server.onFiles = [&](const QStringList&) { ++calls; };
  ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  // No events on this thread while the later start waits: the editor is as good as stopped.
  EXPECT_EQ(HandToRunningEditor(socket, {"/a.vqx"}, 200), HandOff::NoAnswer);
  test::WaitFor([] { return false; }, 300);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(server.callers(), 0u);
  // Awake, it takes the next one.
  EXPECT_EQ(handOver(socket, {"/b.vqx"}), HandOff::Handed);
  EXPECT_EQ(calls, 1);
}

// Callers that connect and hold on without a word: the editor keeps at most its few, lets the
// longest silent go for a newcomer, and a real later start gets through at once.
TEST_F(Instance, AFloodOfSilentCallersNeitherGrowsNorBlocksTheEditor) {
  InstanceServer server;
  QList<QStringList> arrived;
  server.onFiles = [&](const QStringList& files) { arrived << files; };
  ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  std::vector<int> held;
  std::size_t most = 0;
  for (int i = 0; i < 200; ++i) {
    // A full queue refuses a caller that will not wait; the flood goes on with the next.
    if (const int fd = connectTo(socket, false); fd >= 0) held.push_back(fd);
    if (i % 8 == 0) QCoreApplication::processEvents();
    most = std::max(most, server.callers());
  }
  test::WaitFor(
      [&] {
        most = std::max(most, server.callers());
        return false;
      },
      200);
  EXPECT_GT(held.size(), InstanceServer::kMostCallers);
  EXPECT_LE(most, InstanceServer::kMostCallers);
  // Sooner than the silent ones would be let go for their silence.
  EXPECT_EQ(handOver(socket, {"/real.vqx"}, 2000), HandOff::Handed);
  EXPECT_LE(server.callers(), InstanceServer::kMostCallers);
  ASSERT_EQ(arrived.size(), 1);
  EXPECT_EQ(arrived[0], QStringList{QStringLiteral("/real.vqx")});
  for (const int fd : held) ::close(fd);
}

// What no later start sends is let go as soon as its bytes show it, before the editor holds
// more than a request's worth of it.
TEST_F(Instance, ARequestTooLargeIsDroppedEarly) {
  const std::string greeting = "VQX-EDITOR OPEN 2\n";
  struct Case {
    const char* name;
    std::string start;
    std::size_t endless;  // bytes of names sent after the start, as long as the editor reads
  };
  const std::vector<Case> cases = {
      {"a count over the limit", greeting + "70000\n", 0},
      {"names past their count", greeting + "3\n/a\0/b\0"s, 0},
      {"a count of too many digits", greeting + "0000000000000000", 0},
      {"more names than the count allows", greeting + "65536\n", 4 << 20},
      {"no request at all", std::string(4 << 20, 'x'), 0},
  };
  InstanceServer server;
  int calls = 0;
  server.onFiles = [&](const QStringList&) { ++calls; };
  ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = connectTo(socket);
    ASSERT_GE(fd, 0);
    std::string bytes = c.start + std::string(c.endless, '/');
    std::size_t sent = 0;
    bool dropped = false;
    test::WaitFor(
        [&] {
          const ssize_t n =
              ::send(fd, bytes.data() + sent, std::min<std::size_t>(bytes.size() - sent, 4096),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) sent += static_cast<std::size_t>(n);
          if (n < 0 && errno != EAGAIN) dropped = true;
          char answer[8];
          if (::recv(fd, answer, sizeof answer, MSG_DONTWAIT) == 0) dropped = true;
          return dropped;
        },
        2000);
    EXPECT_TRUE(dropped);
    // What the socket's buffers hold besides: far less than was there to send.
    EXPECT_LT(sent, std::size_t{1} << 20);
    ::close(fd);
  }
  EXPECT_EQ(calls, 0);
  test::WaitFor([&] { return server.callers() == 0; }, 1000);
  EXPECT_EQ(server.callers(), 0u);
  EXPECT_EQ(handOver(socket, {"/a.vqx"}), HandOff::Handed);
  EXPECT_EQ(calls, 1);
}

// Out of descriptors with callers queued, the editor cannot take them; it must not wake up
// again and again to try, which kept a core busy. Once descriptors are free, it serves again.
TEST_F(Instance, OutOfDescriptorsTheEditorRestsAndServesAgain) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer build also checks every virtual call, through a pipe it opens each time: out
  // of descriptors, it takes every such call for one on a broken object.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  InstanceServer server;
  int calls = 0;
  server.onFiles = [&](const QStringList&) { ++calls; };
  ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // A few more descriptors than are open now, all taken by callers.
  int highest = 0;
  for (const QString& name :
       QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
    highest = std::max(highest, name.toInt());
  }
  rlimit few = before;
  few.rlim_cur = static_cast<rlim_t>(highest + 8);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  std::vector<int> held;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.data(), socket.size());
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    held.push_back(fd);
  }
  ASSERT_FALSE(held.empty());
  timespec cpuBefore{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBefore);
  QEventLoop loop;
  QTimer::singleShot(600, &loop, &QEventLoop::quit);
  loop.exec();
  timespec cpuAfter{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAfter);
  const double cpuMs =
      (cpuAfter.tv_sec - cpuBefore.tv_sec) * 1e3 + (cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e6;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  // Awake all the time, it would have spent the whole 600 ms.
  EXPECT_LT(cpuMs, 150.0);
  for (const int fd : held) ::close(fd);
  EXPECT_EQ(handOver(socket, {"/a.vqx"}), HandOff::Handed);
  EXPECT_EQ(calls, 1);
}

// A relative name is made absolute where it was given; where that folder is gone, another
// folder's file of the name would open, so the name is refused with the reason.
TEST(InstanceNames, ARelativeNameNeedsTheFolderItWasGivenIn) {
  QTemporaryDir dir;
  char real[PATH_MAX];
  ASSERT_NE(::realpath(dir.path().toLocal8Bit().constData(), real), nullptr);
  const std::string gone = std::string(real) + "/gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
  const std::string back = QDir::currentPath().toStdString();
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  struct Case {
    const char* argument;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"song.vqx", gone + "/song.vqx"},
      {"../song.vqx", gone + "/../song.vqx"},
      {"/music/song.vqx", "/music/song.vqx"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(AbsoluteFileName(c.argument, &why), c.expected) << c.argument;
    EXPECT_EQ(why.empty(), c.expected.has_value()) << c.argument;
  }
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  std::string why;
  EXPECT_EQ(AbsoluteFileName("song.vqx", &why), std::nullopt);
  EXPECT_EQ(why, "the current folder is gone");
  EXPECT_EQ(AbsoluteFileName("/music/song.vqx"), "/music/song.vqx");
  ASSERT_EQ(::chdir(back.c_str()), 0);
}

#ifdef VQX_EDITOR_PATH
// The real program, with a home and a runtime folder of its own.
struct EditorPlace {
  EditorPlace() {
    runtime = home.path() + QStringLiteral("/run");
    ::mkdir(runtime.toLocal8Bit().constData(), 0700);
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    library = home.path() + QStringLiteral("/song.vqx");
    QFile::copy(QStringLiteral(VQX_TEST_DATA "/configparser.vqx"), library);
  }
  // Starts the first editor and waits until it listens.
  ::testing::AssertionResult startFirst(QProcess& first) const {
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(VQX_EDITOR_PATH), {});
    if (!first.waitForStarted()) return ::testing::AssertionFailure() << "no first editor";
    const std::string socket = runtime.toStdString() + "/vqx-editor.socket";
    if (!test::WaitFor([&] { return ::access(socket.c_str(), F_OK) == 0; }, 30000)) {
      return ::testing::AssertionFailure() << "the first editor never listened";
    }
    return ::testing::AssertionSuccess();
  }
  QStringList recentFiles() const {
    QSettings settings(
        home.path() + QStringLiteral("/config/Corvane Amplification/VQX-Editor.conf"),
        QSettings::IniFormat);
    return settings.value(QStringLiteral("Recent Files")).toStringList();
  }
  QTemporaryDir home;
  QString runtime;
  QString library;
  QProcessEnvironment env;
};

// A second start with a file hands it to the first and ends; the first opens it, which its
// recent files show.
TEST(InstanceProgram, ASecondStartHandsItsFileToTheFirst) {
  EditorPlace place;
  QProcess first;
  ASSERT_TRUE(place.startFirst(first));

  QProcess second;
  second.setProcessEnvironment(place.env);
  second.setWorkingDirectory(place.home.path());
  second.start(QStringLiteral(VQX_EDITOR_PATH), {QStringLiteral("song.vqx")});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(place.recentFiles(), QStringList{place.library});
  first.terminate();
  first.waitForFinished(10000);
}

// A first editor that is stopped takes nothing: the second start says so and opens the file
// itself, as an editor of its own, instead of ending as if the file were open.
TEST(InstanceProgram, ASecondStartOpensItsFileItselfWhenTheFirstDoesNotAnswer) {
  EditorPlace place;
  QProcess first;
  ASSERT_TRUE(place.startFirst(first));
  ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);

  QProcess second;
  second.setProcessEnvironment(place.env);
  second.setWorkingDirectory(place.home.path());
  second.start(QStringLiteral(VQX_EDITOR_PATH), {QStringLiteral("song.vqx")});
  QByteArray said;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 30000 && (place.recentFiles().isEmpty() || !said.contains("\n"))) {
    second.waitForReadyRead(100);
    said += second.readAllStandardError();
    if (second.state() == QProcess::NotRunning) break;
  }
  EXPECT_EQ(second.state(), QProcess::Running) << "it ended with " << second.exitCode();
  EXPECT_TRUE(said.contains("did not answer within 5.0 s; opening the files in another editor"))
      << said.toStdString();
  EXPECT_EQ(place.recentFiles(), QStringList{place.library});
  second.kill();
  second.waitForFinished(10000);
  ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
  first.terminate();
  first.waitForFinished(10000);
}

// A relative name given in a folder that is gone names no file we can find again: refused,
// with the reason, rather than taken against the editor's own folder.
TEST(InstanceProgram, ARelativeNameFromAFolderThatIsGoneIsRefused) {
  EditorPlace place;
  const QString gone = place.home.path() + QStringLiteral("/gone");
  ASSERT_TRUE(QDir().mkdir(gone));
  QProcess start;
  start.setProcessEnvironment(place.env);
  start.start(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && rmdir \"$0\" && exec \"$1\" song.vqx"),
       gone, QStringLiteral(VQX_EDITOR_PATH)});
  const bool ended = start.waitForFinished(20000);
  if (!ended) start.kill();
  ASSERT_TRUE(ended) << "it started an editor";
  EXPECT_EQ(start.exitCode(), 2);
  EXPECT_EQ(start.readAllStandardError().toStdString(),
            "vqx-editor: cannot open \"song.vqx\": the current folder is gone\n");
  EXPECT_TRUE(place.recentFiles().isEmpty());
}
#endif

}  // namespace
}  // namespace vqx
