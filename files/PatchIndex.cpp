#include "files/PatchIndex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "core/PatchFields.h"
#include "files/IndexDisk.h"
#include "files/LibrarySource.h"
#include "files/SameSounds.h"
#include "support/FileName.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"

namespace vqx {

using indexdisk::Found;
using indexdisk::Stat;
using indexdisk::Walk;

namespace {

// The second form of the file keeps the folded names too, so that an index read back is
// searched where it lies instead of being made again.
constexpr char kMagic[8] = {'V', 'Q', 'X', 'I', 'D', 'X', '0', '2'};
// Far beyond any index of real backups; a larger cache file is not ours.
constexpr qint64 kMaxCacheBytes = qint64{1} << 30;
// A patch's sound: a byte for each field but the name, in the field table's order.
constexpr std::size_t kSoundBytes = kPackedFieldCount;

// The letters that fold to more than one, or to another letter, without a decomposition.
QString foldSpecial(char32_t c) {
  switch (c) {
    case U'ß':
      return QStringLiteral("ss");
    case U'æ':
      return QStringLiteral("ae");
    case U'œ':
      return QStringLiteral("oe");
    case U'ø':
      return QStringLiteral("o");
    case U'ð':
    case U'đ':
      return QStringLiteral("d");
    case U'þ':
      return QStringLiteral("th");
    case U'ł':
      return QStringLiteral("l");
    case U'ı':
      return QStringLiteral("i");
    default:
      return {};
  }
}

QString foldUnicode(const QString& text) {
  QString out;
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  for (const char32_t c : decomposed.toUcs4()) {
    if (QChar::category(c) == QChar::Mark_NonSpacing) continue;
    const char32_t lower = QChar::toCaseFolded(c);
    const QString special = foldSpecial(lower);
    if (!special.isEmpty()) {
      out += special;
    } else {
      out += QString::fromUcs4(&lower, 1);
    }
  }
  return out;
}

// The Windows-1252 bytes of a text, or nothing when a character has no byte of its own (and
// so no name holds it).
std::optional<std::string> ansiBytes(const QString& text) {
  std::string bytes = ToAnsi(text);
  if (FromAnsi(bytes) != text) return std::nullopt;
  return bytes;
}

// What each byte of a name folds to.
const std::array<std::string, 256>& byteFolds() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      // A control character (a NUL above all) would end the name.
      if (b < 0x20 || b == 0x7F) {
        t[b] = std::string(1, ' ');
        continue;
      }
      auto folded = FoldForFind(FromAnsi(std::string_view(&c, 1)));
      t[b] = folded && !folded->empty() ? std::move(*folded) : std::string(1, c);
    }
    return t;
  }();
  return table;
}

// The cache file: a header, an entry for each file (followed by the file's name and problem),
// then the patches' names, their sounds, where each folded name starts, and the folded names,
// each ended by a NUL so that one search runs over all of them and no match can reach from one
// name into the next. The parts start on 8-byte boundaries, and every byte between them is 0.
struct Header {
  char magic[8];
  uint32_t files;
  uint32_t patches;
  uint64_t tableBytes;
  uint64_t foldedBytes;
  uint64_t checksum;  // of everything after the header
};
static_assert(sizeof(Header) == 40);

struct TableEntry {
  uint32_t pathBytes;
  uint32_t problemBytes;
  int64_t size;
  int64_t modified;
  int64_t changed;
  uint64_t inode;
  uint32_t first;
  uint16_t count;
  uint16_t reserved;
};
static_assert(sizeof(TableEntry) == 48);

// The first `needle` in the `size` bytes at `data`, or nothing: glibc's memmem where there is
// one, the standard library's search elsewhere.
const char* findBytes(const char* data, std::size_t size, std::string_view needle) {
#ifdef __GLIBC__
  return static_cast<const char*>(::memmem(data, size, needle.data(), needle.size()));
#else
  const std::size_t at = std::string_view(data, size).find(needle);
  return at == std::string_view::npos ? nullptr : data + at;
#endif
}

constexpr std::size_t align8(std::size_t n) {
  return (n + 7) & ~std::size_t{7};
}

std::size_t tableEntryBytes(std::size_t path, std::size_t problem) {
  return align8(sizeof(TableEntry) + path + problem);
}

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

constexpr uint64_t rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

