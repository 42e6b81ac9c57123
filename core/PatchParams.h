#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/PatchRecord.h"

namespace vqx {

// What of a patch a change touched. `All` stands for a patch replaced as a whole.
enum class PatchField : uint8_t {
  Name,
  Channel,
  BassShift,
  Volume,
  Gain,
  Bass,
  Middle,
  Treble,
  Presence,
  Effect,
  All
};

// One of the seven values a patch holds as a number: its key in the files, the range the
// preamp takes, what the displays subtract before showing it (the tone controls are stored
// 1 to 13 and shown -6 to +6), and the byte of the patch's ten-byte slot in the dump.
struct PatchParam {
  PatchField field;
  std::string_view key;
  uint8_t lo;
  uint8_t hi;
  int offset;
  int slotByte;
  uint8_t PatchRecord::*member;
};

// In the order the strips show them, left to right.
inline constexpr std::array<PatchParam, 7> kPatchParams = {{
    {PatchField::Volume, "Volume", 0, 20, 0, 6, &PatchRecord::bytVolume},
    {PatchField::Gain, "Gain", 0, 20, 0, 5, &PatchRecord::bytGain},
    {PatchField::Bass, "Bass", 1, 13, 7, 4, &PatchRecord::bytBass},
    {PatchField::Middle, "Middle", 1, 13, 7, 3, &PatchRecord::bytMiddle},
    {PatchField::Treble, "Treble", 1, 13, 7, 2, &PatchRecord::bytTreble},
    {PatchField::Presence, "Presence", 1, 13, 7, 1, &PatchRecord::bytPresence},
    {PatchField::Effect, "Effect", 0, 12, 0, 0, &PatchRecord::bytEffect},
}};

// The preamp keeps the channel and the Bass Shift switch together in this slot byte.
inline constexpr int kChannelSlotByte = 7;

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
