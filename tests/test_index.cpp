#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/PatchRecord.h"
#include "files/LibraryDiff.h"
#include "files/LibrarySource.h"
#include "files/PatchFolder.h"
#include "files/PatchIndex.h"
#include "files/SameSounds.h"
#include "files/modFileHandling.h"
#include "support/FileName.h"
#include "support/SafeFile.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

TEST(FoldForFind, CaseAndAccentsAndLettersThatFoldToTwo) {
  const std::pair<QString, std::optional<std::string>> cases[] = {
      {QStringLiteral("Crème Brûlée"), "creme brulee"},
      {QStringLiteral("STRASSE"), "strasse"},
      {QStringLiteral("Straße"), "strasse"},
      {QStringLiteral("Æther Œuvre"), "aether oeuvre"},
      {QStringLiteral("ÑANDÚ"), "nandu"},
      // A character whose folded form no name can hold is found as itself.
      {QStringLiteral("µ-Amp ½"), "\xB5-amp \xBD"},
      // No name can hold it, so nothing matches it, not even a "?".
      {QStringLiteral("Струна"), std::nullopt},
      {QString(), ""},
  };
  for (const auto& [text, folded] : cases) {
    EXPECT_EQ(FoldForFind(text), folded) << text.toStdString();
  }
}

using Hits = std::set<std::string>;

// What a search must answer: every file under the folder read afresh.
Hits freshFind(const QString& root, const QString& text) {
  Hits hits;
  const auto query = FoldForFind(text);
  std::function<void(const QString&)> walk = [&](const QString& dir) {
    const auto entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& info : entries) {
      if (info.isDir()) {
        walk(info.filePath());
        continue;
      }
      LoadedLibrary library;
      if (!LoadLibrarySource(info.filePath(), library)) continue;
      for (int p = 0; p < library.patchCount; ++p) {
        const auto name = FoldForFind(FromAnsi(library.patches[p].strName));
        if (query && name && name->find(*query) != std::string::npos) {
          hits.insert(info.filePath().toStdString() + "#" + std::to_string(p));
        }
      }
    }
  };
  walk(root);
  return hits;
}

Hits indexFind(const PatchIndex& index, const QString& text) {
  Hits hits;
  for (const auto& h : index.find(text)) {
    hits.insert(index.files()[h.file].path.toStdString() + "#" + std::to_string(h.index));
  }
  return hits;
}

QByteArray library(const QString& namePrefix) {
  QByteArray text = test::ReadFile(QStringLiteral(VQX_TEST_DATA "/configparser.vqx"));
  return text.replace("Song ", namePrefix.toLatin1());
}

// Each step changes the folder as a user or a backup tool would, and a new run (the index loaded
// from its cache file and refreshed) must answer as a fresh read of every file does.
TEST(PatchIndex, NeverAnswersFromAFileAsItWas) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("libs"));
  QDir().mkpath(root + QStringLiteral("/2019/tour"));
  const QString cache = dir.path(QStringLiteral("cache/index.bin"));
  const QString a = root + QStringLiteral("/a.vqx");
  const QString b = root + QStringLiteral("/2019/tour/b.vqx");
  test::WriteFile(a, library(QStringLiteral("Lead ")));
  test::WriteFile(b, library(QStringLiteral("Clean ")));

  struct Step {
    const char* what;
    std::function<void()> change;
    int read;  // files the refresh must read again
  };
  const Step steps[] = {
      {"a cold index", [] {}, 2},
      {"nothing changed", [] {}, 0},
      {"a name changed, same size, the old time put back",
       [&] {
         struct stat before {};
         ::stat(QFile::encodeName(a).constData(), &before);
         test::WriteFile(a, library(QStringLiteral("Lead ")).replace("Lead 05", "Solo 05"));
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0);
       },
       1},
      {"a file gone", [&] { QFile::remove(b); }, 0},
      {"a file replaced by another of the same name",
       [&] {
         test::WriteFile(root + QStringLiteral("/new.vqx"), library(QStringLiteral("Crème ")));
         QFile::remove(a);
         QFile::rename(root + QStringLiteral("/new.vqx"), a);
       },
       1},
      {"a file that is no library among them",
       [&] {
         test::WriteFile(root + QStringLiteral("/2019/broken.vqx"), "[Patch 0]\r\nName=x\r\n");
       },
       1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    PatchIndex index;
    index.load(cache);
    const PatchIndex::Refresh r = index.refresh({root});
    EXPECT_EQ(r.read, step.read);
    EXPECT_TRUE(index.save(cache).isEmpty());
    for (const QString& text :
         {QStringLiteral("lead 0"), QStringLiteral("SOLO"), QStringLiteral("creme 1"),
          QStringLiteral("clean"), QStringLiteral("e"), QStringLiteral("no such name")}) {
      EXPECT_EQ(indexFind(index, text), freshFind(root, text)) << text.toStdString();
    }
  }
  PatchIndex index;
  index.load(cache);
  index.refresh({root});
  ASSERT_EQ(index.files().size(), 2u);
  EXPECT_TRUE(index.files()[0].problem.contains(QLatin1String("missing or empty")))
      << index.files()[0].problem.toStdString();
}

