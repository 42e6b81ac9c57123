// What a save does to the file it writes over, through each of the four writers (library,
// single patch, SysEx, spreadsheet): a pipe or a device is refused, never replaced; the file keeps
// its owner, group, permission bits, attributes and other names; a file the reader would refuse
// is never written; and a name that is no UTF-8 is a file of its own, read and written as it is.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#ifdef __linux__
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "core/LibraryDocument.h"
#include "files/modFileHandling.h"
#include "support/FileName.h"
#include "support/SafeFile.h"
#include "support/clsIniFile.h"
#include "tests/ProcessLimits.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// ---- Names ------------------------------------------------------------------------------------

TEST(FileNames, EveryByteNameComesBackAsItWasAndNoTwoBecomeOne) {
  const std::vector<QByteArray> names = {
      "songs.vqx",
      "caf\xC3\xA9.syx",            // valid UTF-8
      "\xF0\x9F\x8E\xB8 lead.vqx",  // beyond the 16-bit range
      "caf\xE9.syx",                // Latin-1
      "caf\xE8.syx",                // another Latin-1 letter
      "caf\xEF\xBF\xBD.syx",        // what Qt makes of both
      "\xC0\xAF.vqx",               // overlong '/'
      "\xED\xB3\xA9.vqx",           // a surrogate written out as UTF-8
      "\xF4\x90\x80\x80.vqx",       // beyond U+10FFFF
      "cut\xE2\x82",                // a sequence cut short at the end
      "\xE2\x82!abc",               // a sequence cut short by ASCII
      "\x80\xBF\xFE\xFF",           // bytes that start nothing
      "tab\there",
  };
  std::vector<QString> decoded;
  for (const QByteArray& bytes : names) {
    const QString name = NameFromBytes(bytes);
    EXPECT_EQ(NameBytes(name), bytes) << bytes.toHex().toStdString();
    const QString qt = QString::fromUtf8(bytes);
    // Names Qt decodes faithfully decode the same, so the dialogs' names still find the files.
    if (qt.toUtf8() == bytes) {
      EXPECT_EQ(name, qt) << bytes.toHex().toStdString();
    }
    for (const QString& other : decoded) EXPECT_NE(name, other) << bytes.toHex().toStdString();
    decoded.push_back(name);
  }
}

TEST(FileNames, AreShownReadably) {
  EXPECT_EQ(DisplayName(NameFromBytes("/songs/caf\xE9 \xC3\xA9.syx")),
            QString::fromUtf8("/songs/caf\\xE9 \xC3\xA9.syx"));
  EXPECT_EQ(DisplayName(NameFromBytes("two\nlines\x7F")), QStringLiteral("two\\x0Alines\\x7F"));
  EXPECT_EQ(DisplayName(QString::fromUtf8("\xF0\x9F\x8E\xB8")),
            QString::fromUtf8("\xF0\x9F\x8E\xB8"));
  // Every character a reader may take for the end of a line: the C0 ones, U+0085 (NEL), and the
  // line and paragraph separators.
  const std::pair<const char*, const char*> ends[] = {
      {"a\nb", "a\\x0Ab"},
      {"a\rb", "a\\x0Db"},
      {"a\vb", "a\\x0Bb"},
      {"a\fb", "a\\x0Cb"},
      {"a\xC2\x85"
       "b",
       "a\\x85b"},
      {"a\xE2\x80\xA8"
       "b",
       "a\\u2028b"},
      {"a\xE2\x80\xA9"
       "b",
       "a\\u2029b"},
  };
  for (const auto& [name, shown] : ends) {
    EXPECT_EQ(DisplayName(NameFromBytes(name)), QString::fromLatin1(shown)) << shown;
  }
}

TEST(FileNames, AFailedSaveNamesTheFileReadablyInTheLog) {
  test::ClearLog();
  test::TempDir dir;
  LibraryDocument library;
  const QString file = NameFromBytes(NameBytes(dir.path()) + "/caf\xE9/x.syx");
  const Outcome saved = WriteSYX(library, file, 0);
  EXPECT_EQ(saved.number, 76);
  EXPECT_TRUE(test::LogText().contains(QStringLiteral("caf\\xE9/x.syx")))
      << test::LogText().toStdString();
}

// ---- Saves on Qt's classes alone -------------------------------------------------------------

