// The spreadsheet export of a library whose names and values came from a file or a dump: any
// byte in the names, any value in the fields. The file is read back record by record.
//
// Input: for each patch in turn, 15 name bytes, then channel, Bass Shift (two bytes, low
// first), volume, gain, bass, middle, treble, presence and effect. Patches past the end of the
// input keep their defaults.
#include <QFile>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/LibraryDocument.h"
#include "core/modMain.h"
#include "files/modFileHandling.h"
#include "fuzz/FuzzSupport.h"

using namespace vqx;

namespace {

constexpr std::size_t kPatchBytes = kNameLength + 10;
constexpr int kFirstPagePatches = 50;
constexpr unsigned kSecondHeaderRow = 51;  // counted from 0, as the file counts
constexpr unsigned kRows = kPatchCount + 2;
constexpr std::array<const char*, 10> kTitles = {"TITLE", "MODE", "B/S",  "VOL",  "GAIN",
                                                 "BASS",  "MID",  "TREB", "PRES", "FX"};

void FillLibrary(const uint8_t* data, std::size_t size, PatchLibraryTable& library) {
  for (int p = 0; p < kPatchCount && (p + 1) * kPatchBytes <= size; ++p) {
    const uint8_t* in = data + static_cast<std::size_t>(p) * kPatchBytes;
    PatchRecord& r = library[p];
    r.strName.assign(reinterpret_cast<const char*>(in), kNameLength);
    in += kNameLength;
    r.bytChannel = in[0];
    r.bolBassShift = static_cast<int16_t>(in[1] | (in[2] << 8));
    r.bytVolume = in[3];
    r.bytGain = in[4];
    r.bytBass = in[5];
    r.bytMiddle = in[6];
    r.bytTreble = in[7];
    r.bytPresence = in[8];
    r.bytEffect = in[9];
  }
}

std::array<std::string, 10> RowOf(int n, const PatchRecord& p) {
  return {std::to_string(n) + " " + p.strName,
          std::string(ChannelText(p.bytChannel)),
          std::string(BassShiftToText(p.bolBassShift)),
          std::to_string(p.bytVolume),
          std::to_string(p.bytGain),
          std::to_string(p.bytBass - 7),
          std::to_string(p.bytMiddle - 7),
          std::to_string(p.bytTreble - 7),
          std::to_string(p.bytPresence - 7),
          std::to_string(p.bytEffect)};
}

unsigned Le16(const QByteArray& b, qsizetype at) {
  return static_cast<uint8_t>(b[at]) | static_cast<unsigned>(static_cast<uint8_t>(b[at + 1])) << 8;
}

// The text cells of the file, row by row; the walk itself checks that the records fill the
// file exactly, from the start record to the end record.
std::vector<std::optional<std::string>> ReadLabels(const QByteArray& file) {
  static const QByteArray kBof("\x09\x00\x04\x00\x02\x00\x10\x00", 8);
  FUZZ_REQUIRE(file.startsWith(kBof));
  std::vector<std::optional<std::string>> labels(kRows * 10);
  qsizetype at = 0;
  unsigned number = 0;
  while (at < file.size()) {
    FUZZ_REQUIRE(at + 4 <= file.size());
    number = Le16(file, at);
    const qsizetype length = Le16(file, at + 2);
    const qsizetype data = at + 4;
    FUZZ_REQUIRE(data + length <= file.size());
    if (number == 0x0004) {
      FUZZ_REQUIRE(length >= 8 && static_cast<uint8_t>(file[data + 7]) == length - 8);
      const unsigned row = Le16(file, data);
      const unsigned column = Le16(file, data + 2);
      FUZZ_REQUIRE(row < kRows && column < 10);
      std::optional<std::string>& cell = labels[row * 10 + column];
      FUZZ_REQUIRE(!cell);
      cell = file.mid(data + 8, length - 8).toStdString();
    }
    at = data + length;
  }
  FUZZ_REQUIRE(number == 0x000A);
  return labels;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vqxfuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LibraryDocument library;
  PatchLibraryTable patches = library.PatchLibrary();
  FillLibrary(data, size, patches);
  library.replace(patches, library.MappingTable(), QStringLiteral("fuzz"));

  const QString path = vqxfuzz::WriteInput(QStringLiteral("library.xls"), {});
  const Outcome outcome = WriteXLS(library, path);
  if (!outcome.ok) {
    FUZZ_REQUIRE(outcome.number != 0 && !outcome.message.isEmpty());
    return 0;
  }
  QFile file(path);
  FUZZ_REQUIRE(file.open(QIODevice::ReadOnly));
  const auto labels = ReadLabels(file.readAll());

  for (unsigned c = 0; c < 10; ++c) {
    FUZZ_REQUIRE(labels[c] == kTitles[c]);
    FUZZ_REQUIRE(labels[kSecondHeaderRow * 10 + c] == kTitles[c]);
  }
  for (int n = 0; n < kPatchCount; ++n) {
    const auto row = static_cast<unsigned>(n < kFirstPagePatches ? n + 1 : n + 2);
    const auto cells = RowOf(n, patches[n]);
    for (unsigned c = 0; c < 10; ++c) FUZZ_REQUIRE(labels[row * 10 + c] == cells[c]);
  }
  vqxfuzz::TrimLogNowAndThen();
  return 0;
}