// A cache file that is cut short, foreign or of another folder set costs a cold index, never a
// wrong answer.
TEST(PatchIndex, ABrokenCacheFileIsStartedAfresh) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("libs"));
  QDir().mkpath(root);
  test::WriteFile(root + QStringLiteral("/a.vqx"), library(QStringLiteral("Lead ")));
  const QString cache = dir.path(QStringLiteral("index.bin"));
  {
    PatchIndex index;
    index.refresh({root});
    ASSERT_TRUE(index.save(cache).isEmpty());
  }
  const QByteArray whole = test::ReadFile(cache);
  // One byte changed anywhere: the index is read where it lies, so nothing in it may be
  // trusted unchecked.
  const auto flipped = [&](qsizetype at) {
    QByteArray bytes = whole;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
  };
  const QByteArray broken[] = {whole.left(whole.size() / 2), whole + "x",
                               QByteArray(64, '\xff'),       whole.left(20),
                               flipped(whole.size() / 2),    flipped(whole.size() - 3)};
  for (const QByteArray& bytes : broken) {
    test::WriteFile(cache, bytes);
    PatchIndex index;
    index.load(cache);
    EXPECT_EQ(index.refresh({root}).read, 1);
    EXPECT_EQ(index.find(QStringLiteral("lead")).size(), 100u);
  }
}

// A name of fifteen "…" folds to forty-five dots: it must be found whole, from the index as
// made and as read back, and no match may run from it into the next name.
TEST(PatchIndex, NamesThatFoldLongAreFoundWholeAndAlone) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("libs"));
  QDir().mkpath(root);
  const QByteArray dots(15, '\x85');
  QByteArray text = library(QStringLiteral("Lead "));
  text.replace("Lead 05 lead", dots).replace("Lead 06 lead", "Zed").replace("Lead 99 lead", dots);
  test::WriteFile(root + QStringLiteral("/a.vqx"), text);
  const QString cache = dir.path(QStringLiteral("index.bin"));
  const QString a = root + QStringLiteral("/a.vqx");
  const Hits both = {a.toStdString() + "#5", a.toStdString() + "#99"};

  PatchIndex made;
  made.refresh({root});
  ASSERT_TRUE(made.save(cache).isEmpty());
  PatchIndex read;
  read.load(cache);
  ASSERT_EQ(read.refresh({root}).read, 0);
  for (const PatchIndex* index : {&made, &read}) {
    EXPECT_EQ(indexFind(*index, QString(45, QLatin1Char('.'))), both);
    EXPECT_EQ(indexFind(*index, QString(15, QChar(0x2026))), both);
    EXPECT_EQ(indexFind(*index, QStringLiteral("...zed")), Hits{});
    EXPECT_EQ(indexFind(*index, QString(46, QLatin1Char('.'))), Hits{});
    for (const QString& q :
         {QStringLiteral("zed"), QStringLiteral("lead 0"), QStringLiteral(".")}) {
      EXPECT_EQ(indexFind(*index, q), freshFind(root, q)) << q.toStdString();
    }
  }
}

