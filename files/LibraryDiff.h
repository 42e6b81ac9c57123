#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/PatchRecord.h"

namespace vqx {

// One value of a patch that differs between two libraries, named by its key in the library
// file and given as the file writes it ("OD 1", "-6", "on"; a name without its trailing blanks).
struct FieldChange {
  std::string key;
  std::string before;
  std::string after;
  // Volume to Effect: the texts are whole numbers.
  bool numeric = false;
};

struct PatchChange {
  int index = 0;
  std::vector<FieldChange> fields;
};

struct MappingChange {
  int in = 0;
  std::optional<std::pair<int, int>> to;
  std::optional<std::pair<int, int>> out;
};

struct LibraryChanges {
  std::vector<PatchChange> patches;
  std::vector<MappingChange> mapping;
  bool empty() const { return patches.empty() && mapping.empty(); }
};

// The fields in which `b` differs from `a`, in the order the file writes them.
std::vector<FieldChange> ComparePatches(const PatchRecord& a, const PatchRecord& b);

// Every patch and mapping entry that differs. Only the first `patchCount` patches count (a
// single-patch file holds one), and the mapping only where both sides hold one.
LibraryChanges CompareLibraries(const PatchLibraryTable& aPatches, const MappingTableTable& aMap,
                                const PatchLibraryTable& bPatches, const MappingTableTable& bMap,
                                int patchCount = kPatchCount, bool withMapping = true);

// What makes a sound: every value of a patch but its name.
bool SameSound(const PatchRecord& a, const PatchRecord& b);

}  // namespace vqx
