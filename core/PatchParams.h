#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/PatchFields.h"
#include "core/PatchRecord.h"

namespace vqx {

// One of the numbers of a patch that the strips show as bars: the numeric fields of the field
// table, with the member they are kept in.
struct PatchParam {
  PatchField field;
  std::string_view key;
  uint8_t lo;
  uint8_t hi;
  int offset;
  int slotByte;
  uint8_t PatchRecord::*member;
};

inline constexpr std::size_t kPatchParamCount = [] {
  std::size_t n = 0;
  for (const PatchFieldInfo& f : kPatchFields) n += f.kind == FieldKind::Number ? 1 : 0;
  return n;
}();

// In the order the strips show them, left to right.
inline constexpr std::array<PatchParam, kPatchParamCount> kPatchParams = [] {
  std::array<PatchParam, kPatchParamCount> params{};
  std::size_t i = 0;
  for (const PatchFieldInfo& f : kPatchFields) {
    if (f.kind != FieldKind::Number) continue;
    params[i++] = {
        f.field,    f.key,        static_cast<uint8_t>(f.lo), static_cast<uint8_t>(f.hi), f.offset,
        f.slotByte, f.member.byte};
  }
  return params;
}();

// The preamp keeps the channel and the Bass Shift switch together in this slot byte.
inline constexpr int kChannelSlotByte = FindField(PatchField::Channel)->slotByte;

// The numeric parameter of `field`, or null for the name, the channel, Bass Shift and All.
constexpr const PatchParam* FindParam(PatchField field) {
  for (const PatchParam& p : kPatchParams) {
    if (p.field == field) return &p;
  }
  return nullptr;
}

// The field a parameter's name stands for ("Volume", "Channel", "BassShift", "Name").
std::optional<PatchField> FieldOfName(std::string_view name);

// The slot byte that holds `field`; null for the name, which the preamp does not keep.
std::optional<int> SlotByteOf(PatchField field);

}  // namespace vqx
