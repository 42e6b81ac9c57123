#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/PatchIndex.h"

// The index's dealings with the disk: the walk that finds the files to read, and the cache file
// read whole and replaced. IndexDiskLinux.cpp does them with the system's own calls (a folder's
// entries looked at beside its open handle, the cache file read through one descriptor);
// IndexDiskPortable.cpp, where those calls are not there (Windows), with std::filesystem and
// Qt's files.
namespace vqx::indexdisk {

// Folders deeper than this are not entered.
inline constexpr int kMaxDepth = 64;

// What the index keeps of a file to tell a change: size, times (nanoseconds) and inode.
struct Stat {
  int64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  uint64_t inode = 0;
};

struct Found {
  std::string path;
  Stat stat;
};

// What a walk found, and what it could not look at.
struct Walk {
  std::vector<Found> found;
  std::vector<PatchIndex::Skipped> skipped;

  void skip(const std::string& path, bool folder, int error, const QString& reason = {});
};

// The kinds KindOfFile reads, told from the bytes of a name: its last extension, in any letter
// case. Most names in a folder are passed over here without a look at the file.
bool IndexedName(const char* name);

// A root as the walk takes it: absolute, without "." and "..", as bytes.
QByteArray AbsoluteBytes(const QString& root);

// Adds the indexed files under `root` (from AbsoluteBytes), or `root` itself, to `walk`, and
// what could not be looked at to its skipped.
void WalkRoot(const std::string& root, Walk& walk);

std::optional<PatchIndex::CacheStamp> StampOfFile(const QByteArray& name);

struct CacheImage {
  std::shared_ptr<char[]> bytes;  // nothing when there is no whole, unchanged file to take
  std::size_t size = 0;
  std::optional<PatchIndex::CacheStamp> stamp;  // the file as it was read, if there is one
};

// The cache file read whole into memory of the index's own, when it is a plain file of `least`
// to `most` bytes that did not change while it was read.
CacheImage ReadCacheFile(const QByteArray& name, std::size_t least, int64_t most);

// Replaces the cache file with `size` bytes of `data`; says why not when it cannot. `written`
// is the file as it stands in its place afterwards.
QString ReplaceCacheFile(const QByteArray& path, const char* data, std::size_t size,
                         std::optional<PatchIndex::CacheStamp>& written);

}  // namespace vqx::indexdisk