// The walk passes over what the readers would not read and follows no link to a folder below
// the folder chosen; a name that is no UTF-8 is kept byte for byte, so that the file can be
// opened again.
TEST(PatchIndex, FindsTheFilesTheReadersRead) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("libs"));
  QDir().mkpath(root + QStringLiteral("/sub/deeper"));
  QDir().mkpath(root + QStringLiteral("/folder.vqx"));
  const QByteArray lib = library(QStringLiteral("Lead "));
  test::WriteFile(root + QStringLiteral("/upper.VQX"), lib);
  test::WriteFile(root + QStringLiteral("/notes.txt"), lib);
  test::WriteFile(root + QStringLiteral("/sub/deeper/x.vqx"), lib);
  test::WriteFile(root + QStringLiteral("/folder.vqx/y.Vqe"),
                  "[Patch]\r\nName=Single\r\nChannel=OD 1\r\nBassShift=off\r\nVolume=1\r\n"
                  "Gain=2\r\nBass=0\r\nMiddle=0\r\nTreble=0\r\nPresence=0\r\nEffect=0\r\n");
  const QByteArray rootBytes = NameBytes(root);
  const QString odd = NameFromBytes(rootBytes + "/\xff\xfe.vqx");
  ASSERT_TRUE(WriteWholeFile(odd, lib).ok());
  ASSERT_EQ(::symlink("upper.VQX", (rootBytes + "/link.vqx").constData()), 0);
  ASSERT_EQ(::symlink("sub", (rootBytes + "/linked.vqx").constData()), 0);
  ASSERT_EQ(::symlink("nowhere.vqx", (rootBytes + "/dangling.vqx").constData()), 0);
  // A pipe would block a read for ever.
  ASSERT_EQ(::mkfifo((rootBytes + "/pipe.vqx").constData(), 0600), 0);

  PatchIndex index;
  const PatchIndex::Refresh r = index.refresh({root});
  std::set<QByteArray> listed;
  for (const PatchIndex::File& f : index.files()) {
    EXPECT_TRUE(f.problem.isEmpty()) << f.path.toStdString() << ": " << f.problem.toStdString();
    listed.insert(NameBytes(f.path).mid(rootBytes.size()));
  }
  EXPECT_EQ(listed, (std::set<QByteArray>{"/upper.VQX", "/sub/deeper/x.vqx", "/folder.vqx/y.Vqe",
                                          "/\xff\xfe.vqx", "/link.vqx"}));
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(indexFind(index, QStringLiteral("single")).size(), 1u);

  PatchIndex single;
  EXPECT_EQ(single.refresh({odd}).files, 1);
  EXPECT_EQ(single.find(QStringLiteral("lead 42")).size(), 1u);
  // A folder chosen by a link to it is walked all the same.
  ASSERT_EQ(::symlink("libs/sub", NameBytes(dir.path(QStringLiteral("shelf"))).constData()), 0);
  PatchIndex linked;
  EXPECT_EQ(linked.refresh({dir.path(QStringLiteral("shelf"))}).files, 1);
}

// A search window keeps its index while another run brings the same cache file up to date:
// the file is replaced, never written over, so the index read from it stays whole.
TEST(PatchIndex, AnIndexReadFromItsCacheOutlivesTheFilesReplacement) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("libs"));
  QDir().mkpath(root);
  test::WriteFile(root + QStringLiteral("/a.vqx"), library(QStringLiteral("Lead ")));
  const QString cache = dir.path(QStringLiteral("index.bin"));
  {
    PatchIndex index;
    index.refresh({root});
    ASSERT_TRUE(index.save(cache).isEmpty());
  }
  PatchIndex reader;
  reader.load(cache);
  ASSERT_EQ(reader.refresh({root}).read, 0);

  test::WriteFile(root + QStringLiteral("/b.vqx"), library(QStringLiteral("Clean ")));
  PatchIndex writer;
  writer.load(cache);
  EXPECT_EQ(writer.refresh({root}).read, 1);
  ASSERT_TRUE(writer.save(cache).isEmpty());
  QFile::remove(cache);

  const auto hits = reader.find(QStringLiteral("lead 4"));
  ASSERT_EQ(hits.size(), 10u);
  EXPECT_EQ(reader.name(hits.front()), "Lead 40 lead");
  EXPECT_EQ(reader.files()[hits.front().file].path, root + QStringLiteral("/a.vqx"));
}

