#include "core/PatchParams.h"

namespace vqx {

std::optional<PatchField> FieldOfName(std::string_view name) {
  for (const PatchParam& p : kPatchParams) {
    if (p.key == name) return p.field;
  }
  if (name == "Channel") return PatchField::Channel;
  if (name == "BassShift") return PatchField::BassShift;
  if (name == "Name") return PatchField::Name;
  return std::nullopt;
}

std::optional<int> SlotByteOf(PatchField field) {
  if (const PatchParam* p = FindParam(field)) return p->slotByte;
  if (field == PatchField::Channel || field == PatchField::BassShift) return kChannelSlotByte;
  return std::nullopt;
}

}  // namespace vqx