// Windows saves and reads through QtFileReplacement and ReadWholeFileWithQt. Where the outcome
// does not depend on owners, modes or links, they must do what the system's own calls do: each
// case runs through both, and both must leave the same files and say the same.
enum class Place { New, Existing, Folder, NoFolder, Pipe, Cancelled };

struct SaveSeen {
  FileStatus status;
  QByteArray content;   // of the target after the save, when it is a file
  QStringList entries;  // of the folder, so that no temporary stays
  bool operator==(const SaveSeen& o) const {
    return status.number == o.status.number && status.reason == o.status.reason &&
           content == o.content && entries == o.entries;
  }
};

template <typename Replacement>
SaveSeen saveAt(Place place) {
  test::TempDir dir;
  QString target = dir.path(QStringLiteral("song.vqx"));
  switch (place) {
    case Place::New:
      break;
    case Place::Existing:
    case Place::Cancelled:
      test::WriteFile(target, "older");
      break;
    case Place::Folder:
      QDir().mkdir(target);
      break;
    case Place::NoFolder:
      target = dir.path(QStringLiteral("gone/song.vqx"));
      break;
    case Place::Pipe:
#ifdef __linux__
      mkfifo(NameBytes(target).constData(), 0600);
#endif
      break;
  }
  Replacement file;
  SaveSeen seen;
  seen.status = file.open(target);
  if (seen.status.ok()) seen.status = file.write("newer", 5);
  if (seen.status.ok()) {
    if (place == Place::Cancelled) {
      file.cancel();
    } else {
      seen.status = file.commit();
    }
  }
  if (QFileInfo(target).isFile()) seen.content = test::ReadFile(target);
  seen.entries =
      QDir(dir.path())
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return seen;
}

TEST(QtSaves, DoWhatTheSystemsOwnSavesDo) {
  const struct {
    Place place;
    int number;
    const char* content;
  } cases[] = {
      {Place::New, 0, "newer"}, {Place::Existing, 0, "newer"}, {Place::Cancelled, 0, "older"},
      {Place::Folder, 75, ""},  {Place::NoFolder, 76, ""},
#ifdef __linux__
      {Place::Pipe, 75, ""},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.place));
    const SaveSeen qt = saveAt<QtFileReplacement>(c.place);
    EXPECT_EQ(qt.status.number, c.number) << qt.status.reason.toStdString();
    EXPECT_EQ(qt.content, QByteArray(c.content));
    EXPECT_TRUE(qt == saveAt<FileReplacement>(c.place))
        << qt.status.reason.toStdString() << " / " << qt.entries.join(u' ').toStdString();
  }
}

TEST(QtSaves, ReadWhatTheSystemsOwnReadsRead) {
  test::TempDir dir;
  test::WriteFile(dir.path(QStringLiteral("small.vqx")), "12345");
  test::WriteFile(dir.path(QStringLiteral("large.vqx")), QByteArray(6, 'x'));
  QDir().mkdir(dir.path(QStringLiteral("folder.vqx")));
  const struct {
    const char* name;
    int number;
  } cases[] = {
      {"small.vqx", 0}, {"large.vqx", kFileTooLarge}, {"folder.vqx", 75}, {"none.vqx", 53}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.path(QString::fromLatin1(c.name));
    QByteArray byQt = "stale";
    QByteArray bySystem;
    const FileStatus qt = ReadWholeFileWithQt(path, 5, byQt);
    const FileStatus system = ReadWholeFile(path, 5, bySystem);
    EXPECT_EQ(qt.number, c.number);
    EXPECT_EQ(qt.number, system.number);
    EXPECT_EQ(qt.reason, system.reason);
    EXPECT_EQ(byQt, bySystem);
  }
}

// The cases below make pipes, devices, owners and attributes the way Linux does.
#ifdef __linux__

// ---- Saves ------------------------------------------------------------------------------------

enum class Writer { Library, Patch, SysEx, Sheet };

const char* extensionOf(Writer w) {
  switch (w) {
    case Writer::Library:
      return "vqx";
    case Writer::Patch:
      return "vqe";
    case Writer::SysEx:
      return "syx";
    case Writer::Sheet:
      return "xls";
  }
  return "";
}

const char* nameOf(Writer w) {
  switch (w) {
    case Writer::Library:
      return "Library";
    case Writer::Patch:
      return "Patch";
    case Writer::SysEx:
      return "SysEx";
    case Writer::Sheet:
      return "Sheet";
  }
  return "";
}