// A cache file cut short by a crash or damaged on the disk must never be taken for an index:
// the whole file is checked each time it is read. Four independent lanes keep this at memory
// speed.
uint64_t checksum(const char* data, std::size_t size) {
  uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t word;
      std::memcpy(&word, data + i + 8 * k, 8);
      lane[k] = rotl(lane[k] + word * kPrime2, 31) * kPrime1;
    }
  }
  uint64_t h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
  for (; i < size; ++i) h = rotl(h ^ (static_cast<uint8_t>(data[i]) * kPrime1), 11) * kPrime2;
  h ^= size;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime1;
  h ^= h >> 32;
  return h;
}

// What reading one file gave.
struct Read {
  QString path;
  QString problem;
  std::size_t count = 0;
  std::string names;
  std::string sounds;
  std::string folded;
  std::vector<uint16_t> foldedSizes;
};

void readFile(const std::string& path, Read& out) {
  out.path =
      NameFromBytes(QByteArray::fromRawData(path.data(), static_cast<qsizetype>(path.size())));
  LoadedLibrary library;
  Outcome outcome = Outcome::Success();
  // The reading runs on a thread of its own, where a failure nobody catches ends the program.
  try {
    outcome = LoadLibrarySource(out.path, library);
  } catch (const std::exception& e) {
    outcome = Outcome::Failed(err::kInternal, QString::fromLocal8Bit(e.what()));
  }
  if (!outcome) {
    out.problem = outcome.message.isEmpty() ? QStringLiteral("refused") : outcome.message;
    return;
  }
  const auto& folds = byteFolds();
  out.count = static_cast<std::size_t>(library.patchCount);
  out.names.assign(out.count * kNameLength, '\0');
  out.sounds.resize(out.count * kSoundBytes);
  out.foldedSizes.resize(out.count);
  out.folded.reserve(out.count * (kNameLength + 1));
  for (std::size_t p = 0; p < out.count; ++p) {
    const PatchRecord& patch = library.patches[static_cast<int>(p)];
    char* name = out.names.data() + p * kNameLength;
    std::memcpy(name, patch.strName.data(), std::min(patch.strName.size(), kNameLength));
    uint8_t sound[kSoundBytes];
    std::size_t b = 0;
    for (const PatchFieldInfo& f : kPatchFields) {
      if (!f.member.text) sound[b++] = f.packed(patch);
    }
    std::memcpy(out.sounds.data() + p * kSoundBytes, sound, kSoundBytes);
    const std::size_t before = out.folded.size();
    for (std::size_t c = 0; c < kNameLength; ++c)
      out.folded += folds[static_cast<uint8_t>(name[c])];
    out.folded += '\0';
    out.foldedSizes[p] = static_cast<uint16_t>(out.folded.size() - before);
  }
}

}  // namespace

namespace indexdisk {

// The kinds KindOfFile reads, told from the bytes of a name: its last extension, in any letter
// case. Most names in a folder are passed over here without a look at the file.
bool IndexedName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot || std::strlen(dot) != 4) return false;
  char ext[3];
  for (int i = 0; i < 3; ++i) {
    const char c = dot[1 + i];
    ext[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::memcmp(ext, "vqx", 3) == 0 || std::memcmp(ext, "syx", 3) == 0 ||
         std::memcmp(ext, "vqe", 3) == 0;
}

void Walk::skip(const std::string& path, bool folder, int error, const QString& reason) {
  PatchIndex::Skipped s;
  s.path = NameFromBytes(QByteArray::fromRawData(path.data(), static_cast<qsizetype>(path.size())));
  s.folder = folder;
  s.error = error;
  s.reason = reason.isEmpty() ? WalkProblem(error) : reason;
  skipped.push_back(std::move(s));
}

}  // namespace indexdisk

QString WalkProblem(int error) {
  switch (error) {
    case ENOENT:
      return QStringLiteral("no such file or folder");
    case ENOTDIR:
      return QStringLiteral("a part of the path is a file, not a folder");
    case EACCES:
      return QStringLiteral("permission denied");
    case EPERM:
      return QStringLiteral("operation not permitted");
    case ELOOP:
      return QStringLiteral("too many levels of symbolic links");
    case ENAMETOOLONG:
      return QStringLiteral("the name is too long");
    case EIO:
      return QStringLiteral("input/output error");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("too many open files");
    case ENOMEM:
      return QStringLiteral("out of memory");
    default:
      break;
  }
  QString text = QString::fromLocal8Bit(std::strerror(error));
  if (text.size() > 1 && text[0].isUpper() && text[1].isLower()) text[0] = text[0].toLower();
  return text;
}

