/*
 * Finds patches that sound alike by reducing each one to a nine-byte PatchSound and grouping equal
 * sounds in a hash map keyed by those bytes. LibraryDuplicates runs the grouping over a library's
 * patches and turns the indices into ints.
 */
#include "files/SameSounds.h"

#include <algorithm>
#include <unordered_map>

#include "core/PatchParams.h"

namespace vqx {

PatchSound SoundOf(const PatchRecord& patch) {
  PatchSound sound{};
  sound[0] = patch.bytChannel;
  // Any Bass Shift value other than kOff counts as on, so all such values compare equal.
  sound[1] = patch.bolBassShift == kOff ? 0 : 1;
  std::size_t at = 2;
  for (const PatchParam& p : kPatchParams) sound[at++] = patch.*(p.member);
  return sound;
}

std::vector<std::vector<std::size_t>> GroupSameSounds(
    std::size_t count, const std::function<PatchSound(std::size_t)>& soundOf) {
  struct SoundHash {
    std::size_t operator()(const PatchSound& s) const {
      std::size_t h = 1469598103934665603ull;
      // A byte-by-byte xor-and-multiply hash over all nine bytes; on a clash the map compares the
      // arrays themselves.
      for (const uint8_t b : s) h = (h ^ b) * 1099511628211ull;
      return h;
    }
  };
  std::unordered_map<PatchSound, std::vector<std::size_t>, SoundHash> groups;
  groups.reserve(count);
  for (std::size_t i = 0; i < count; ++i) groups[soundOf(i)].push_back(i);
  std::vector<std::vector<std::size_t>> out;
  for (auto& [sound, members] : groups) {
    if (members.size() >= 2) out.push_back(std::move(members));
  }
  // Map order is arbitrary. Each group's first index is its smallest, because indices were pushed
  // in ascending order, so sorting on it gives a fixed order.
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });
  return out;
}

std::vector<std::vector<int>> LibraryDuplicates(const PatchLibraryTable& patches) {
  std::vector<std::vector<int>> out;
  for (const auto& group : GroupSameSounds(
           kPatchCount, [&](std::size_t n) { return SoundOf(patches[static_cast<int>(n)]); })) {
    out.emplace_back(group.begin(), group.end());
  }
  return out;
}

}  // namespace vqx
