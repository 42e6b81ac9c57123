#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/PatchRecord.h"

namespace vqx {

// Folds a text for finding names: without letter case and without accents ("Crème" and
// "CREME" are one), "ß" as "ss", "Æ" as "ae". The result is Windows-1252 bytes, as names are;
// nothing for a text with a character no name can hold.
std::optional<std::string> FoldForFind(const QString& text);

// Why a path could not be read or entered, for a message: the system's reason for `error`, in
// English and in lower case ("permission denied", "too many levels of symbolic links", "no such
// file or folder").
QString WalkProblem(int error);

// Every patch of every library file (.vqx), dump (.syx) and single patch (.vqe) under a set of
// folders, for finding names and equal sounds without reading the files again. The index is
// kept in a file of its own; a refresh reads only the files that are new or changed since
// (by size, times and inode) and forgets the ones that are gone, so that it never answers from
// a file as it was.
class PatchIndex {
 public:
  struct File {
    QString path;  // absolute, as NameFromBytes gives it
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds
    int64_t changed = 0;
    uint64_t inode = 0;
    uint32_t first = 0;  // its first patch in the patch arrays
    uint16_t count = 0;
    QString problem;  // why it could not be read; empty when it was
  };
  struct Hit {
    uint32_t file;
    uint8_t index;
    uint32_t patch;  // into the patch arrays
  };
  // A folder the walk could not read or enter, or a file it could not look at (a link that
  // leads nowhere, or round in a loop): nothing under it is in the index, and the answers may
  // lack what it holds.
  struct Skipped {
    QString path;  // absolute, as NameFromBytes gives it
    bool folder = false;
    int error = 0;   // the errno, or 0 for a reason of the walk's own
    QString reason;  // as WalkProblem words it: "permission denied"
  };
  struct Refresh {
    int files = 0;
    int read = 0;
    int failed = 0;
    int gone = 0;
    // In the order the walk met them.
    std::vector<Skipped> skipped;
  };

  // The file the index is kept in for these folders, in the per-user cache folder.
  static QString CacheFileFor(const QStringList& roots);

  // The cache file as an index last read or wrote it: what tells that it changed since.
  struct CacheStamp {
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds
    int64_t changed = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const CacheStamp&) const = default;
  };

  // Takes what the cache file holds, read whole into memory of the index's own, so that nothing
  // done to the file afterwards (cut short, grown or written over by another run or by hand)
  // can change an index in use. A cache file that is unreadable, foreign, cut short, fails its
  // checksum or changes while it is read is an empty index.
  void load(const QString& cacheFile);
  // Takes the bytes of a cache file as load() takes the file's, and keeps them; false (and an
  // empty index) when they are no index.
  bool loadBytes(std::shared_ptr<const char[]> bytes, std::size_t size);
  // Writes the index when it changed; says why not when it cannot.
  QString save(const QString& cacheFile);
  // Whether `cacheFile` is no longer the file this index last read or wrote (by size, times,
  // inode and device): another run replaced it, or it was cut short, grown or written over.
  // True too when this index neither read nor wrote it.
  bool cacheChanged(const QString& cacheFile) const;
  // Puts into the header of a cache file's bytes the checksum of what follows the header;
  // nothing when they are too short for one. For the tests and the fuzz target, whose made-up
  // files must pass the checksum to reach the checks behind it.
  static void SealCacheBytes(char* bytes, std::size_t size);

  // Walks the folders (or single files) and brings the index up to date with them.
  Refresh refresh(const QStringList& roots, int threads = 0);

  // The patches whose name holds `text`, folded as FoldForFind folds; in file and patch order.
  std::vector<Hit> find(const QString& text) const;
  // Groups of two or more patches with the same sound, each group in file and patch order,
  // the groups in the order of their first patch.
  std::vector<std::vector<Hit>> duplicates() const;

  const std::vector<File>& files() const { return m_files; }
  // The patch's name as the file holds it (Windows-1252), without the blanks that pad it.
  std::string name(const Hit& hit) const;
  PatchRecord patch(const Hit& hit) const;

 private:
  struct Layout {
    std::size_t table = 0, names = 0, sounds = 0, starts = 0, folded = 0, end = 0;
  };
  static Layout layoutOf(std::size_t tableBytes, std::size_t patches, std::size_t foldedBytes);
  void clear();
  bool take(std::shared_ptr<const char[]> image, std::size_t size);
  const char* nameAt(std::size_t patch) const;
  const uint8_t* soundAt(std::size_t patch) const;
  uint32_t startOf(std::size_t patch) const;

  std::vector<File> m_files;
  // The files' names as the system gives them, in byte order, as the walk finds them.
  std::vector<std::string> m_paths;
  // The index in the layout of its cache file: read from that file, or built by a refresh. It
  // is the index's own memory, never a mapping of the file: nothing changes it once made, so a
  // copy of the index may share it.
  std::shared_ptr<const char[]> m_image;
  std::size_t m_patches = 0;
  Layout m_layout;
  bool m_dirty = false;
  // The cache file this index last read or wrote, and that file as it was then (nothing when
  // there was none).
  QString m_cacheFile;
  bool m_cacheKnown = false;
  std::optional<CacheStamp> m_cacheStamp;
};

}  // namespace vqx
