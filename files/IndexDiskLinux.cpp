#include <QByteArray>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "files/IndexDisk.h"
#include "support/FileName.h"

namespace vqx::indexdisk {

QByteArray AbsoluteBytes(const QString& root) {
  QByteArray bytes = NameBytes(root);
  if (!bytes.startsWith('/')) {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer)) bytes = QByteArray(buffer) + '/' + bytes;
  }
  // Drop "." and doubled slashes without touching the bytes of the names themselves.
  QList<QByteArray> parts;
  for (const QByteArray& part : bytes.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts << part;
  }
  return '/' + parts.join('/');
}

namespace {

int64_t nanoseconds(const timespec& t) {
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

Stat statOf(const struct stat& st) {
  return {st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
          static_cast<uint64_t>(st.st_ino)};
}

PatchIndex::CacheStamp stampOf(const struct stat& st) {
  return {st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
          static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev)};
}

}  // namespace

std::optional<PatchIndex::CacheStamp> StampOfFile(const QByteArray& name) {
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) return std::nullopt;
  return stampOf(st);
}

namespace {

// Memory of the index's own for an image of `size` bytes read from a cache file: anonymous,
// never a mapping of the file, so that nothing done to the file can change it or take it away.
// A large one is asked for in huge pages where the system gives them: the read copies every
// byte into it and the checksum and every search run over all of it, and on small pages each
// page costs a fault and a miss of the address cache (on a virtual machine, 43 MB read into
// small pages took ten times as long as into huge ones).
std::shared_ptr<char[]> imageMemory(std::size_t size) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (size < kHuge) return std::shared_ptr<char[]>(new (std::nothrow) char[size]);
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t length = (size + page - 1) / page * page;
  // Room to start on a huge page's boundary; what lies before and after is given back.
  void* raw =
      ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return {};
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHuge - 1) & ~uintptr_t{kHuge - 1};
  if (aligned > start) ::munmap(raw, aligned - start);
  ::munmap(reinterpret_cast<void*>(aligned + length), start + kHuge - aligned);
  char* at = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
  ::madvise(at, length, MADV_HUGEPAGE);
#endif
  return std::shared_ptr<char[]>(at, [length](char* p) { ::munmap(p, length); });
}

// The file's `size` bytes from its start, and nothing past them: false when it holds fewer or
// more than that now.
bool readWhole(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  for (;;) {
    char more;
    const ssize_t n = ::pread(fd, &more, 1, static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    return n == 0;
  }
}

std::string joined(const std::string& folder, const char* name) {
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

void walkFolder(int fd, std::string& path, Walk& walk, int depth);

// One entry of a folder, at `depth` below the root. Links to folders are not followed: a link
// back up would never end. A link to a file is taken as the file. False when the folder's
// entries cannot be looked at (it can be listed but not searched): its walk ends there.
bool consider(int folder, const char* name, unsigned char type, std::string& path, Walk& walk,
              int depth) {
  const bool ours = IndexedName(name);
  if (!ours && type != DT_DIR && type != DT_UNKNOWN) return true;
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (error == EACCES) return false;
    // An entry that went between the listing and the look is no loss.
    if (error != ENOENT) walk.skip(joined(path, name), type == DT_DIR, error);
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    if (depth > kMaxDepth) {
      walk.skip(joined(path, name), true, 0,
                QStringLiteral("it lies more than %1 folders deep").arg(kMaxDepth));
      return true;
    }
    const int sub = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      const int error = errno;
      if (error != ENOENT) walk.skip(joined(path, name), true, error);
      return true;
    }
    const std::size_t length = path.size();
    if (path.back() != '/') path += '/';
    path += name;
    walkFolder(sub, path, walk, depth);
    path.resize(length);
    return true;
  }
  if (!ours) return true;
  if (S_ISLNK(st.st_mode) && ::fstatat(folder, name, &st, 0) != 0) {
    const int error = errno;
    walk.skip(joined(path, name), false, error,
              error == ENOENT ? QStringLiteral("a link to a file that does not exist") : QString());
    return true;
  }
  // A link to a folder is not followed, whatever its name.
  if (S_ISDIR(st.st_mode)) return true;
  if (!S_ISREG(st.st_mode)) {
    walk.skip(joined(path, name), false, 0, QStringLiteral("it is not a plain file"));
    return true;
  }
  walk.found.push_back({joined(path, name), statOf(st)});
  return true;
}