// Another run, a second editor or the user may cut the cache file short, add to it or write
// over it while an index read from it is in use: the index answers from what it read, whole,
// and the next read takes the file as it is then.
TEST(PatchIndex, AnIndexReadFromItsCacheIsNotTouchedByWhatTheFileBecomes) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("libs"));
  QDir().mkpath(root);
  const QString a = root + QStringLiteral("/a.vqx");
  const QString cache = dir.path(QStringLiteral("index.bin"));
  // The same library under other names, its cache file as long to the byte: written over the
  // first, it passes every check of a read.
  test::WriteFile(a, library(QStringLiteral("Solo ")));
  {
    PatchIndex index;
    index.refresh({root});
    ASSERT_TRUE(index.save(cache).isEmpty());
  }
  const QByteArray other = test::ReadFile(cache);
  test::WriteFile(a, library(QStringLiteral("Lead ")));
  PatchIndex made;
  made.refresh({root});
  ASSERT_TRUE(made.save(cache).isEmpty());
  const QByteArray whole = test::ReadFile(cache);
  ASSERT_EQ(other.size(), whole.size());
  ASSERT_NE(other, whole);
  LoadedLibrary source;
  ASSERT_TRUE(LoadLibrarySource(a, source));

  const auto groupsOf = [](const PatchIndex& index) {
    std::vector<std::vector<uint32_t>> groups;
    for (const auto& group : index.duplicates()) {
      groups.emplace_back();
      for (const auto& h : group) groups.back().push_back(h.patch);
    }
    return groups;
  };
  const QByteArray name = NameBytes(cache);
  const auto writeOver = [&](const QByteArray& bytes) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0),
              bytes.size());
    ::close(fd);
  };
  struct Change {
    const char* what;
    std::function<void()> change;
    bool anIndex;  // whether a new read takes the file as an index
  };
  const Change changes[] = {
      {"written over in place with another index", [&] { writeOver(other); }, true},
      {"emptied and written again with another index", [&] { test::WriteFile(cache, other); },
       true},
      {"cut to half", [&] { ASSERT_EQ(::truncate(name.constData(), whole.size() / 2), 0); }, false},
      {"cut to nothing", [&] { ASSERT_EQ(::truncate(name.constData(), 0), 0); }, false},
      {"grown", [&] { ASSERT_EQ(::truncate(name.constData(), whole.size() + 65536), 0); }, false},
      {"cut to nothing and grown back with zeros",
       [&] {
         ASSERT_EQ(::truncate(name.constData(), 0), 0);
         ASSERT_EQ(::truncate(name.constData(), whole.size()), 0);
       },
       false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    test::WriteFile(cache, whole);
    PatchIndex reader;
    reader.load(cache);
    ASSERT_EQ(reader.files().size(), 1u);
    // A copy shares what the first read, as the find window's worker and the window do.
    const PatchIndex copy = reader;
    EXPECT_FALSE(reader.cacheChanged(cache));
    c.change();
    EXPECT_TRUE(reader.cacheChanged(cache));
    EXPECT_TRUE(copy.cacheChanged(cache));
    for (const PatchIndex* index : {static_cast<const PatchIndex*>(&reader), &copy}) {
      const auto hits = index->find(QStringLiteral("lead 4"));
      EXPECT_EQ(hits.size(), 10u);
      if (!hits.empty()) {
        EXPECT_EQ(index->name(hits.front()), "Lead 40 lead");
        EXPECT_EQ(index->patch(hits.front()), source.patches[40]);
      }
      EXPECT_TRUE(index->find(QStringLiteral("solo")).empty());
      const auto all = index->find(QString());
      EXPECT_EQ(all.size(), 100u);
      for (const auto& h : all) EXPECT_EQ(index->name(h), made.name(h)) << h.patch;
      EXPECT_EQ(groupsOf(*index), groupsOf(made));
      EXPECT_EQ(index->files()[0].path, a);
    }
    PatchIndex again;
    again.load(cache);
    EXPECT_EQ(again.files().size(), c.anIndex ? 1u : 0u);
    EXPECT_EQ(again.find(QStringLiteral("solo")).size(), c.anIndex ? 100u : 0u);
  }
}