std::optional<std::string> FoldForFind(const QString& text) {
  std::string out;
  for (const char32_t c : text.toUcs4()) {
    auto bytes = ansiBytes(foldUnicode(QString::fromUcs4(&c, 1)));
    // A character that folds to one no name can hold is found as itself, as a name holds it:
    // "µ" decomposes to the Greek letter, "½" to a fraction slash.
    if (!bytes) {
      const char32_t lower = QChar::toLower(c);
      bytes = ansiBytes(QString::fromUcs4(&lower, 1));
    }
    if (!bytes) return std::nullopt;
    out += *bytes;
  }
  return out;
}

QString PatchIndex::CacheFileFor(const QStringList& roots) {
  QStringList sorted;
  for (const QString& r : roots) sorted << NameFromBytes(indexdisk::AbsoluteBytes(r));
  sorted.sort();
  sorted.removeDuplicates();
  const QByteArray key =
      QCryptographicHash::hash(NameBytes(sorted.join(QChar(0))), QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/Corvane Amplification/VQX-Editor/index-") +
         QString::fromLatin1(key) + QStringLiteral(".bin");
}

PatchIndex::Layout PatchIndex::layoutOf(std::size_t tableBytes, std::size_t patches,
                                        std::size_t foldedBytes) {
  Layout l;
  l.table = align8(sizeof(Header));
  l.names = align8(l.table + tableBytes);
  l.sounds = align8(l.names + patches * kNameLength);
  l.starts = align8(l.sounds + patches * kSoundBytes);
  l.folded = l.starts + (patches + 1) * sizeof(uint32_t);
  l.end = l.folded + foldedBytes;
  return l;
}

void PatchIndex::clear() {
  m_files.clear();
  m_paths.clear();
  m_image.reset();
  m_patches = 0;
  m_layout = {};
}

const char* PatchIndex::nameAt(std::size_t patch) const {
  return m_image.get() + m_layout.names + patch * kNameLength;
}

const uint8_t* PatchIndex::soundAt(std::size_t patch) const {
  return reinterpret_cast<const uint8_t*>(m_image.get() + m_layout.sounds + patch * kSoundBytes);
}

uint32_t PatchIndex::startOf(std::size_t patch) const {
  uint32_t start;
  std::memcpy(&start, m_image.get() + m_layout.starts + patch * sizeof start, sizeof start);
  return start;
}

// Everything is checked before anything is taken: the file may be cut short, of an older form,
// or not ours at all, and every offset in it will be followed.
bool PatchIndex::take(std::shared_ptr<const char[]> image, std::size_t size) {
  const char* data = image.get();
  Header h;
  if (!data || size < sizeof h || size > static_cast<std::size_t>(kMaxCacheBytes)) return false;
  std::memcpy(&h, data, sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.files > size / sizeof(TableEntry) ||
      h.patches > uint64_t{kPatchCount} * h.files || h.tableBytes > size || h.foldedBytes > size) {
    return false;
  }
  const Layout layout = layoutOf(h.tableBytes, h.patches, h.foldedBytes);
  if (layout.end != size || checksum(data + sizeof h, size - sizeof h) != h.checksum) return false;

  std::vector<File> files;
  std::vector<std::string> paths;
  files.reserve(h.files);
  paths.reserve(h.files);
  std::size_t at = layout.table;
  const std::size_t tableEnd = layout.table + h.tableBytes;
  uint64_t expected = 0;
  for (uint32_t i = 0; i < h.files; ++i) {
    TableEntry e;
    if (tableEnd - at < sizeof e) return false;
    std::memcpy(&e, data + at, sizeof e);
    if (tableEnd - at < tableEntryBytes(e.pathBytes, e.problemBytes) || e.first != expected ||
        e.count > kPatchCount || e.pathBytes == 0) {
      return false;
    }
    std::string path(data + at + sizeof e, e.pathBytes);
    // In byte order and each once, as a refresh makes them: that order is what it walks by.
    if (!paths.empty() && !(paths.back() < path)) return false;
    File f;
    f.path =
        NameFromBytes(QByteArray::fromRawData(path.data(), static_cast<qsizetype>(path.size())));
    f.size = e.size;
    f.modified = e.modified;
    f.changed = e.changed;
    f.inode = e.inode;
    f.first = e.first;
    f.count = e.count;
    f.problem = QString::fromUtf8(data + at + sizeof e + e.pathBytes, e.problemBytes);
    files.push_back(std::move(f));
    paths.push_back(std::move(path));
    expected += e.count;
    at += tableEntryBytes(e.pathBytes, e.problemBytes);
  }
  if (at != tableEnd || expected != h.patches) return false;

  // Each folded name must end with its NUL where the next begins, or a search could run past
  // it or never move on.
  const char* starts = data + layout.starts;
  const char* folded = data + layout.folded;
  uint32_t start = 0;
  std::memcpy(&start, starts, sizeof start);
  if (start != 0) return false;
  for (std::size_t p = 1; p <= h.patches; ++p) {
    uint32_t end;
    std::memcpy(&end, starts + p * sizeof end, sizeof end);
    if (end <= start || end > h.foldedBytes || folded[end - 1] != '\0') return false;
    start = end;
  }
  if (start != h.foldedBytes) return false;
  m_image = std::move(image);
  m_layout = layout;
  m_patches = h.patches;
  m_files = std::move(files);
  m_paths = std::move(paths);
  return true;
}

void PatchIndex::load(const QString& cacheFile) {
  clear();
  m_dirty = false;
  indexdisk::CacheImage read =
      indexdisk::ReadCacheFile(NameBytes(cacheFile), sizeof(Header), kMaxCacheBytes);
  if (read.bytes) loadBytes(std::move(read.bytes), read.size);
  m_cacheFile = cacheFile;
  m_cacheKnown = true;
  m_cacheStamp = read.stamp;
}

bool PatchIndex::loadBytes(std::shared_ptr<const char[]> bytes, std::size_t size) {
  clear();
  m_dirty = false;
  m_cacheFile.clear();
  m_cacheKnown = false;
  m_cacheStamp.reset();
  if (take(std::move(bytes), size)) return true;
  clear();
  return false;
}

QString PatchIndex::save(const QString& cacheFile) {
  if (!m_dirty || !m_image) return {};
  QDir().mkpath(QFileInfo(cacheFile).absolutePath());
  std::optional<CacheStamp> written;
  if (QString problem =
          indexdisk::ReplaceCacheFile(NameBytes(cacheFile), m_image.get(), m_layout.end, written);
      !problem.isEmpty()) {
    return problem;
  }
  m_dirty = false;
  m_cacheFile = cacheFile;
  m_cacheKnown = true;
  m_cacheStamp = written;
  return {};
}

bool PatchIndex::cacheChanged(const QString& cacheFile) const {
  if (!m_cacheKnown || cacheFile != m_cacheFile) return true;
  return indexdisk::StampOfFile(NameBytes(cacheFile)) != m_cacheStamp;
}

void PatchIndex::SealCacheBytes(char* bytes, std::size_t size) {
  if (size < sizeof(Header)) return;
  const uint64_t sum = checksum(bytes + sizeof(Header), size - sizeof(Header));
  std::memcpy(bytes + offsetof(Header, checksum), &sum, sizeof sum);
}

PatchIndex::Refresh PatchIndex::refresh(const QStringList& roots, int threads) {
  Walk walk;
  for (const QString& root : roots) {
    indexdisk::WalkRoot(indexdisk::AbsoluteBytes(root).toStdString(), walk);
  }
  std::vector<Found>& found = walk.found;
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.path < b.path; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Found& a, const Found& b) { return a.path == b.path; }),
              found.end());

  Refresh r;
  r.files = static_cast<int>(found.size());
  r.skipped = std::move(walk.skipped);
  // Where each file's patches come from: the index as it stands, or a read. Both lists are in
  // byte order, so one pass pairs them.
  std::vector<std::ptrdiff_t> reuse(found.size(), -1);
  std::vector<std::size_t> toRead;
  std::size_t kept = 0;
  for (std::size_t i = 0, j = 0; i < found.size(); ++i) {
    while (j < m_paths.size() && m_paths[j] < found[i].path) ++j;
    if (j < m_paths.size() && m_paths[j] == found[i].path) {
      const File& old = m_files[j];
      const Stat& now = found[i].stat;
      if (old.size == now.size && old.modified == now.modified && old.changed == now.changed &&
          old.inode == now.inode) {
        reuse[i] = static_cast<std::ptrdiff_t>(j);
        ++kept;
        continue;
      }
    }
    toRead.push_back(i);
  }
  r.gone = static_cast<int>(m_files.size() - kept);
  if (toRead.empty() && r.gone == 0) return r;

  // Reading and parsing is the cost of a cold index; the files share nothing, so every core
  // takes a share.
  std::vector<Read> read(found.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t n = next++; n < toRead.size(); n = next++) {
      readFile(found[toRead[n]].path, read[toRead[n]]);
    }
  };
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min<int>(threads, static_cast<int>(toRead.size()));
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (const std::size_t i : toRead) {
    ++r.read;
    if (!read[i].problem.isEmpty()) ++r.failed;
  }

  // The new image: sizes first, then every part in its place.
  std::vector<File> files(found.size());
  std::vector<QByteArray> problems(found.size());
  std::size_t tableBytes = 0, patches = 0, foldedBytes = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    File& f = files[i];
    if (reuse[i] >= 0) {
      const File& old = m_files[static_cast<std::size_t>(reuse[i])];
      f.path = old.path;
      f.problem = old.problem;
      f.count = old.count;
      foldedBytes += startOf(old.first + old.count) - startOf(old.first);
    } else {
      f.path = std::move(read[i].path);
      f.problem = read[i].problem;
      f.count = static_cast<uint16_t>(read[i].count);
      foldedBytes += read[i].folded.size();
    }
    const Stat& st = found[i].stat;
    f.size = st.size;
    f.modified = st.modified;
    f.changed = st.changed;
    f.inode = st.inode;
    f.first = static_cast<uint32_t>(patches);
    patches += f.count;
    problems[i] = f.problem.toUtf8();
    tableBytes +=
        tableEntryBytes(found[i].path.size(), static_cast<std::size_t>(problems[i].size()));
  }
  const Layout layout = layoutOf(tableBytes, patches, foldedBytes);
  std::shared_ptr<char[]> image(new char[layout.end]);
  char* data = image.get();
  // The gaps between the parts are part of the checksum.
  const auto zero = [data](std::size_t from, std::size_t to) {
    std::memset(data + from, 0, to - from);
  };
  zero(sizeof(Header), layout.table);
  zero(layout.table + tableBytes, layout.names);
  zero(layout.names + patches * kNameLength, layout.sounds);
  zero(layout.sounds + patches * kSoundBytes, layout.starts);
  std::size_t at = layout.table;
  uint32_t start = 0;
  const auto putStart = [&](std::size_t p, uint32_t value) {
    std::memcpy(data + layout.starts + p * sizeof value, &value, sizeof value);
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    const File& f = files[i];
    const std::string& path = found[i].path;
    const QByteArray& problem = problems[i];
    TableEntry e{};
    e.pathBytes = static_cast<uint32_t>(path.size());
    e.problemBytes = static_cast<uint32_t>(problem.size());
    e.size = f.size;
    e.modified = f.modified;
    e.changed = f.changed;
    e.inode = f.inode;
    e.first = f.first;
    e.count = f.count;
    const std::size_t bytes =
        tableEntryBytes(path.size(), static_cast<std::size_t>(problem.size()));
    std::memset(data + at, 0, bytes);
    std::memcpy(data + at, &e, sizeof e);
    std::memcpy(data + at + sizeof e, path.data(), path.size());
    std::memcpy(data + at + sizeof e + path.size(), problem.constData(),
                static_cast<std::size_t>(problem.size()));
    at += bytes;

    char* names = data + layout.names + f.first * kNameLength;
    char* sounds = data + layout.sounds + f.first * kSoundBytes;
    char* folded = data + layout.folded + start;
    if (reuse[i] >= 0) {
      const File& old = m_files[static_cast<std::size_t>(reuse[i])];
      std::memcpy(names, nameAt(old.first), f.count * kNameLength);
      std::memcpy(sounds, soundAt(old.first), f.count * kSoundBytes);
      const uint32_t from = startOf(old.first);
      std::memcpy(folded, m_image.get() + m_layout.folded + from,
                  startOf(old.first + old.count) - from);
      for (std::size_t p = 0; p < f.count; ++p) {
        putStart(f.first + p, start);
        start += startOf(old.first + p + 1) - startOf(old.first + p);
      }
    } else {
      const Read& mine = read[i];
      std::memcpy(names, mine.names.data(), mine.names.size());
      std::memcpy(sounds, mine.sounds.data(), mine.sounds.size());
      std::memcpy(folded, mine.folded.data(), mine.folded.size());
      for (std::size_t p = 0; p < f.count; ++p) {
        putStart(f.first + p, start);
        start += mine.foldedSizes[p];
      }
    }
  }
  putStart(patches, start);

  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.files = static_cast<uint32_t>(found.size());
  h.patches = static_cast<uint32_t>(patches);
  h.tableBytes = tableBytes;
  h.foldedBytes = foldedBytes;
  h.checksum = checksum(data + sizeof h, layout.end - sizeof h);
  std::memcpy(data, &h, sizeof h);

  m_paths.clear();
  for (Found& f : found) m_paths.push_back(std::move(f.path));
  m_files = std::move(files);
  m_image = std::move(image);
  m_layout = layout;
  m_patches = patches;
  m_dirty = true;
  return r;
}

