// The patch index's cache file as another run, a damaged disk or anyone at all may leave it,
// read back by PatchIndex. Whatever the reader takes is then used as the find window and
// vqxtool use it: searched, its equal sounds listed and every patch it names read, so that no
// file that passes the reader's checks can send a search out of bounds.
//
// Input: the bytes of a cache file. They are taken as they are (where the checksum refuses
// nearly all of them) and with the checksum put right, so that the checks behind it are
// reached; the second through a file too, as load() reads one. The input's last bytes are also
// searched for, so that the fuzzer steers the searches as it steers the file.
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/PatchRecord.h"
#include "files/PatchIndex.h"
#include "fuzz/FuzzSupport.h"
#include "support/TextCodec.h"

using namespace vqx;

namespace {

constexpr std::size_t kQueryBytes = 4;

std::shared_ptr<const char[]> copyOf(const char* data, std::size_t size) {
  std::shared_ptr<char[]> bytes(new char[std::max<std::size_t>(size, 1)]);
  if (size) std::memcpy(bytes.get(), data, size);
  return bytes;
}

// What a taken index must hold to, whatever bytes it came from.
void CheckHit(const PatchIndex& index, const PatchIndex::Hit& h) {
  const auto& files = index.files();
  FUZZ_REQUIRE(h.file < files.size());
  const PatchIndex::File& f = files[h.file];
  FUZZ_REQUIRE(h.index < f.count && h.patch == f.first + h.index);
  const std::string name = index.name(h);
  FUZZ_REQUIRE(name.size() <= kNameLength);
  const PatchRecord p = index.patch(h);
  FUZZ_REQUIRE(p.strName.size() == kNameLength);
  FUZZ_REQUIRE(p.strName.compare(0, name.size(), name) == 0);
}

void CheckHits(const PatchIndex& index, const std::vector<PatchIndex::Hit>& hits) {
  for (std::size_t i = 0; i < hits.size(); ++i) {
    CheckHit(index, hits[i]);
    // In file and patch order, each patch once.
    FUZZ_REQUIRE(i == 0 || hits[i - 1].patch < hits[i].patch);
  }
}

// Everything the index answers, checked, in one list to compare two reads of the same bytes by.
std::vector<uint32_t> Use(const PatchIndex& index, const QString& steered) {
  const auto& files = index.files();
  std::size_t patches = 0;
  for (const PatchIndex::File& f : files) {
    FUZZ_REQUIRE(f.first == patches && f.count <= kPatchCount && !f.path.isEmpty());
    patches += f.count;
  }
  std::vector<uint32_t> answers;
  const auto all = index.find(QString());
  FUZZ_REQUIRE(all.size() == patches);
  CheckHits(index, all);
  for (const QString& q :
       {QStringLiteral("a"), QStringLiteral("E"), QStringLiteral(" "), QStringLiteral("."),
        QStringLiteral("0"), QStringLiteral("ss"), steered}) {
    const auto hits = index.find(q);
    CheckHits(index, hits);
    FUZZ_REQUIRE(hits.size() <= patches);
    answers.push_back(static_cast<uint32_t>(hits.size()));
    for (const auto& h : hits) answers.push_back(h.patch);
  }
  std::set<uint32_t> grouped;
  for (const auto& group : index.duplicates()) {
    FUZZ_REQUIRE(group.size() >= 2);
    CheckHits(index, group);
    const PatchRecord first = index.patch(group.front());
    for (const auto& h : group) {
      FUZZ_REQUIRE(grouped.insert(h.patch).second);
      PatchRecord p = index.patch(h);
      p.strName = first.strName;
      FUZZ_REQUIRE(p == first);
      answers.push_back(h.patch);
    }
    answers.push_back(~uint32_t{0});
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vqxfuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  const std::size_t queryBytes = std::min(size, kQueryBytes);
  const QString steered = FromAnsi(std::string_view(bytes + size - queryBytes, queryBytes));

  PatchIndex raw;
  const bool rawTaken = raw.loadBytes(copyOf(bytes, size), size);
  if (!rawTaken) FUZZ_REQUIRE(raw.files().empty() && raw.find(QString()).empty());
  const std::vector<uint32_t> rawAnswers = Use(raw, steered);

  std::string sealed(bytes, size);
  PatchIndex::SealCacheBytes(sealed.data(), sealed.size());
  PatchIndex fromBytes;
  const bool taken = fromBytes.loadBytes(copyOf(sealed.data(), sealed.size()), sealed.size());
  // Bytes whose checksum was right are the same bytes sealed.
  FUZZ_REQUIRE(!rawTaken || (taken && sealed == std::string_view(bytes, size)));
  const std::vector<uint32_t> answers = Use(fromBytes, steered);
  if (rawTaken) FUZZ_REQUIRE(answers == rawAnswers);

  // The same bytes as a file, read as the find window and vqxtool read theirs.
  const QString path = vqxfuzz::WriteInput(QStringLiteral("index.bin"), sealed);
  PatchIndex fromFile;
  fromFile.load(path);
  FUZZ_REQUIRE(!fromFile.cacheChanged(path));
  FUZZ_REQUIRE(fromFile.files().size() == fromBytes.files().size());
  FUZZ_REQUIRE(Use(fromFile, steered) == answers);
  // A copy shares the bytes read and answers alike after the first is gone.
  const PatchIndex copy = fromFile;
  fromFile = PatchIndex();
  FUZZ_REQUIRE(Use(copy, steered) == answers);
  QFile::remove(path);
  return 0;
}