// The find window asks before each search whether the cache file is still the one its index
// read or wrote; its own writing is no change, another run's is.
TEST(PatchIndex, KnowsWhetherItsCacheFileIsTheOneItReadOrWrote) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("libs"));
  QDir().mkpath(root);
  test::WriteFile(root + QStringLiteral("/a.vqx"), library(QStringLiteral("Lead ")));
  const QString cache = dir.path(QStringLiteral("cache/index.bin"));
  const QByteArray name = NameBytes(cache);

  PatchIndex never;
  EXPECT_TRUE(never.cacheChanged(cache));
  PatchIndex window;
  window.load(cache);
  EXPECT_FALSE(window.cacheChanged(cache)) << "none then, none now";
  EXPECT_TRUE(window.cacheChanged(cache + QStringLiteral(".other")));
  window.refresh({root});
  ASSERT_TRUE(window.save(cache).isEmpty());
  EXPECT_FALSE(window.cacheChanged(cache)) << "its own writing";
  EXPECT_TRUE(window.save(cache).isEmpty());
  EXPECT_FALSE(window.cacheChanged(cache)) << "nothing to write";

  // The checksum the tests and the fuzz target put in is the one a save puts in.
  const QByteArray whole = test::ReadFile(cache);
  QByteArray sealed = whole;
  sealed.replace(32, 8, QByteArray(8, '\0'));
  PatchIndex::SealCacheBytes(sealed.data(), static_cast<std::size_t>(sealed.size()));
  EXPECT_EQ(sealed, whole);

  test::WriteFile(root + QStringLiteral("/b.vqx"), library(QStringLiteral("Clean ")));
  PatchIndex other;
  other.load(cache);
  EXPECT_FALSE(other.cacheChanged(cache));
  other.refresh({root});
  ASSERT_TRUE(other.save(cache).isEmpty());
  EXPECT_TRUE(window.cacheChanged(cache)) << "replaced by another run";
  window.load(cache);
  EXPECT_FALSE(window.cacheChanged(cache));
  EXPECT_EQ(window.files().size(), 2u);

  // Only its times touched.
  const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
  EXPECT_TRUE(window.cacheChanged(cache));
  window.load(cache);
  EXPECT_FALSE(window.cacheChanged(cache));
  ASSERT_TRUE(QFile::remove(cache));
  EXPECT_TRUE(window.cacheChanged(cache)) << "gone";

  // Bytes taken without a file belong to no cache file.
  PatchIndex bytes;
  std::shared_ptr<char[]> copy(new char[static_cast<std::size_t>(whole.size())]);
  std::memcpy(copy.get(), whole.constData(), static_cast<std::size_t>(whole.size()));
  EXPECT_TRUE(bytes.loadBytes(copy, static_cast<std::size_t>(whole.size())));
  EXPECT_EQ(bytes.files().size(), 1u);
  EXPECT_TRUE(bytes.cacheChanged(cache));
  EXPECT_FALSE(bytes.loadBytes(copy, static_cast<std::size_t>(whole.size()) - 1));
  EXPECT_TRUE(bytes.files().empty());
  EXPECT_FALSE(bytes.loadBytes(nullptr, 64));
}

TEST(PatchIndex, DuplicatesAreTheSameSoundWhateverTheName) {
  test::TempDir dir;
  const QString root = dir.path();
  // The same library twice under other names, and a single patch that copies patch 7.
  test::WriteFile(root + QStringLiteral("/a.vqx"), library(QStringLiteral("Lead ")));
  test::WriteFile(root + QStringLiteral("/b.vqx"), library(QStringLiteral("Copy ")));
  LoadedLibrary source;
  ASSERT_TRUE(LoadLibrarySource(root + QStringLiteral("/a.vqx"), source));
  PatchIndex index;
  index.refresh({root});
  const auto groups = index.duplicates();
  // Every patch of a has its twin in b; equal sounds inside one file group together too.
  std::size_t members = 0;
  for (const auto& group : groups) {
    ASSERT_GE(group.size(), 2u);
    const PatchRecord first = index.patch(group.front());
    for (const auto& h : group) {
      PatchRecord p = index.patch(h);
      p.strName = first.strName;
      EXPECT_EQ(p, first);
    }
    members += group.size();
  }
  EXPECT_EQ(members, 200u);
  // Patch 0 of both files and nothing else sounds like patch 0 of a, as the file holds it.
  for (const auto& group : groups) {
    if (index.name(group.front()) != "Lead 00 lead") continue;
    PatchRecord p = index.patch(group.front());
    EXPECT_EQ(p, source.patches[0]);
  }
}

}  // namespace