std::vector<PatchIndex::Hit> PatchIndex::find(const QString& text) const {
  std::vector<Hit> hits;
  const auto query = FoldForFind(text);
  // A NUL ends each folded name: a query holding one could only match across names.
  if (!query || query->find('\0') != std::string::npos) return hits;
  if (query->empty()) {
    hits.reserve(m_patches);
    for (uint32_t f = 0; f < m_files.size(); ++f) {
      for (uint16_t p = 0; p < m_files[f].count; ++p) {
        hits.push_back({f, static_cast<uint8_t>(p), m_files[f].first + p});
      }
    }
    return hits;
  }
  if (m_patches == 0) return hits;
  const char* folded = m_image.get() + m_layout.folded;
  const std::size_t size = m_layout.end - m_layout.folded;
  std::size_t patch = 0;
  uint32_t file = 0;
  std::size_t pos = 0;
  while (pos < size) {
    const void* at = findBytes(folded + pos, size - pos, *query);
    if (!at) break;
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(at) - folded);
    // The name that holds the match: the hits come in order, so the search gallops on from the
    // last one instead of starting over.
    std::size_t step = 1;
    while (patch + step < m_patches && startOf(patch + step) <= offset) {
      patch += step;
      step *= 2;
    }
    std::size_t past = std::min(patch + step, m_patches);
    while (past - patch > 1) {
      const std::size_t mid = patch + (past - patch) / 2;
      (startOf(mid) <= offset ? patch : past) = mid;
    }
    while (m_files[file].first + m_files[file].count <= patch) ++file;
    hits.push_back(
        {file, static_cast<uint8_t>(patch - m_files[file].first), static_cast<uint32_t>(patch)});
    pos = startOf(patch + 1);
  }
  return hits;
}

