// The index's walk and cache file where there are no descriptor-relative calls (Windows): the
// walk on std::filesystem, whose error codes still say which folder or file could not be looked
// at and why; the cache file through Qt's files. A file's stamp here has no inode and no
// device: its size and times alone tell a change.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>

#include "files/IndexDisk.h"
#include "support/FileName.h"

namespace vqx::indexdisk {

namespace fs = std::filesystem;

namespace {

// The names are UTF-8 bytes here, as NameBytes makes them.
fs::path pathOf(const std::string& bytes) {
  return fs::path(std::u8string(bytes.begin(), bytes.end()));
}

std::string bytesOf(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// The errno that a failure std::filesystem met stands for, as far as it has one.
int errnoOf(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  return condition.category() == std::generic_category() ? condition.value() : EIO;
}

int64_t nanoseconds(fs::file_time_type time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

int64_t nanosecondsOf(const QDateTime& time) {
  return time.isValid() ? time.toMSecsSinceEpoch() * 1000000 : 0;
}

void walkFolder(const fs::path& folder, std::string& path, Walk& walk, int depth);

// One entry of a folder, at `depth` below the root. Links to folders are not followed; a link
// to a file is taken as the file.
void consider(const fs::directory_entry& entry, std::string& path, Walk& walk, int depth) {
  const std::string name = bytesOf(entry.path().filename());
  std::error_code error;
  const fs::file_status own = entry.symlink_status(error);
  if (error) {
    // An entry that went between the listing and the look is no loss.
    if (errnoOf(error) != ENOENT) walk.skip(joined(path, name), false, errnoOf(error));
    return;
  }
  if (fs::is_directory(own)) {
    if (depth > kMaxDepth) {
      walk.skip(joined(path, name), true, 0,
                QStringLiteral("it lies more than %1 folders deep").arg(kMaxDepth));
      return;
    }
    const std::size_t length = path.size();
    path = joined(path, name);
    walkFolder(entry.path(), path, walk, depth);
    path.resize(length);
    return;
  }
  if (!IndexedName(name.c_str())) return;
  fs::file_status target = own;
  if (fs::is_symlink(own)) {
    target = entry.status(error);
    if (error || !fs::exists(target)) {
      const int why = error ? errnoOf(error) : ENOENT;
      walk.skip(joined(path, name), false, why,
                why == ENOENT ? QStringLiteral("a link to a file that does not exist") : QString());
      return;
    }
  }
  if (fs::is_directory(target)) return;
  if (!fs::is_regular_file(target)) {
    walk.skip(joined(path, name), false, 0, QStringLiteral("it is not a plain file"));
    return;
  }
  Stat stat;
  stat.size = static_cast<int64_t>(entry.file_size(error));
  if (!error) stat.modified = nanoseconds(entry.last_write_time(error));
  if (error) {
    walk.skip(joined(path, name), false, errnoOf(error));
    return;
  }
  stat.changed = stat.modified;
  walk.found.push_back({joined(path, name), stat});
}

void walkFolder(const fs::path& folder, std::string& path, Walk& walk, int depth) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    walk.skip(path, true, errnoOf(error));
    return;
  }
  for (const fs::directory_iterator end; it != end;) {
    consider(*it, path, walk, depth + 1);
    it.increment(error);
    if (error) {
      walk.skip(path, true, errnoOf(error));
      return;
    }
  }
}

}  // namespace

QByteArray AbsoluteBytes(const QString& root) {
  return NameBytes(QDir::cleanPath(QFileInfo(root).absoluteFilePath()));
}

void WalkRoot(const std::string& root, Walk& walk) {
  const fs::path path = pathOf(root);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    walk.skip(root, false, error ? errnoOf(error) : ENOENT);
    return;
  }
  if (fs::is_directory(status)) {
    std::string shown = root;
    walkFolder(path, shown, walk, 0);
    return;
  }
  if (!IndexedName(root.c_str() + root.rfind('/') + 1)) {
    walk.skip(root, false, 0, QStringLiteral("it is not a .vqx, .syx or .vqe file"));
    return;
  }
  if (!fs::is_regular_file(status)) {
    walk.skip(root, false, 0, QStringLiteral("it is not a plain file"));
    return;
  }
  Stat stat;
  stat.size = static_cast<int64_t>(fs::file_size(path, error));
  if (!error) stat.modified = nanoseconds(fs::last_write_time(path, error));
  if (error) {
    walk.skip(root, false, errnoOf(error));
    return;
  }
  stat.changed = stat.modified;
  walk.found.push_back({root, stat});
}

std::optional<PatchIndex::CacheStamp> StampOfFile(const QByteArray& name) {
  const QFileInfo info(NameFromBytes(name));
  if (!info.exists()) return std::nullopt;
  PatchIndex::CacheStamp stamp;
  stamp.size = info.size();
  stamp.modified = nanosecondsOf(info.lastModified());
  stamp.changed = nanosecondsOf(info.metadataChangeTime());
  return stamp;
}

// Read whole into memory of its own, and only when the file is as it was when the read began.
CacheImage ReadCacheFile(const QByteArray& name, std::size_t least, int64_t most) {
  CacheImage read;
  QFile file(NameFromBytes(name));
  // Only a plain file is opened: a pipe in its place would hang the open.
  if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
    read.stamp = StampOfFile(name);
    return read;
  }
  for (int attempt = 0; attempt < 3 && !read.bytes; ++attempt) {
    read.stamp = StampOfFile(name);
    const QFileInfo info(file);
    if (!read.stamp || !info.isFile() || read.stamp->size < static_cast<int64_t>(least) ||
        read.stamp->size > most) {
      break;
    }
    const auto size = static_cast<std::size_t>(read.stamp->size);
    std::shared_ptr<char[]> bytes(new (std::nothrow) char[size]);
    if (!bytes || !file.seek(0)) break;
    char more;
    if (file.read(bytes.get(), static_cast<qint64>(size)) == static_cast<qint64>(size) &&
        file.read(&more, 1) == 0 && StampOfFile(name) == read.stamp) {
      read.bytes = std::move(bytes);
      read.size = size;
    }
  }
  return read;
}

// Replaced whole and never written over: another run of the program may be reading the one it
// has.
QString ReplaceCacheFile(const QByteArray& path, const char* data, std::size_t size,
                         std::optional<PatchIndex::CacheStamp>& written) {
  QSaveFile file(NameFromBytes(path));
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size) || !file.commit()) {
    const QString problem = file.errorString();
    file.cancelWriting();
    return problem;
  }
  written = StampOfFile(path);
  return {};
}

}  // namespace vqx::indexdisk
