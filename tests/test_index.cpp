#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <set>

#include "core/PatchRecord.h"
#include "files/LibrarySource.h"
#include "files/PatchIndex.h"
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
  const QByteArray broken[] = {whole.left(whole.size() / 2), whole + "x", QByteArray(64, '\xff'),
                               whole.left(20)};
  for (const QByteArray& bytes : broken) {
    test::WriteFile(cache, bytes);
    PatchIndex index;
    index.load(cache);
    EXPECT_EQ(index.refresh({root}).read, 1);
    EXPECT_EQ(index.find(QStringLiteral("lead")).size(), 100u);
  }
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