// What the target is before the save.
enum class Target {
  PipeBehindALink,      // a link to a named pipe
  Pipe,                 // the pipe itself
  DeviceBehindALink,    // a link to a character device (a null device of the test's own)
  LinkToAFile,          // a link to an ordinary file
  ReadOnlyButWritable,  // mode 0444, saved by a process that may write any file
  ReadOnly,             // mode 0444, saved by a process that may not
  SetUserId,            // mode 04755
  SetGroupId,           // mode 02750
  HardLink,             // a second name for the file
  HardLinkOnAFullDisk,  // the same, on a disk too full for the new content
  OtherOwner,           // another user's file
  OtherOwnerNoChown,    // the same, saved by a process that may not give files away
  SetGroupIdLost,       // another group's setgid file, saved by a process that may not keep it
  Attribute,            // an extended attribute
  NearlyTooLarge,       // foreign entries that leave no room below the reader's limit
  NamesNotUtf8,         // no file yet; two names that Qt decodes to the same text
};

const char* nameOf(Target t) {
  switch (t) {
    case Target::PipeBehindALink:
      return "PipeBehindALink";
    case Target::Pipe:
      return "Pipe";
    case Target::DeviceBehindALink:
      return "DeviceBehindALink";
    case Target::LinkToAFile:
      return "LinkToAFile";
    case Target::ReadOnlyButWritable:
      return "ReadOnlyButWritable";
    case Target::ReadOnly:
      return "ReadOnly";
    case Target::SetUserId:
      return "SetUserId";
    case Target::SetGroupId:
      return "SetGroupId";
    case Target::HardLink:
      return "HardLink";
    case Target::HardLinkOnAFullDisk:
      return "HardLinkOnAFullDisk";
    case Target::OtherOwner:
      return "OtherOwner";
    case Target::OtherOwnerNoChown:
      return "OtherOwnerNoChown";
    case Target::SetGroupIdLost:
      return "SetGroupIdLost";
    case Target::Attribute:
      return "Attribute";
    case Target::NearlyTooLarge:
      return "NearlyTooLarge";
    case Target::NamesNotUtf8:
      return "NamesNotUtf8";
  }
  return "";
}

struct SaveCase {
  Writer writer;
  Target target;
};
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << nameOf(c.writer) << " over " << nameOf(c.target);
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Files by their byte names, never through Qt's decoding.
QByteArray readBytes(const QByteArray& path) {
  QByteArray out;
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return out;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fd);
  return out;
}

bool writeBytes(const QByteArray& path, const QByteArray& bytes) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
  return ::close(fd) == 0 && ok;
}

struct stat statOf(const QByteArray& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.constData(), &st), 0) << path.toStdString();
  return st;
}

