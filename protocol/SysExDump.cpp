/*
 * Converts between the editor's patch library and mapping table and the preamp's system-exclusive
 * dump, in both directions. Building walks the field table to flatten every patch into a ten-byte
 * slot, lays the slots end to end as one 1024-byte stream cut into eight checksummed blocks, and
 * adds the mapping table's To and Out values as blocks 9 and 10 inside the fixed header and
 * closing F7. Taking a dump reads the same slots back through the same field table. CompareDump
 * runs that same path on copies. The LibraryDocument wrappers run both directions under ErrorTrap.
 */
#include "protocol/SysExDump.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <utility>

#include "core/PatchFields.h"
#include "support/clsLogFile.h"

namespace vqx {

namespace {

constexpr std::array<uint8_t, 5> kHeader = {0xF0, 0x00, 0x20, 0x16, 0x01};
constexpr std::size_t kSlotSize = 10;
constexpr std::size_t kStreamMarker = 1000;  // the preamp's dump carries 0x24 after patch 99
constexpr uint8_t kMarkerValue = 0x24;
// Block 9 begins at 5 + 131 × 8 = 1053, and its data follows the 01 and the block number, so it
// starts at 1055.
constexpr std::size_t kToOffset = 1055;
// Block 10 begins at 5 + 131 × 9 = 1184, and its data starts two bytes later, at 1186.
constexpr std::size_t kOutOffset = 1186;

uint8_t clampTo(uint8_t v, uint8_t lo, uint8_t hi) {
  return std::clamp(v, lo, hi);
}

// The byte a field puts in its slot: its value held to the range the preamp accepts, or the
// byte the channel and Bass Shift share.
inline uint8_t slotCode(const PatchFieldInfo& f, const PatchRecord& p) {
  // Channel and Bass Shift share one slot byte, so whichever of the two is visited writes the same
  // combined byte there.
  switch (f.code) {
    case SlotCode::ChannelPart:
    case SlotCode::BassShiftPart: {
      constexpr const PatchFieldInfo* channel = FindField(PatchField::Channel);
      constexpr const PatchFieldInfo* bassShift = FindField(PatchField::BassShift);
      return ChannelCode(static_cast<uint8_t>(channel->get(p)),
                         static_cast<int16_t>(bassShift->get(p)));
    }
    default:
      // A value outside the field's range is sent as the nearest bound: with hi 99, a stored 120
      // goes out as 99.
      return static_cast<uint8_t>(std::clamp(f.get(p), f.lo, f.hi));
  }
}

// Field `I`'s share of its slot byte.
template <typename I>
inline void takeSlotCode(I, uint8_t code, PatchRecord& p) {
  constexpr const PatchFieldInfo& f = kPatchFields[I::value];
  // Each of the two sharing fields decodes the whole byte and keeps only its own part, so the
  // order the fields are visited in does not matter.
  if constexpr (f.code == SlotCode::ChannelPart || f.code == SlotCode::BassShiftPart) {
    uint8_t channel = 0;
    int16_t bassShift = kOff;
    DecodeChannelCode(code, channel, bassShift);
    if constexpr (f.code == SlotCode::ChannelPart) {
      f.set(p, channel);
    } else {
      f.set(p, bassShift);
    }
  } else if constexpr (f.member.byte != nullptr) {
    p.*(f.member.byte) = code;
  } else {
    f.set(p, code);
  }
}

// Slot bytes 0 to 7 of a patch.
std::array<uint8_t, kSlotSize> slotOf(const PatchRecord& p) {
  // Zero-initialised, so a slot byte no field maps to goes out as 0.
  std::array<uint8_t, kSlotSize> slot{};
  ForEachField([&](auto i) {
    constexpr const PatchFieldInfo& f = kPatchFields[i];
    if constexpr (f.slotByte >= 0) slot[static_cast<std::size_t>(f.slotByte)] = slotCode(f, p);
  });
  return slot;
}

// The 1024 data bytes of blocks 1 to 8 in one run: ten bytes a patch, then the marker.
std::array<uint8_t, kBlockData * kPatchBlocks> patchStream(const PatchLibraryTable& library) {
  // Zero-initialised, so stream bytes 1001 to 1023, after the marker, stay 0.
  std::array<uint8_t, kBlockData * kPatchBlocks> stream{};
  for (int p = 0; p < kPatchCount; ++p) {
    const auto slot = slotOf(library[p]);
    // Patch p fills stream bytes 10p to 10p+9. Slots can straddle blocks: patch 12 spans 120 to
    // 129, across blocks 1 and 2.
    std::copy(slot.begin(), slot.end(), stream.begin() + kSlotSize * static_cast<std::size_t>(p));
  }
  stream[kStreamMarker] = kMarkerValue;
  return stream;
}

void writeBlock(uint8_t* block, int k, const uint8_t* data) {
  block[0] = 0x01;
  block[1] = static_cast<uint8_t>(k);
  unsigned sum = 0;
  for (std::size_t j = 0; j < kBlockData; ++j) {
    block[2 + j] = data[j];
    sum += data[j];
  }
  // The checksum is the data sum modulo 128, so it stays below 0x80: data summing to 300 gives 44.
  block[2 + kBlockData] = static_cast<uint8_t>(sum % 128);
}

void writeMappingBlock(uint8_t* block, int k, const MappingTableTable& mapping) {
  std::array<uint8_t, kBlockData> data{};
  for (int m = 0; m < kMappingCount; ++m) {
    // Only the first kMappingCount data bytes are filled and the rest stay 0. Block 9 carries To,
    // held to 0–99; any other k carries Out, held to 0–127.
    data[static_cast<std::size_t>(m)] =
        k == 9 ? clampTo(mapping[m].To, 0, 99) : clampTo(mapping[m].Out, 0, 127);
  }
  writeBlock(block, k, data.data());
}

}  // namespace

uint8_t ChannelCode(uint8_t channel, int16_t bassShift) {
  static constexpr std::array<uint8_t, 4> kOn = {8, 4, 9, 5};
  static constexpr std::array<uint8_t, 4> kOffCodes = {10, 6, 11, 7};
  // A channel above 3 yields 0, a code that neither table holds.
  if (channel > 3) return 0;
  return bassShift == vqx::kOn ? kOn[channel] : kOffCodes[channel];
}

void DecodeChannelCode(uint8_t code, uint8_t& channel, int16_t& bassShift) {
  // Only the low nibble counts. Bit 1 selects Bass Shift off; bit 0 splits channels 2 and 3 from 0
  // and 1. For example, low 0x0A has bit 0 clear and is above 6, so it gives channel 0 with kOff.
  const uint8_t low = code & 0x0F;
  if (low & 0x01) {
    channel = (low & 0x04) ? 3 : 2;
  } else {
    channel = low > 6 ? 0 : 1;
  }
  bassShift = (low & 0x02) ? kOff : kOn;
}

int BlockOfPatchByte(int patch, int slotByte) {
  // For patch 12, slot byte 8: (120 + 8) / 128 + 1 = block 2.
  return (patch * static_cast<int>(kSlotSize) + slotByte) / static_cast<int>(kBlockData) + 1;
}

SysExBytes BuildSysEx(const PatchLibraryTable& library, const MappingTableTable& mapping, int n) {
  if (n < 0 || n > kDumpBlocks) throw VqxError(err::kInvalidCall);
  // The whole dump is 5 + 10 × 131 + 1 = 1316 bytes; one block's message is 5 + 131 + 1 = 137.
  SysExBytes out(n == 0 ? kDumpSize : kBlockMessageSize, 0);
  std::copy(kHeader.begin(), kHeader.end(), out.begin());
  const auto stream = patchStream(library);
  // The data of block k starts at stream byte 128 × (k − 1).
  const auto blockData = [&](int k) {
    return stream.data() + kBlockData * static_cast<std::size_t>(k - 1);
  };
  if (n == 0) {
    for (int k = 1; k <= kPatchBlocks; ++k) {
      writeBlock(out.data() + 5 + kBlockSize * static_cast<std::size_t>(k - 1), k, blockData(k));
    }
    writeMappingBlock(out.data() + 5 + kBlockSize * 8, 9, mapping);
    writeMappingBlock(out.data() + 5 + kBlockSize * 9, 10, mapping);
  } else if (n <= kPatchBlocks) {
    // A single block sits at offset 5 under its own number, in the same frame the whole dump uses.
    writeBlock(out.data() + 5, n, blockData(n));
  } else {
    writeMappingBlock(out.data() + 5, n, mapping);
  }
  out.back() = 0xF7;
  return out;
}

std::vector<int> ChangedBlocks(const SysExBytes& before, const SysExBytes& after) {
  std::vector<int> blocks;
  // When either side has another size, all ten blocks are reported, so the caller sends
  // everything.
  if (before.size() != kDumpSize || after.size() != kDumpSize) {
    for (int k = 1; k <= kDumpBlocks; ++k) blocks.push_back(k);
    return blocks;
  }
  for (int k = 1; k <= kDumpBlocks; ++k) {
    // Block k begins at 5 + 131 × (k − 1). The comparison covers the block number and checksum as
    // well as the data.
    const std::size_t at = 5 + kBlockSize * static_cast<std::size_t>(k - 1);
    if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(at),
                    before.begin() + static_cast<std::ptrdiff_t>(at + kBlockSize),
                    after.begin() + static_cast<std::ptrdiff_t>(at))) {
      blocks.push_back(k);
    }
  }
  return blocks;
}

