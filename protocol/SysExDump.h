#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/LibraryDocument.h"
#include "core/PatchRecord.h"
#include "support/Outcome.h"

namespace vqx {

// The preamp's whole memory as one system-exclusive message: F0 00 20 16 01, ten blocks of
// 131 bytes (01, block number, 128 data bytes, checksum), F7. Blocks 1 to 8 carry the patches
// as one stream of ten-byte slots, blocks 9 and 10 the To and Out bytes of the mapping table.
inline constexpr std::size_t kDumpSize = 1316;
inline constexpr std::size_t kBlockMessageSize = 137;
inline constexpr int kPatchBlocks = 8;
// Blocks 9 and 10 hold the mapping table's To and Out values.
inline constexpr int kDumpBlocks = 10;
inline constexpr std::size_t kBlockSize = 131;
inline constexpr std::size_t kBlockData = 128;

using SysExBytes = std::vector<uint8_t>;

inline constexpr const char* kDumpCorruptMessage = "SysEx-File is incorrupt!";

// The channel and the bass shift switch in the one byte the preamp keeps for them.
uint8_t ChannelCode(uint8_t channel, int16_t bassShift);
void DecodeChannelCode(uint8_t code, uint8_t& channel, int16_t& bassShift);

// The dump block (1 to 8) that holds slot byte `slotByte` of patch `patch`.
int BlockOfPatchByte(int patch, int slotByte);

// Builds the whole dump (n = 0) or the message of block n alone: a patch block (1 to 8) as the
// preamp takes it in real time, or a mapping block (9, 10) in the same frame, for sending a
// dump block by block. Every field is held to its range on the way, so that no data byte can
// reach 0x80. Raises for another n.
SysExBytes BuildSysEx(const PatchLibraryTable& library, const MappingTableTable& mapping, int n);
// The blocks (1 to 10) whose bytes differ between two whole dumps; all of them when either is
// no whole dump.
std::vector<int> ChangedBlocks(const SysExBytes& before, const SysExBytes& after);
// The same from the editor's library, under the error trap: empty after a failure, and for
// blocks 9 and 10, which the preamp takes only inside the whole dump.
SysExBytes VQXToSysEx(const LibraryDocument& library, uint8_t n);

// The dump carries no names. Taken in as it is, its patches are named "Patch 0" to "Patch 99";
// a library that holds names of the user's own may keep them instead, slot by slot.
enum class KeepNames : bool { No, Yes };
// The name patch `p` has in a library taken from a dump alone.
std::string GeneratedName(int p);
// Whether any patch has a name that neither a dump nor the start-up gave it in its slot.
bool HoldsOwnNames(const PatchLibraryTable& library);

// Takes a dump into the library and the mapping table: every value of every patch and every
// mapping entry is replaced. Only the six fixed bytes are checked; nothing changes when the
// dump is refused.
Outcome TakeSysEx(std::string_view dump, PatchLibraryTable& library, MappingTableTable& mapping,
                  KeepNames names = KeepNames::No);
// The same into the editor's library, as one step of its history named `step`; a dump that is
// too short is also logged.
Outcome SyxToVQX(LibraryDocument& library, std::string_view dump,
                 const QString& step = QStringLiteral("Import SysEx"),
                 KeepNames names = KeepNames::No);

// What taking a dump would change in a library, names aside: the patches whose values differ,
// in order, and whether the mapping table does.
struct DumpDifferences {
  std::vector<int> patches;
  bool mapping = false;
  bool none() const { return patches.empty() && !mapping; }
};
// Nothing for a dump that would be refused.
std::optional<DumpDifferences> CompareDump(std::string_view dump, const PatchLibraryTable& library,
                                           const MappingTableTable& mapping);

}  // namespace vqx
