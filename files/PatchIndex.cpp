#include "files/PatchIndex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "files/LibrarySource.h"
#include "support/FileName.h"
#include "support/SafeFile.h"
#include "support/TextCodec.h"

namespace vqx {

namespace {

constexpr char kMagic[8] = {'V', 'Q', 'X', 'I', 'D', 'X', '0', '1'};
// Far beyond any index of real backups; a larger cache file is not ours.
constexpr qint64 kMaxCacheBytes = qint64{1} << 30;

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

// What each byte of a name folds to.
const std::array<std::string, 256>& byteFolds() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      // A control character (a NUL above all) would end the name's slot.
      if (b < 0x20 || b == 0x7F) {
        t[b] = " ";
        continue;
      }
      const auto folded = FoldForFind(FromAnsi(std::string_view(&c, 1)));
      t[b] = folded && !folded->empty() ? *folded : std::string(1, c);
    }
    return t;
  }();
  return table;
}

struct Compact {
  std::array<char, kNameLength> name;
  std::array<uint8_t, 9> sound;
};

Compact compact(const PatchRecord& p) {
  Compact c{};
  std::memcpy(c.name.data(), p.strName.data(), std::min(p.strName.size(), kNameLength));
  c.sound = {p.bytChannel, static_cast<uint8_t>(p.bolBassShift == kOff ? 0 : 1),
             p.bytVolume,  p.bytGain,
             p.bytBass,    p.bytMiddle,
             p.bytTreble,  p.bytPresence,
             p.bytEffect};
  return c;
}

struct Found {
  QByteArray path;
  struct stat st;
};