// What the walk cannot look at is kept with the reason, for the search to say: a folder that
// cannot be read or entered, a link that leads round in a loop or nowhere, what is no plain
// file, a folder too deep. The files it could look at are indexed all the same.
// Every list of equal sounds, the library's and the index's, against the obvious grouping that
// compares every pair.
TEST(SameSounds, GroupAsComparingEveryPairDoes) {
  PatchLibraryTable patches;
  for (int n = 0; n < kPatchCount; ++n) {
    PatchRecord& p = patches[n];
    p.setName("Patch " + std::to_string(n));
    p.bytChannel = static_cast<uint8_t>(n % 4);
    // Below 40, seven sounds come round again; from 40 on, each patch sounds its own.
    p.bytVolume = static_cast<uint8_t>(n < 40 ? n % 7 : n % 21);
    p.bytGain = static_cast<uint8_t>(n < 40 ? 20 : n / 21);
    if (n < 40) p.bytChannel = 1;
  }
  // Twins but for one value: Bass Shift, or the effect.
  patches[61] = patches[60];
  patches[61].bolBassShift = kOn;
  patches[71] = patches[70];
  patches[71].bytEffect = 5;
  // A twin of a patch far from it, under another name.
  patches[95] = patches[50];
  patches[95].setName("Far copy");

  std::vector<std::vector<int>> expected;
  std::array<bool, kPatchCount> placed{};
  for (int n = 0; n < kPatchCount; ++n) {
    if (placed[static_cast<std::size_t>(n)]) continue;
    std::vector<int> same{n};
    for (int m = n + 1; m < kPatchCount; ++m) {
      if (SameSound(patches[n], patches[m])) same.push_back(m);
    }
    for (int m : same) placed[static_cast<std::size_t>(m)] = true;
    if (same.size() >= 2) expected.push_back(same);
  }
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_EQ(LibraryDuplicates(patches), expected);

  test::TempDir dir;
  MappingTableTable mapping;
  ASSERT_TRUE(WriteLibraryFile(dir.path(QStringLiteral("songs.vqx")), patches, mapping));
  PatchIndex index;
  index.refresh({dir.path()});
  std::vector<std::vector<int>> indexed;
  for (const auto& group : index.duplicates()) {
    std::vector<int>& numbers = indexed.emplace_back();
    for (const PatchIndex::Hit& h : group) numbers.push_back(h.index);
  }
  EXPECT_EQ(indexed, expected);
}

// A folder of single patches: the files past the last number and those that cannot be read are
// told, each in its own paragraph.
TEST(PatchFolder, TellsTheFilesItCouldNotShow) {
  test::TempDir dir;
  const QByteArray patch =
      "[Patch]\r\nName=One\r\nChannel=OD 2\r\nBassShift=on\r\nVolume=3\r\nGain=4\r\nBass=0\r\n"
      "Middle=0\r\nTreble=0\r\nPresence=0\r\nEffect=1\r\n";
  for (int i = 0; i < kPatchCount + 2; ++i) {
    test::WriteFile(dir.path(QStringLiteral("p%1.vqe").arg(i, 3, 10, QLatin1Char('0'))), patch);
  }
  test::WriteFile(dir.path(QStringLiteral("p005.vqe")), "[Patch]\r\nVolume=lots\r\n");
  test::WriteFile(dir.path(QStringLiteral("notes.txt")), "not a patch");

  const PatchFolder read = ReadPatchFolder(dir.path());
  EXPECT_EQ(read.files, kPatchCount + 2);
  EXPECT_FALSE(read.present[5]);
  EXPECT_TRUE(read.present[6]);
  EXPECT_EQ(read.patches[6].bytVolume, 3);
  const QString notes = read.notes();
  EXPECT_TRUE(notes.startsWith(QStringLiteral("These files could not be read:\np005.vqe: ")))
      << notes.toStdString();
  EXPECT_TRUE(
      notes.endsWith(QStringLiteral("\n\nOnly the first 100 files fit; 2 more were left out.")))
      << notes.toStdString();

  test::WriteFile(dir.path(QStringLiteral("p005.vqe")), patch);
  QFile::remove(dir.path(QStringLiteral("p100.vqe")));
  QFile::remove(dir.path(QStringLiteral("p101.vqe")));
  EXPECT_EQ(ReadPatchFolder(dir.path()).notes(), QString()) << "every file shown";
}