SysExBytes VQXToSysEx(const LibraryDocument& library, uint8_t n) {
  SysExBytes dump;
  // When the trapped work fails, the dump is cleared and the caller gets an empty vector. n = 0
  // builds the whole dump.
  if (!ErrorTrap("VQXToSysEx", "modFileHandling", [&] {
        // The mapping blocks exist only inside the whole dump: nothing of the editor's may send
        // one alone.
        if (n > kPatchBlocks) throw VqxError(err::kInvalidCall, "A mapping block never goes alone");
        dump = BuildSysEx(library.PatchLibrary(), library.MappingTable(), n);
      })) {
    dump.clear();
  }
  return dump;
}

std::string GeneratedName(int p) {
  return FitName("Patch " + std::to_string(p));
}

bool HoldsOwnNames(const PatchLibraryTable& library) {
  for (int p = 0; p < kPatchCount; ++p) {
    const std::string& name = library[p].strName;
    // A name counts as the user's own only when it matches neither name of its own slot, so a
    // generated name moved to another slot still counts.
    if (name != GeneratedName(p) && name != DefaultPatch(p).strName) return true;
  }
  return false;
}

Outcome TakeSysEx(std::string_view dump, PatchLibraryTable& library, MappingTableTable& mapping,
                  KeepNames names) {
  // Only a lower bound is checked: bytes beyond 1316 are ignored.
  if (dump.size() < kDumpSize) {
    return Outcome::Failed(
        err::kInvalidCall,
        QStringLiteral("The dump is too short: %1 of %2 bytes").arg(dump.size()).arg(kDumpSize));
  }
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(dump[i]); };
  for (std::size_t i = 0; i < kHeader.size(); ++i) {
    // Only the five header bytes and the last byte are checked; block numbers and checksums are
    // not.
    if (byte(i) != kHeader[i]) return Outcome::Refused(QString::fromLatin1(kDumpCorruptMessage));
  }
  if (byte(kDumpSize - 1) != 0xF7)
    return Outcome::Refused(QString::fromLatin1(kDumpCorruptMessage));

  // Stream byte s sits after the 5 header bytes and the first block's two leading bytes, and each
  // earlier block adds its checksum plus the next block's two leading bytes. For s = 128: 7 + 128
  // + 3 = 138, which is block 2's first data byte.
  const auto streamByte = [&](std::size_t s) { return byte(7 + s + 3 * (s / kBlockData)); };
  for (int p = 0; p < kPatchCount; ++p) {
    const std::size_t base = kSlotSize * static_cast<std::size_t>(p);
    PatchRecord& r = library[p];
    // Names are reset before the values are read, slot by slot.
    if (names == KeepNames::No) r.strName = GeneratedName(p);
    ForEachField([&](auto i) {
      constexpr const PatchFieldInfo& f = kPatchFields[i];
      if constexpr (f.slotByte >= 0)
        takeSlotCode(i, streamByte(base + static_cast<std::size_t>(f.slotByte)), r);
    });
  }
  for (int m = 0; m < kMappingCount; ++m) {
    // To and Out are read straight from the data of blocks 9 and 10.
    mapping[m].To = byte(kToOffset + static_cast<std::size_t>(m));
    mapping[m].Out = byte(kOutOffset + static_cast<std::size_t>(m));
  }
  return Outcome::Success();
}