void walk(const QByteArray& path, std::vector<Found>& found, int depth) {
  // Links to folders are not followed: a link back up would never end.
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (depth > 64) return;
    DIR* dir = ::opendir(path.constData());
    if (!dir) return;
    std::vector<QByteArray> entries;
    while (const dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      entries.push_back(path + '/' + QByteArray(e->d_name));
    }
    ::closedir(dir);
    for (const QByteArray& entry : entries) walk(entry, found, depth + 1);
    return;
  }
  if (KindOfFile(NameFromBytes(path)) == LibraryKind::Unknown) return;
  if (S_ISLNK(st.st_mode) && ::stat(path.constData(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) return;
  found.push_back({path, st});
}

int64_t nanoseconds(const timespec& t) {
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

QByteArray absoluteBytes(const QString& root) {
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

template <typename T>
void put(QByteArray& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putBytes(QByteArray& out, const QByteArray& bytes) {
  put(out, static_cast<uint32_t>(bytes.size()));
  out.append(bytes);
}

class Reader {
 public:
  explicit Reader(const QByteArray& data) : m_data(data) {}
  template <typename T>
  bool get(T& value) {
    if (m_pos + qsizetype(sizeof value) > m_data.size()) return false;
    std::memcpy(&value, m_data.constData() + m_pos, sizeof value);
    m_pos += sizeof value;
    return true;
  }
  bool getBytes(QByteArray& bytes) {
    uint32_t n = 0;
    if (!get(n) || m_pos + qsizetype(n) > m_data.size()) return false;
    bytes = m_data.mid(m_pos, n);
    m_pos += n;
    return true;
  }
  bool getRaw(void* to, std::size_t n) {
    if (m_pos + qsizetype(n) > m_data.size()) return false;
    std::memcpy(to, m_data.constData() + m_pos, n);
    m_pos += static_cast<qsizetype>(n);
    return true;
  }
  bool atEnd() const { return m_pos == m_data.size(); }

 private:
  const QByteArray& m_data;
  qsizetype m_pos = 0;
};

}  // namespace

std::optional<std::string> FoldForFind(const QString& text) {
  const QString folded = foldUnicode(text);
  const std::string bytes = ToAnsi(folded);
  // A character without a byte of its own becomes "?" there, and no name holds it.
  if (FromAnsi(bytes) != folded) return std::nullopt;
  return bytes;
}

QString PatchIndex::CacheFileFor(const QStringList& roots) {
  QStringList sorted;
  for (const QString& r : roots) sorted << NameFromBytes(absoluteBytes(r));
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

void PatchIndex::clear() {
  m_files.clear();
  m_names.clear();
  m_sounds.clear();
  m_fileOf.clear();
  m_indexOf.clear();
  m_folded.clear();
}

void PatchIndex::load(const QString& cacheFile) {
  clear();
  QByteArray data;
  if (!ReadWholeFile(cacheFile, kMaxCacheBytes, data).ok()) return;
  Reader in(data);
  char magic[8];
  uint32_t fileCount = 0;
  uint32_t patchCount = 0;
  if (!in.getRaw(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !in.get(fileCount) ||
      !in.get(patchCount) || patchCount > 100u * (fileCount + 1u)) {
    return;
  }
  std::vector<File> files;
  uint32_t expected = 0;
  for (uint32_t i = 0; i < fileCount; ++i) {
    File f;
    QByteArray path;
    QByteArray problem;
    if (!in.getBytes(path) || !in.get(f.size) || !in.get(f.modified) || !in.get(f.changed) ||
        !in.get(f.inode) || !in.get(f.first) || !in.get(f.count) || !in.getBytes(problem) ||
        f.first != expected || f.count > kPatchCount) {
      return;
    }
    expected += f.count;
    f.path = NameFromBytes(path);
    f.problem = QString::fromUtf8(problem);
    files.push_back(std::move(f));
  }
  if (expected != patchCount) return;
  m_names.resize(patchCount);
  m_sounds.resize(patchCount);
  m_indexOf.resize(patchCount);
  if (!in.getRaw(m_names.data(), patchCount * kNameLength) ||
      !in.getRaw(m_sounds.data(), patchCount * kSoundBytes) ||
      !in.getRaw(m_indexOf.data(), patchCount) || !in.atEnd()) {
    clear();
    return;
  }
  m_files = std::move(files);
  m_fileOf.resize(patchCount);
  for (uint32_t f = 0; f < m_files.size(); ++f) {
    std::fill_n(m_fileOf.begin() + m_files[f].first, m_files[f].count, f);
  }
  // The folded names are made again rather than kept: as fast as reading them, and half the
  // file.
  foldNames();
  m_dirty = false;
}

QString PatchIndex::save(const QString& cacheFile) {
  if (!m_dirty) return {};
  QByteArray out;
  out.reserve(static_cast<qsizetype>(16 + m_files.size() * 64 + m_names.size() * 25));
  out.append(kMagic, 8);
  put(out, static_cast<uint32_t>(m_files.size()));
  put(out, static_cast<uint32_t>(m_names.size()));
  for (const File& f : m_files) {
    putBytes(out, NameBytes(f.path));
    put(out, f.size);
    put(out, f.modified);
    put(out, f.changed);
    put(out, f.inode);
    put(out, f.first);
    put(out, f.count);
    putBytes(out, f.problem.toUtf8());
  }
  out.append(reinterpret_cast<const char*>(m_names.data()),
             static_cast<qsizetype>(m_names.size() * kNameLength));
  out.append(reinterpret_cast<const char*>(m_sounds.data()),
             static_cast<qsizetype>(m_sounds.size() * kSoundBytes));
  out.append(reinterpret_cast<const char*>(m_indexOf.data()),
             static_cast<qsizetype>(m_indexOf.size()));
  QDir().mkpath(QFileInfo(cacheFile).absolutePath());
  const FileStatus s = WriteWholeFile(cacheFile, out);
  if (!s.ok()) return s.reason;
  m_dirty = false;
  return {};
}

PatchIndex::Refresh PatchIndex::refresh(const QStringList& roots, int threads) {
  std::vector<Found> found;
  for (const QString& root : roots) walk(absoluteBytes(root), found, 0);
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.path < b.path; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Found& a, const Found& b) { return a.path == b.path; }),
              found.end());

  std::unordered_map<QString, std::size_t> known;
  for (std::size_t i = 0; i < m_files.size(); ++i) known.emplace(m_files[i].path, i);

  Refresh r;
  r.files = static_cast<int>(found.size());
  std::vector<File> files(found.size());
  // Where each file's patches come from: the index as it stands, or a read.
  std::vector<std::ptrdiff_t> reuse(found.size(), -1);
  std::vector<std::vector<Compact>> read(found.size());
  std::vector<std::size_t> toRead;
  for (std::size_t i = 0; i < found.size(); ++i) {
    File& f = files[i];
    const struct stat& st = found[i].st;
    f.path = NameFromBytes(found[i].path);
    f.size = st.st_size;
    f.modified = nanoseconds(st.st_mtim);
    f.changed = nanoseconds(st.st_ctim);
    f.inode = st.st_ino;
    const auto it = known.find(f.path);
    if (it != known.end()) {
      const File& old = m_files[it->second];
      if (old.size == f.size && old.modified == f.modified && old.changed == f.changed &&
          old.inode == f.inode) {
        f.problem = old.problem;
        reuse[i] = static_cast<std::ptrdiff_t>(it->second);
        continue;
      }
    }
    toRead.push_back(i);
  }
  r.gone = static_cast<int>(m_files.size() - (found.size() - toRead.size()));
  if (toRead.empty() && r.gone == 0) return r;

  // Reading and parsing is the cost of a cold index; the files share nothing, so every core
  // takes a share.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t n = next++; n < toRead.size(); n = next++) {
      const std::size_t i = toRead[n];
      LoadedLibrary library;
      const Outcome outcome = LoadLibrarySource(files[i].path, library);
      if (!outcome) {
        files[i].problem = outcome.message.isEmpty() ? QStringLiteral("refused") : outcome.message;
        continue;
      }
      auto& mine = read[i];
      mine.reserve(static_cast<std::size_t>(library.patchCount));
      for (int p = 0; p < library.patchCount; ++p) mine.push_back(compact(library.patches[p]));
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
    if (!files[i].problem.isEmpty()) ++r.failed;
  }

  std::size_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    total += reuse[i] >= 0 ? m_files[static_cast<std::size_t>(reuse[i])].count : read[i].size();
  }
  std::vector<std::array<char, kNameLength>> names;
  std::vector<std::array<uint8_t, kSoundBytes>> sounds;
  std::vector<uint32_t> fileOf;
  std::vector<uint8_t> indexOf;
  names.reserve(total);
  sounds.reserve(total);
  fileOf.reserve(total);
  indexOf.reserve(total);
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].first = static_cast<uint32_t>(names.size());
    if (reuse[i] >= 0) {
      const File& old = m_files[static_cast<std::size_t>(reuse[i])];
      names.insert(names.end(), m_names.begin() + old.first,
                   m_names.begin() + old.first + old.count);
      sounds.insert(sounds.end(), m_sounds.begin() + old.first,
                    m_sounds.begin() + old.first + old.count);
      files[i].count = old.count;
    } else {
      for (const Compact& c : read[i]) {
        names.push_back(c.name);
        sounds.push_back(c.sound);
      }
      files[i].count = static_cast<uint16_t>(read[i].size());
      std::vector<Compact>().swap(read[i]);
    }
    fileOf.insert(fileOf.end(), files[i].count, static_cast<uint32_t>(i));
    for (uint16_t p = 0; p < files[i].count; ++p) indexOf.push_back(static_cast<uint8_t>(p));
  }
  m_files = std::move(files);
  m_names = std::move(names);
  m_sounds = std::move(sounds);
  m_fileOf = std::move(fileOf);
  m_indexOf = std::move(indexOf);
  foldNames();
  m_dirty = true;
  return r;
}

