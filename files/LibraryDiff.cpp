#include "files/LibraryDiff.h"

#include "files/PatchKeys.h"

namespace vqx {

namespace {

// A name as the file shows it once read back: the reader drops the blanks that pad it.
std::string shownText(const PatchFieldInfo& field, std::string text) {
  if (field.kind == FieldKind::Name) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  return text;
}

}  // namespace

std::vector<FieldChange> ComparePatches(const PatchRecord& a, const PatchRecord& b) {
  std::vector<FieldChange> changes;
  if (a == b) return changes;
  const auto before = PatchValueTexts(a);
  const auto after = PatchValueTexts(b);
  for (std::size_t k = 0; k < kPatchFields.size(); ++k) {
    const PatchFieldInfo& f = kPatchFields[k];
    std::string x = shownText(f, before[k]);
    std::string y = shownText(f, after[k]);
    // Names are compared as stored, so that two names differing only in trailing blanks (which
    // no file can tell apart) are the same.
    if (x == y) continue;
    changes.push_back(
        {std::string(f.key), std::move(x), std::move(y), f.kind == FieldKind::Number});
  }
  return changes;
}

LibraryChanges CompareLibraries(const PatchLibraryTable& aPatches, const MappingTableTable& aMap,
                                const PatchLibraryTable& bPatches, const MappingTableTable& bMap,
                                int patchCount, bool withMapping) {
  LibraryChanges changes;
  for (int p = 0; p < patchCount && p < kPatchCount; ++p) {
    std::vector<FieldChange> fields = ComparePatches(aPatches[p], bPatches[p]);
    if (!fields.empty()) changes.patches.push_back({p, std::move(fields)});
  }
  if (!withMapping) return changes;
  for (int m = 0; m < kMappingCount; ++m) {
    const MappingEntry& x = aMap[m];
    const MappingEntry& y = bMap[m];
    if (x == y) continue;
    MappingChange change{m, {}, {}};
    if (x.To != y.To) change.to = std::make_pair(int{x.To}, int{y.To});
    if (x.Out != y.Out) change.out = std::make_pair(int{x.Out}, int{y.Out});
    changes.mapping.push_back(change);
  }
  return changes;
}

bool SameSound(const PatchRecord& a, const PatchRecord& b) {
  PatchRecord named = b;
  named.strName = a.strName;
  return a == named;
}

}  // namespace vqx