std::vector<QByteArray> entriesOf(const QByteArray& folder) {
  std::vector<QByteArray> names;
  if (DIR* d = opendir(folder.constData())) {
    while (const dirent* e = readdir(d)) {
      const QByteArray name(e->d_name);
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Two states of the library: the one in the older file and the one being saved now.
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

Outcome save(Writer w, const LibraryDocument& library, const QString& file) {
  switch (w) {
    case Writer::Library:
      return WriteLibraryFile(file, library.PatchLibrary(), library.MappingTable());
    case Writer::Patch: {
      PatchStripValues strip;
      strip.name = library.patch(0).strName;
      strip.gain = library.patch(7).bytGain;
      strip.effect = library.patch(99).bytEffect;
      return WriteVQE(file, strip);
    }
    case Writer::SysEx:
      return WriteSYX(library, file, 0);
    case Writer::Sheet:
      return WriteXLS(library, file);
  }
  return Outcome::Refused({});
}

// Reads a file back where the format has a reader, and says whether it holds `library`.
bool readsAs(Writer w, const QString& file, const LibraryDocument& library) {
  switch (w) {
    case Writer::Library: {
      PatchLibraryTable patches;
      MappingTableTable mapping;
      return ReadLibraryFile(file, patches, mapping) && patches == library.PatchLibrary() &&
             mapping == library.MappingTable();
    }
    case Writer::Patch: {
      PatchRecord patch;
      return ReadPatchFile(file, patch) && patch.strName == library.patch(0).strName &&
             patch.bytGain == library.patch(7).bytGain;
    }
    case Writer::SysEx: {
      LibraryDocument read;
      return ReadSYX(read, file) && read.MappingTable() == library.MappingTable() &&
             read.patch(7).bytGain == library.patch(7).bytGain;
    }
    case Writer::Sheet:
      return true;
  }
  return false;
}

class Saves : public ::testing::TestWithParam<SaveCase> {
 protected:
  void SetUp() override { test::ClearLog(); }

  QByteArray path(const QByteArray& name) const { return NameBytes(dir.path()) + '/' + name; }
  QString named(const QByteArray& name) const { return NameFromBytes(path(name)); }
  // The bytes the writer makes of `state` in a folder of their own.
  QByteArray fresh(Writer w, void (*state)(LibraryDocument&)) {
    LibraryDocument library;
    state(library);
    const QString file = reference.path(
        QStringLiteral("ref%1.%2").arg(++m_refs).arg(QString::fromLatin1(extensionOf(w))));
    EXPECT_TRUE(save(w, library, file));
    return readBytes(NameBytes(file));
  }

  test::TempDir dir;
  test::TempDir reference;
  LibraryDocument older;
  LibraryDocument newer;

 private:
  int m_refs = 0;
};

TEST_P(Saves, KeepWhatTheFileIsOrRefuse) {
  const SaveCase c = GetParam();
  const bool root = geteuid() == 0;
  yesterday(older);
  today(newer);
  const QByteArray ext = extensionOf(c.writer);
  const QByteArray target = path("old." + ext);
  const QByteArray previous = fresh(c.writer, yesterday);
  const QByteArray expected = fresh(c.writer, today);

  // An ordinary file holding the older state, the target of most cases.
  const auto olderFile = [&](const QByteArray& at) { ASSERT_TRUE(writeBytes(at, previous)); };
  const auto refusedAsNoPlainFile = [&](const Outcome& saved) {
    EXPECT_FALSE(saved.ok) << "written over what is no file";
    EXPECT_EQ(saved.number, 75);
    EXPECT_EQ(saved.message, QStringLiteral("It is not a plain file"));
  };
  // The new content in place under the old name, with the file's bits, owner and group as given.
  const auto savedKeeping = [&](const Outcome& saved, mode_t mode, uid_t uid, gid_t gid) {
    ASSERT_TRUE(saved) << saved.message.toStdString();
    EXPECT_EQ(readBytes(target), expected);
    const struct stat st = statOf(target);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(entriesOf(path("")), (std::vector<QByteArray>{"old." + ext}))
        << "a temporary was left";
  };

  switch (c.target) {
    case Target::PipeBehindALink:
    case Target::Pipe:
    case Target::DeviceBehindALink: {
      const QByteArray node = path("node");
      if (c.target == Target::DeviceBehindALink) {
        if (!root || ::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
          GTEST_SKIP() << "no device node can be made here";
        }
      } else {
        ASSERT_EQ(::mkfifo(node.constData(), 0666), 0);
      }
      const QByteArray name = c.target == Target::Pipe ? node : target;
      if (c.target != Target::Pipe) {
        ASSERT_EQ(::symlink("node", target.constData()), 0);
      }
      refusedAsNoPlainFile(save(c.writer, newer, NameFromBytes(name)));
      const struct stat st = statOf(node);
      EXPECT_TRUE(c.target == Target::DeviceBehindALink ? S_ISCHR(st.st_mode)
                                                        : S_ISFIFO(st.st_mode))
          << "replaced by a plain file";
      EXPECT_EQ(entriesOf(path("")).size(), c.target == Target::Pipe ? 1u : 2u);
      break;
    }
    case Target::LinkToAFile: {
      olderFile(path("real." + ext));
      ASSERT_EQ(::symlink(("real." + ext).constData(), target.constData()), 0);
      const Outcome saved = save(c.writer, newer, named("old." + ext));
      ASSERT_TRUE(saved) << saved.message.toStdString();
      EXPECT_TRUE(S_ISLNK(statOf(target).st_mode)) << "the link was replaced";
      EXPECT_EQ(readBytes(path("real." + ext)), expected);
      break;
    }
    case Target::ReadOnlyButWritable:
    case Target::SetUserId:
    case Target::SetGroupId:
    case Target::Attribute: {
      if (c.target == Target::ReadOnlyButWritable && !root) {
        GTEST_SKIP() << "only the superuser may write a read-only file";
      }
      olderFile(target);
      const mode_t mode = c.target == Target::SetUserId    ? 04755
                          : c.target == Target::SetGroupId ? 02750
                                                           : 0444;
      if (c.target == Target::Attribute) {
        if (::setxattr(target.constData(), "user.origin", "kept", 4, 0) != 0) {
          GTEST_SKIP() << "this file system keeps no attributes of users";
        }
      }
      ASSERT_EQ(::chmod(target.constData(), c.target == Target::Attribute ? 0640 : mode), 0);
      savedKeeping(save(c.writer, newer, named("old." + ext)),
                   c.target == Target::Attribute ? 0640 : mode, getuid(), getgid());
      if (c.target == Target::Attribute) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(target.constData(), "user.origin", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
      }
      break;
    }
    case Target::ReadOnly: {
      olderFile(target);
      ASSERT_EQ(::chmod(target.constData(), 0444), 0);
      Outcome saved;
      {
        test::PermissionBitsCount asAnyUser;
        ASSERT_TRUE(asAnyUser.inForce());
        saved = save(c.writer, newer, named("old." + ext));
      }
      EXPECT_FALSE(saved.ok) << "a file this process may not write was replaced";
      EXPECT_EQ(saved.number, 75);
      EXPECT_TRUE(saved.message.endsWith(QStringLiteral("old.%1 is not writable").arg(ext.data())))
          << saved.message.toStdString();
      EXPECT_EQ(readBytes(target), previous);
      EXPECT_EQ(statOf(target).st_mode & 07777, 0444u);
      EXPECT_EQ(entriesOf(path("")).size(), 1u);
      break;
    }
    case Target::HardLink:
    case Target::HardLinkOnAFullDisk: {
      olderFile(target);
      const QByteArray other = path("other." + ext);
      ASSERT_EQ(::link(target.constData(), other.constData()), 0);
      const ino_t inode = statOf(target).st_ino;
      Outcome saved;
      if (c.target == Target::HardLinkOnAFullDisk) {
        test::FileSizeLimit full(static_cast<rlim_t>(expected.size() / 2));
        ASSERT_TRUE(full.inForce());
        saved = save(c.writer, newer, named("old." + ext));
        EXPECT_FALSE(saved.ok) << "a save that could not be written whole was reported as done";
      } else {
        saved = save(c.writer, newer, named("old." + ext));
        ASSERT_TRUE(saved) << saved.message.toStdString();
      }
      const QByteArray now = c.target == Target::HardLink ? expected : previous;
      EXPECT_EQ(statOf(target).st_ino, inode);
      EXPECT_EQ(statOf(target).st_nlink, 2u) << "the names were parted";
      EXPECT_EQ(readBytes(target), now);
      EXPECT_EQ(readBytes(other), now);
      EXPECT_EQ(entriesOf(path("")).size(), 2u) << "a temporary was left";
      break;
    }
    case Target::OtherOwner:
    case Target::OtherOwnerNoChown: {
      if (!root) GTEST_SKIP() << "only the superuser can make a file of another user";
      olderFile(target);
      ASSERT_EQ(::chown(target.constData(), kNobody, kNogroup), 0);
      ASSERT_EQ(::chmod(target.constData(), 0664), 0);
      const ino_t inode = statOf(target).st_ino;
      Outcome saved;
      if (c.target == Target::OtherOwnerNoChown) {
        test::WithoutCapabilities noChown({CAP_CHOWN});
        ASSERT_TRUE(noChown.inForce());
        saved = save(c.writer, newer, named("old." + ext));
      } else {
        saved = save(c.writer, newer, named("old." + ext));
      }
      savedKeeping(saved, 0664, kNobody, kNogroup);
      // A file this process may not give away is written where it is.
      if (c.target == Target::OtherOwnerNoChown) {
        EXPECT_EQ(statOf(target).st_ino, inode);
      }
      break;
    }
    case Target::SetGroupIdLost: {
      if (!root) GTEST_SKIP() << "only the superuser can make a file of another group";
      olderFile(target);
      ASSERT_EQ(::chown(target.constData(), kNobody, kNogroup), 0);
      ASSERT_EQ(::chmod(target.constData(), 02775), 0);
      Outcome saved;
      {
        // Without this the system clears a set-group-ID bit of a group the process is not in.
        test::WithoutCapabilities noSetId({CAP_FSETID});
        ASSERT_TRUE(noSetId.inForce());
        saved = save(c.writer, newer, named("old." + ext));
      }
      const struct stat st = statOf(target);
      if (saved.ok) {
        EXPECT_EQ(st.st_mode & 07777, 02775u) << "the bits changed without a word";
      } else {
        EXPECT_EQ(saved.number, 70);
        EXPECT_TRUE(saved.message.contains(QStringLiteral("permission bits")))
            << saved.message.toStdString();
      }
      EXPECT_EQ(st.st_uid, kNobody);
      EXPECT_EQ(st.st_gid, kNogroup);
      break;
    }
    case Target::NearlyTooLarge: {
      // Another program's file, just inside the reader's limit; what the writer adds would take
      // it past the limit, and the next read would refuse it whole.
      const qint64 size = clsIniFile::kMaxFileBytes - 50;
      QByteArray foreign = "[Foreign]\r\n";
      for (int i = 0; foreign.size() < size - 200; ++i) {
        foreign += "Key" + QByteArray::number(i) + "=" + QByteArray(100, 'f') + "\r\n";
      }
      foreign += "Last=" + QByteArray(size - foreign.size() - 7, 'l') + "\r\n";
      ASSERT_EQ(foreign.size(), size);
      ASSERT_TRUE(writeBytes(target, foreign));
      const Outcome saved = save(c.writer, newer, named("old." + ext));
      EXPECT_FALSE(saved.ok) << "a file too large to read back was written";
      EXPECT_EQ(saved.number, 7);
      EXPECT_TRUE(saved.message.contains(QStringLiteral("nothing was written")))
          << saved.message.toStdString();
      EXPECT_EQ(readBytes(target), foreign);
      EXPECT_EQ(entriesOf(path("")).size(), 1u);
      break;
    }
    case Target::NamesNotUtf8: {
      const QByteArray first = "caf\xE9." + ext;
      const QByteArray second = "caf\xE8." + ext;
      ASSERT_TRUE(save(c.writer, older, named(first)));
      ASSERT_TRUE(save(c.writer, newer, named(second)));
      EXPECT_EQ(entriesOf(path("")), (std::vector<QByteArray>{second, first}))
          << "the two names were written as one";
      EXPECT_EQ(readBytes(path(first)), previous);
      EXPECT_EQ(readBytes(path(second)), expected);
      EXPECT_TRUE(readsAs(c.writer, named(first), older));
      EXPECT_TRUE(readsAs(c.writer, named(second), newer));
      break;
    }
  }
}

std::vector<SaveCase> allCases() {
  std::vector<SaveCase> cases;
  for (const Writer w : {Writer::Library, Writer::Patch, Writer::SysEx, Writer::Sheet}) {
    for (const Target t : {Target::PipeBehindALink, Target::NamesNotUtf8}) cases.push_back({w, t});
  }
  // The writers share the way to the disk: each other case once, spread over them, and the
  // spreadsheet (which writes as it goes) wherever the way differs.
  for (const SaveCase c : std::initializer_list<SaveCase>{
           {Writer::Sheet, Target::Pipe},
           {Writer::Sheet, Target::DeviceBehindALink},
           {Writer::SysEx, Target::DeviceBehindALink},
           {Writer::Library, Target::LinkToAFile},
           {Writer::Library, Target::ReadOnlyButWritable},
           {Writer::Patch, Target::ReadOnly},
           {Writer::SysEx, Target::SetUserId},
           {Writer::Sheet, Target::SetGroupId},
           {Writer::Library, Target::HardLink},
           {Writer::Sheet, Target::HardLink},
           {Writer::Library, Target::HardLinkOnAFullDisk},
           {Writer::Library, Target::OtherOwner},
           {Writer::Sheet, Target::OtherOwnerNoChown},
           {Writer::SysEx, Target::SetGroupIdLost},
           {Writer::Patch, Target::Attribute},
           {Writer::Library, Target::NearlyTooLarge},
           {Writer::Patch, Target::NearlyTooLarge},
       }) {
    cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, Saves, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                           return std::string(nameOf(info.param.writer)) + "_" +
                                  nameOf(info.param.target);
                         });

#endif

}  // namespace
