// The units other systems build instead of the Linux ones, run here: the hand-over on Qt's local
// sockets and the index's walk on std::filesystem. This program is built with them in place of
// the Linux units (VQX_PORTABLE_UNITS), so it tries what Windows would run, as far as Linux can.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "files/IndexDisk.h"
#include "support/FileName.h"
#include "support/SingleInstance.h"
#include "tests/TestSupport.h"

namespace vqx {
namespace {

#ifndef VQX_PORTABLE_UNITS
#error "built with the portable units only"
#endif

// The server answers on this thread's event loop while the later start waits on another.
HandOff handOver(const std::string& socket, const std::vector<std::string>& files,
                 std::string* why = nullptr) {
  // The client runs on a second thread with a 3000 ms timeout while this thread pumps Qt events in
  // 5 ms slices, because the InstanceServer answers on this thread's event loop. A blocking call
  // made here would leave the server unable to answer until the timeout ran out. The why string is
  // written from the other thread, so it is read only after get().
  auto later =
      std::async(std::launch::async, [&] { return HandToRunningEditor(socket, files, 3000, why); });
  while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return later.get();
}

TEST(PortableHandOver, TheRunningEditorTakesTheFilesAndOnlyOneListens) {
  test::TempDir dir;
  const std::string socket = NameBytes(dir.path(QStringLiteral("editor.socket"))).toStdString();
  std::string why;
  // With nothing listening yet, a 100 ms attempt reports NoEditor rather than Failed.
  EXPECT_EQ(HandToRunningEditor(socket, {"/a.vqx"}, 100, &why), HandOff::NoEditor) << why;

  InstanceServer server;
  QStringList opened;
  server.onFiles = [&](const QStringList& files) { opened += files; };
  // The server listens under the lock taken just before it. A second TakeEditorLock on the same
  // socket then gets -1, so only one editor becomes the listener.
  ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  EXPECT_TRUE(server.listening());
  EXPECT_EQ(TakeEditorLock(socket), -1);

  EXPECT_EQ(handOver(socket, {"/music/song.vqx", "/b.syx"}, &why), HandOff::Handed) << why;
  EXPECT_EQ(opened, (QStringList{QStringLiteral("/music/song.vqx"), QStringLiteral("/b.syx")}));
  // A relative path is refused: the hand-over reports Failed and onFiles is not called, so the
  // list stays at two entries.
  EXPECT_EQ(handOver(socket, {"song.vqx"}, &why), HandOff::Failed);
  EXPECT_EQ(opened.size(), 2);
}

TEST(PortableHandOver, CallersThatSayNothingDoNotKeepALaterStartOut) {
  test::TempDir dir;
  const std::string socket = NameBytes(dir.path(QStringLiteral("editor.socket"))).toStdString();
  InstanceServer server;
  QStringList opened;
  server.onFiles = [&](const QStringList& files) { opened += files; };
  ASSERT_TRUE(server.listen(socket, TakeEditorLock(socket)));
  std::vector<std::unique_ptr<QLocalSocket>> silent;
  // Opens four more silent connections than the server keeps. The server holds no more than
  // kMostCallers of them, yet a real caller that arrives afterwards is still served.
  for (std::size_t i = 0; i < InstanceServer::kMostCallers + 4; ++i) {
    silent.push_back(std::make_unique<QLocalSocket>());
    QLocalSocket& caller = *silent.back();
    caller.connectToServer(QString::fromStdString(socket));
    ASSERT_TRUE(test::WaitFor([&] { return caller.state() == QLocalSocket::ConnectedState; }));
  }
  ASSERT_TRUE(test::WaitFor([&] { return server.callers() == InstanceServer::kMostCallers; }));
  std::string why;
  EXPECT_EQ(handOver(socket, {"/late.vqx"}, &why), HandOff::Handed) << why;
  EXPECT_EQ(opened, QStringList{QStringLiteral("/late.vqx")});
  EXPECT_LE(server.callers(), InstanceServer::kMostCallers);
  // Each has its few seconds, then goes.
  EXPECT_TRUE(test::WaitFor([&] { return server.callers() == 0; }, 10000));
}

// Builds a tree with an uppercase extension, a folder named like a patch file, links to a file, to
// nothing, to a parent folder and to a sibling folder, and a FIFO. It then walks the tree plus two
// single paths. Nothing under /loop appears in either list, so neither link to a folder is
// followed. The link to a.vqx is found with its target's size, 6 bytes.
TEST(PortableWalk, FindsAndSkipsAsTheLinuxWalkDoes) {
  test::TempDir dir;
  const QString root = dir.path();
  QDir().mkpath(root + QStringLiteral("/sub/deep"));
  QDir().mkpath(root + QStringLiteral("/folder.vqx"));
  QDir().mkpath(root + QStringLiteral("/loop"));
  test::WriteFile(root + QStringLiteral("/a.vqx"), "123456");
  test::WriteFile(root + QStringLiteral("/sub/b.SYX"), "12");
  test::WriteFile(root + QStringLiteral("/sub/c.txt"), "12");
  test::WriteFile(root + QStringLiteral("/sub/deep/e.vqe"), "12");
  test::WriteFile(root + QStringLiteral("/folder.vqx/in.vqx"), "12");
  const auto link = [&](const char* target, const QString& at) {
    ASSERT_EQ(::symlink(target, NameBytes(root + at).constData()), 0);
  };
  link("../a.vqx", QStringLiteral("/sub/link.vqx"));
  link("nowhere.vqx", QStringLiteral("/sub/dangling.vqx"));
  link("..", QStringLiteral("/loop/up"));
  link("../sub", QStringLiteral("/loop/sub.vqx"));
  ASSERT_EQ(::mkfifo(NameBytes(root + QStringLiteral("/sub/pipe.vqx")).constData(), 0600), 0);

  indexdisk::Walk walk;
  const std::string base = indexdisk::AbsoluteBytes(root).toStdString();
  indexdisk::WalkRoot(base, walk);
  indexdisk::WalkRoot(base + "/missing.vqx", walk);
  // A single path given as a root is judged by its extension and reported when the extension does
  // not match. Inside a folder, the same c.txt is passed over without a report, which is why only
  // one c.txt entry is expected.
  indexdisk::WalkRoot(base + "/sub/c.txt", walk);
  std::vector<std::pair<std::string, int64_t>> found;
  for (const indexdisk::Found& f : walk.found)
    found.emplace_back(f.path.substr(base.size()), f.stat.size);
  // Paths are made relative to the root and then sorted, so the check holds whatever order the
  // directory listing yields.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<std::string, int64_t>>{{"/a.vqx", 6},
                                                                 {"/folder.vqx/in.vqx", 2},
                                                                 {"/sub/b.SYX", 2},
                                                                 {"/sub/deep/e.vqe", 2},
                                                                 {"/sub/link.vqx", 6}}));
  QStringList skipped;
  for (const PatchIndex::Skipped& s : walk.skipped) {
    skipped << s.path.mid(root.size()) + QStringLiteral(": ") + s.reason;
  }
  skipped.sort();
  EXPECT_EQ(skipped, (QStringList{QStringLiteral("/missing.vqx: no such file or folder"),
                                  QStringLiteral("/sub/c.txt: it is not a .vqx, .syx or .vqe file"),
                                  QStringLiteral("/sub/dangling.vqx: a link to a file that does "
                                                 "not exist"),
                                  QStringLiteral("/sub/pipe.vqx: it is not a plain file")}));
}