// Takes `fd` and closes it.
void walkFolder(int fd, std::string& path, Walk& walk, int depth) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    walk.skip(path, true, error);
    return;
  }
  for (;;) {
    // Only a read that fails sets errno: the end of the folder leaves it alone.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) walk.skip(path, true, errno);
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!consider(::dirfd(dir), e->d_name, e->d_type, path, walk, depth + 1)) {
      walk.skip(path, true, EACCES);
      break;
    }
  }
  ::closedir(dir);
}

}  // namespace

// A root is the user's own choice and is followed when it is a link, to a folder too: only the
// links met further down could lead back up.
void WalkRoot(const std::string& root, Walk& walk) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) {
    walk.skip(root, false, errno);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      walk.skip(root, true, errno);
      return;
    }
    std::string path = root;
    walkFolder(fd, path, walk, 0);
    return;
  }
  if (!IndexedName(root.c_str() + root.rfind('/') + 1)) {
    walk.skip(root, false, 0, QStringLiteral("it is not a .vqx, .syx or .vqe file"));
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    walk.skip(root, false, 0, QStringLiteral("it is not a plain file"));
    return;
  }
  walk.found.push_back({root, statOf(st)});
}

// Read whole into memory of its own: a mapping of the file would change with it, and a file cut
// short under it ends the program (SIGBUS) at the next look. The file must be as long as it was
// when the read began and unchanged after it; one that another run or the user writes meanwhile
// is read again, and a read half of one and half of the other still has to pass the checksum.
CacheImage ReadCacheFile(const QByteArray& name, std::size_t least, int64_t most) {
  CacheImage read;
  // Not blocking: a pipe in the cache file's place must not hang the open.
  const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    read.stamp = StampOfFile(name);
    return read;
  }
  for (int attempt = 0; attempt < 3 && !read.bytes; ++attempt) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) break;
    read.stamp = stampOf(before);
    if (!S_ISREG(before.st_mode) || before.st_size < static_cast<off_t>(least) ||
        before.st_size > most) {
      break;
    }
    const auto size = static_cast<std::size_t>(before.st_size);
    std::shared_ptr<char[]> bytes = imageMemory(size);
    if (!bytes) break;
    struct stat after {};
    if (readWhole(fd, bytes.get(), size) && ::fstat(fd, &after) == 0 &&
        stampOf(after) == *read.stamp) {
      read.bytes = std::move(bytes);
      read.size = size;
    }
  }
  ::close(fd);
  return read;
}

// The cache file is replaced whole and never written over: another run of the program may be
// reading the one it has. No sync: a file that a crash leaves cut short fails its checksum and
// is made again. `stamp` is the file as it stands in its place (as it was written, when
// another run replaced it again at once: it is then seen as changed).
QString ReplaceCacheFile(const QByteArray& path, const char* data, std::size_t size,
                         std::optional<PatchIndex::CacheStamp>& stamp) {
  struct stat written {};
  QByteArray temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return qt_error_string(errno);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(temporary.constData());
      return qt_error_string(error);
    }
    done += static_cast<std::size_t>(n);
  }
  written = {};
  ::fstat(fd, &written);
  if (::close(fd) != 0 || ::rename(temporary.constData(), path.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return qt_error_string(error);
  }
  // The move changed the file's time of change; while it is linked, no other file takes its
  // inode.
  struct stat now {};
  if (::stat(path.constData(), &now) == 0 && now.st_ino == written.st_ino &&
      now.st_dev == written.st_dev) {
    written = now;
  }
  stamp = stampOf(written);
  return {};
}

}  // namespace vqx::indexdisk