Outcome SyxToVQX(LibraryDocument& library, std::string_view dump, const QString& step,
                 KeepNames names) {
  Outcome result;
  const bool ran = ErrorTrap("SyxToVQX", "modFileHandling", [&] {
    // The take works on copies, so the library changes, as one history step named `step`, only
    // when the whole take succeeds.
    PatchLibraryTable patches = library.PatchLibrary();
    MappingTableTable mapping = library.MappingTable();
    result = TakeSysEx(dump, patches, mapping, names);
    if (result.ok) library.replace(patches, mapping, step);
    // A failure with number 0 is returned without being logged.
    if (!result.ok && result.number != 0) {
      oError().SimpleError(result.number, result.message.toStdString(), "SyxToVQX",
                           "modFileHandling");
    }
  });
  // When ErrorTrap reports a failure, whatever `result` held is replaced by kInternal.
  if (!ran) return Outcome::Failed(err::kInternal, QStringLiteral("The dump could not be taken"));
  return result;
}

std::optional<DumpDifferences> CompareDump(std::string_view dump, const PatchLibraryTable& library,
                                           const MappingTableTable& mapping) {
  // The library's names go along, so that only the values can differ.
  PatchLibraryTable taken = library;
  MappingTableTable takenMapping = mapping;
  // A dump that is too short or refused gives nullopt rather than differences.
  if (!TakeSysEx(dump, taken, takenMapping, KeepNames::Yes)) return std::nullopt;
  DumpDifferences differences;
  for (int p = 0; p < kPatchCount; ++p) {
    // Whole records are compared; the names match because they were kept.
    if (!(taken[p] == library[p])) differences.patches.push_back(p);
  }
  differences.mapping = !(takenMapping == mapping);
  return differences;
}

}  // namespace vqx