std::vector<std::vector<PatchIndex::Hit>> PatchIndex::duplicates() const {
  static_assert(std::tuple_size_v<PatchSound> == kSoundBytes);
  std::vector<Hit> all;
  all.reserve(m_patches);
  for (uint32_t f = 0; f < m_files.size(); ++f) {
    for (uint16_t p = 0; p < m_files[f].count; ++p) {
      all.push_back({f, static_cast<uint8_t>(p), m_files[f].first + p});
    }
  }
  std::vector<std::vector<Hit>> out;
  for (const auto& group : GroupSameSounds(all.size(), [&](std::size_t i) {
         PatchSound sound;
         std::memcpy(sound.data(), soundAt(all[i].patch), kSoundBytes);
         return sound;
       })) {
    std::vector<Hit>& hits = out.emplace_back();
    hits.reserve(group.size());
    for (const std::size_t i : group) hits.push_back(all[i]);
  }
  return out;
}

std::string PatchIndex::name(const Hit& hit) const {
  std::string n(nameAt(hit.patch), kNameLength);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\0')) n.pop_back();
  return n;
}

PatchRecord PatchIndex::patch(const Hit& hit) const {
  PatchRecord p;
  p.strName.assign(nameAt(hit.patch), kNameLength);
  const uint8_t* s = soundAt(hit.patch);
  for (const PatchFieldInfo& f : kPatchFields) {
    if (!f.member.text) f.unpack(p, *s++);
  }
  return p;
}

}  // namespace vqx
