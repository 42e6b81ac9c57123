#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/PatchRecord.h"

namespace vqx {

// What makes a patch's sound, as the index keeps it: the channel, Bass Shift (1 when on) and
// the seven values in the order the strips show them. The name has no part in it.
using PatchSound = std::array<uint8_t, 9>;
PatchSound SoundOf(const PatchRecord& patch);

// The patches among `count` that sound alike (patch i sounds as `soundOf(i)`): groups of two or
// more, each in ascending order, the groups in the order of their first patch. One pass over the
// patches, however many there are; every list of equal sounds comes from here.
std::vector<std::vector<std::size_t>> GroupSameSounds(
    std::size_t count, const std::function<PatchSound(std::size_t)>& soundOf);

// The same for the patches of a library, by number.
std::vector<std::vector<int>> LibraryDuplicates(const PatchLibraryTable& patches);

}  // namespace vqx