void PatchIndex::foldNames() {
  const auto& folds = byteFolds();
  m_folded.assign(m_names.size() * kFoldWidth, '\0');
  for (std::size_t p = 0; p < m_names.size(); ++p) {
    char* slot = m_folded.data() + p * kFoldWidth;
    for (const char c : m_names[p]) {
      const std::string& f = folds[static_cast<uint8_t>(c)];
      std::memcpy(slot, f.data(), f.size());
      slot += f.size();
    }
  }
}

std::vector<PatchIndex::Hit> PatchIndex::find(const QString& text) const {
  std::vector<Hit> hits;
  const auto query = FoldForFind(text);
  if (!query) return hits;
  const auto hit = [&](std::size_t p) {
    hits.push_back({m_fileOf[p], m_indexOf[p], static_cast<uint32_t>(p)});
  };
  if (query->empty()) {
    for (std::size_t p = 0; p < m_names.size(); ++p) hit(p);
    return hits;
  }
  if (query->size() >= kFoldWidth) return hits;
  const char* base = m_folded.data();
  const std::size_t size = m_folded.size();
  std::size_t pos = 0;
  while (pos < size) {
    const void* at = ::memmem(base + pos, size - pos, query->data(), query->size());
    if (!at) break;
    const std::size_t slot =
        static_cast<std::size_t>(static_cast<const char*>(at) - base) / kFoldWidth;
    hit(slot);
    pos = (slot + 1) * kFoldWidth;
  }
  return hits;
}

std::vector<std::vector<PatchIndex::Hit>> PatchIndex::duplicates() const {
  struct SoundHash {
    std::size_t operator()(const std::array<uint8_t, kSoundBytes>& s) const {
      std::size_t h = 1469598103934665603ull;
      for (const uint8_t b : s) h = (h ^ b) * 1099511628211ull;
      return h;
    }
  };
  std::unordered_map<std::array<uint8_t, kSoundBytes>, std::vector<uint32_t>, SoundHash> groups;
  groups.reserve(m_sounds.size());
  for (std::size_t p = 0; p < m_sounds.size(); ++p) {
    groups[m_sounds[p]].push_back(static_cast<uint32_t>(p));
  }
  std::vector<std::vector<Hit>> out;
  for (const auto& [sound, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<Hit> group;
    group.reserve(members.size());
    for (const uint32_t p : members) group.push_back({m_fileOf[p], m_indexOf[p], p});
    out.push_back(std::move(group));
  }
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.front().patch < b.front().patch; });
  return out;
}

std::string PatchIndex::name(const Hit& hit) const {
  std::string n(m_names[hit.patch].data(), kNameLength);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\0')) n.pop_back();
  return n;
}

PatchRecord PatchIndex::patch(const Hit& hit) const {
  PatchRecord p;
  p.strName.assign(m_names[hit.patch].data(), kNameLength);
  const auto& s = m_sounds[hit.patch];
  p.bytChannel = s[0];
  p.bolBassShift = s[1] ? kOn : kOff;
  p.bytVolume = s[2];
  p.bytGain = s[3];
  p.bytBass = s[4];
  p.bytMiddle = s[5];
  p.bytTreble = s[6];
  p.bytPresence = s[7];
  p.bytEffect = s[8];
  return p;
}

}  // namespace vqx