// ReplaceCacheFile returns an empty message on success and fills the stamp. ReadCacheFile takes
// the bytes only when the file's size lies within the given bounds: here 10 bytes, against a
// minimum of 8 and a maximum of 100.
TEST(PortableWalk, TheCacheFileIsReadOnlyWholeAndAsItWasWritten) {
  test::TempDir dir;
  const QByteArray cache = NameBytes(dir.path(QStringLiteral("index.bin")));
  std::optional<PatchIndex::CacheStamp> written;
  ASSERT_EQ(indexdisk::ReplaceCacheFile(cache, "0123456789", 10, written), QString());
  const indexdisk::CacheImage read = indexdisk::ReadCacheFile(cache, 8, 100);
  ASSERT_TRUE(read.bytes);
  EXPECT_EQ(std::string(read.bytes.get(), read.size), "0123456789");
  EXPECT_EQ(read.stamp, written);
  EXPECT_EQ(indexdisk::StampOfFile(cache), written);
  // Too short or too long for an index: not taken, but seen.
  EXPECT_FALSE(indexdisk::ReadCacheFile(cache, 11, 100).bytes);
  // The 10 bytes exceed a maximum of 9, just as they fall short of a minimum of 11 above, so no
  // bytes come back. The stamp is filled either way.
  EXPECT_FALSE(indexdisk::ReadCacheFile(cache, 1, 9).bytes);
  EXPECT_TRUE(indexdisk::ReadCacheFile(cache, 11, 100).stamp);
}

}  // namespace
}  // namespace vqx
