/*
 * Looks fields up in the field table by key or by field. An unknown field, or a negative slot
 * byte, gives an empty optional.
 */
#include "core/PatchParams.h"

namespace vqx {

std::optional<PatchField> FieldOfName(std::string_view name) {
  if (const PatchFieldInfo* f = FieldOfKey(name)) return f->field;
  return std::nullopt;
}

std::optional<int> SlotByteOf(PatchField field) {
  const PatchFieldInfo* f = FindField(field);
  if (!f || f->slotByte < 0) return std::nullopt;
  return f->slotByte;
}

}  // namespace vqx