TEST(PatchIndex, TheWalkNamesWhatItCouldNotLookAt) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("libs"));
  const QByteArray rootBytes = NameBytes(root);
  const QByteArray lib = library(QStringLiteral("Lead "));
  test::WriteFile(root + QStringLiteral("/ok.vqx"), lib);
  ASSERT_EQ(::symlink("loop.vqx", (rootBytes + "/loop.vqx").constData()), 0);
  ASSERT_EQ(::symlink("nowhere.vqx", (rootBytes + "/dangling.vqx").constData()), 0);
  ASSERT_EQ(::mkfifo((rootBytes + "/pipe.vqx").constData(), 0600), 0);
  // Folders 64 deep are walked, the 65th is not.
  QByteArray deep = "/deep";
  for (int level = 2; level <= 64; ++level) deep += "/d";
  test::WriteFile(NameFromBytes(rootBytes + deep + "/deepest.vqx"), lib);
  QDir().mkpath(NameFromBytes(rootBytes + deep + "/d"));
  test::WriteFile(NameFromBytes(rootBytes + deep + "/d/lost.vqx"), lib);

  using Entry = std::tuple<QByteArray, bool, int, QString>;  // below the root
  std::set<Entry> expected = {
      {"/loop.vqx", false, ELOOP, QStringLiteral("too many levels of symbolic links")},
      {"/dangling.vqx", false, ENOENT, QStringLiteral("a link to a file that does not exist")},
      {"/pipe.vqx", false, 0, QStringLiteral("it is not a plain file")},
      {deep + "/d", true, 0, QStringLiteral("it lies more than 64 folders deep")},
  };
  // Permissions hold for everyone but root.
  const bool asRoot = ::geteuid() == 0;
  if (!asRoot) {
    test::WriteFile(root + QStringLiteral("/locked/in.vqx"), lib);
    test::WriteFile(root + QStringLiteral("/listonly/in.vqx"), lib);
    ASSERT_EQ(::chmod((rootBytes + "/locked").constData(), 0), 0);
    ASSERT_EQ(::chmod((rootBytes + "/listonly").constData(), 0444), 0);
    expected.insert({"/locked", true, EACCES, QStringLiteral("permission denied")});
    expected.insert({"/listonly", true, EACCES, QStringLiteral("permission denied")});
  }

  PatchIndex index;
  const PatchIndex::Refresh r = index.refresh({root});
  std::set<Entry> skipped;
  for (const PatchIndex::Skipped& s : r.skipped) {
    skipped.insert({NameBytes(s.path).mid(rootBytes.size()), s.folder, s.error, s.reason});
  }
  EXPECT_EQ(skipped, expected);
  std::set<QByteArray> listed;
  for (const PatchIndex::File& f : index.files())
    listed.insert(NameBytes(f.path).mid(rootBytes.size()));
  EXPECT_EQ(listed, (std::set<QByteArray>{"/ok.vqx", deep + "/deepest.vqx"}));
  if (!asRoot) {
    ::chmod((rootBytes + "/locked").constData(), 0700);
    ::chmod((rootBytes + "/listonly").constData(), 0700);
  }

  // Roots too: one that is missing, one that leads round in a loop, one of another kind.
  const struct {
    QByteArray root;
    int error;
    QString reason;
  } roots[] = {
      {"/missing", ENOENT, QStringLiteral("no such file or folder")},
      {"/loop.vqx", ELOOP, QStringLiteral("too many levels of symbolic links")},
      {"/notes.txt", 0, QStringLiteral("it is not a .vqx, .syx or .vqe file")},
  };
  test::WriteFile(root + QStringLiteral("/notes.txt"), "a note");
  for (const auto& c : roots) {
    SCOPED_TRACE(c.root.toStdString());
    PatchIndex alone;
    const PatchIndex::Refresh got = alone.refresh({NameFromBytes(rootBytes + c.root)});
    ASSERT_EQ(got.skipped.size(), 1u);
    EXPECT_EQ(NameBytes(got.skipped[0].path), rootBytes + c.root);
    EXPECT_EQ(got.skipped[0].error, c.error);
    EXPECT_EQ(got.skipped[0].reason, c.reason);
    EXPECT_EQ(got.files, 0);
  }
}
