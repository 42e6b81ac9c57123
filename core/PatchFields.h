#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

// What a field holds, which decides how its value is read and written as text: the name's
// bytes, one of the four channel texts, a switch that is on or off, or a number.
enum class FieldKind : uint8_t { Name, Channel, Switch, Number };

// How a field sits in its byte of the patch's ten-byte slot in the dump. The preamp keeps the
// channel and the Bass Shift switch together in one byte (see ChannelCode), so each of the two
// stands for its share of that byte; every other value is its byte, held to the field's range.
enum class SlotCode : uint8_t { None, Value, ChannelPart, BassShiftPart };

// Where a field stands in a row of the patch list: in the row text, the tone text or as the
// lamp; the blanks before it and the width its text is padded or cut to (0: as it is); the
// characters of its display that its column title is centred over.
struct ListPlace {
  enum Part : uint8_t { RowText, ToneText, Lamp };
  Part part;
  uint8_t gap;
  uint8_t width;
  uint8_t titleFirst;
  uint8_t titleLast;
};

// The member of PatchRecord that holds a field: exactly one of the three is set.
struct FieldMember {
  std::string PatchRecord::*text = nullptr;
  uint8_t PatchRecord::*byte = nullptr;
  int16_t PatchRecord::*flag = nullptr;
};
constexpr FieldMember Held(std::string PatchRecord::*m) {
  return {m, nullptr, nullptr};
}
constexpr FieldMember Held(uint8_t PatchRecord::*m) {
  return {nullptr, m, nullptr};
}
constexpr FieldMember Held(int16_t PatchRecord::*m) {
  return {nullptr, nullptr, m};
}

// One field of a patch: its key in the files, what the windows call it, its column titles,
// the range the preamp takes, what the displays subtract before showing it (the tone controls
// are stored 1 to 13 and shown -6 to +6), its byte in the dump's slot and the member that
// holds it.
struct PatchFieldInfo {
  PatchField field;
  FieldKind kind;
  std::string_view key;
  std::string_view caption;
  std::string_view column;
  std::string_view sheetColumn;
  int lo;
  int hi;
  int offset;
  int slotByte;  // -1: the preamp does not keep it
  SlotCode code;
  ListPlace list;
  FieldMember member;

  // The value as a number (the switch -1 or 0; 0 for the name).
  constexpr int get(const PatchRecord& p) const {
    if (member.byte) return p.*member.byte;
    if (member.flag) return p.*member.flag;
    return 0;
  }
  // Takes a number as the member holds it: a byte keeps its low eight bits, the switch is on
  // for anything but off. The name takes no number.
  constexpr void set(PatchRecord& p, int value) const {
    if (member.byte) p.*member.byte = static_cast<uint8_t>(value);
    if (member.flag) p.*member.flag = value != kOff ? kOn : kOff;
  }
  // The number the displays show.
  constexpr int shown(const PatchRecord& p) const { return get(p) - offset; }
  constexpr bool isOn(const PatchRecord& p) const { return member.flag && p.*member.flag != kOff; }

  // The value in one byte, as the packed forms keep it: the switch as 1 (on) or 0.
  constexpr uint8_t packed(const PatchRecord& p) const {
    if (member.byte) return p.*member.byte;
    return isOn(p) ? 1 : 0;
  }
  constexpr void unpack(PatchRecord& p, uint8_t value) const {
    if (member.byte) p.*member.byte = value;
    if (member.flag) p.*member.flag = value ? kOn : kOff;
  }
};

// In the order the files write them, which every list of fields follows.
// clang-format off
inline constexpr std::array<PatchFieldInfo, 10> kPatchFields = {{
//   field                  kind                key          caption       column     sheet    lo   hi    offset slot code                     patch list place                     member
    {PatchField::Name,      FieldKind::Name,    "Name",      "Name",       "Name",    "TITLE", 0,   0,    0,     -1,  SlotCode::None,          {ListPlace::RowText,  1, 0, 3, 17},  Held(&PatchRecord::strName)},
    {PatchField::Channel,   FieldKind::Channel, "Channel",   "Channel",    "Channel", "MODE",  0,   3,    0,     7,   SlotCode::ChannelPart,   {ListPlace::RowText,  1, 7, 19, 25}, Held(&PatchRecord::bytChannel)},
    {PatchField::BassShift, FieldKind::Switch,  "BassShift", "Bass Shift", "BS",      "B/S",   kOn, kOff, 0,     7,   SlotCode::BassShiftPart, {ListPlace::Lamp,     0, 0, 0, 0},   Held(&PatchRecord::bolBassShift)},
    {PatchField::Volume,    FieldKind::Number,  "Volume",    "Volume",     "Vol",     "VOL",   0,   20,   0,     6,   SlotCode::Value,         {ListPlace::RowText,  1, 0, 25, 28}, Held(&PatchRecord::bytVolume)},
    {PatchField::Gain,      FieldKind::Number,  "Gain",      "Gain",       "Gain",    "GAIN",  0,   20,   0,     5,   SlotCode::Value,         {ListPlace::RowText,  1, 0, 30, 31}, Held(&PatchRecord::bytGain)},
    {PatchField::Bass,      FieldKind::Number,  "Bass",      "Bass",       "Bass",    "BASS",  1,   13,   7,     4,   SlotCode::Value,         {ListPlace::ToneText, 0, 0, 0, 1},   Held(&PatchRecord::bytBass)},
    {PatchField::Middle,    FieldKind::Number,  "Middle",    "Middle",     "Mid",     "MID",   1,   13,   7,     3,   SlotCode::Value,         {ListPlace::ToneText, 2, 0, 4, 5},   Held(&PatchRecord::bytMiddle)},
    {PatchField::Treble,    FieldKind::Number,  "Treble",    "Treble",     "Treb",    "TREB",  1,   13,   7,     2,   SlotCode::Value,         {ListPlace::ToneText, 2, 0, 7, 9},   Held(&PatchRecord::bytTreble)},
    {PatchField::Presence,  FieldKind::Number,  "Presence",  "Presence",   "Pres",    "PRES",  1,   13,   7,     1,   SlotCode::Value,         {ListPlace::ToneText, 2, 0, 12, 14}, Held(&PatchRecord::bytPresence)},
    {PatchField::Effect,    FieldKind::Number,  "Effect",    "Effect",     "Eff",     "FX",    0,   12,   0,     0,   SlotCode::Value,         {ListPlace::ToneText, 3, 0, 17, 18}, Held(&PatchRecord::bytEffect)},
}};
// clang-format on

inline constexpr std::size_t kPatchFieldCount = kPatchFields.size();

// The fields that the packed forms keep in one byte each: all but the name.
inline constexpr std::size_t kPackedFieldCount = [] {
  std::size_t n = 0;
  for (const PatchFieldInfo& f : kPatchFields) n += f.member.text ? 0 : 1;
  return n;
}();

// Runs `body` for each field with its index as a constant (`kPatchFields[i]` in a constexpr),
// so that where it matters each field's member and code are known as the code is compiled:
// as quick as naming the members one by one.
template <typename Body>
constexpr void ForEachField(Body&& body) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (body(std::integral_constant<std::size_t, I>{}), ...);
  }
  (std::make_index_sequence<kPatchFieldCount>{});
}

// The entry of `field`; null for All.
constexpr const PatchFieldInfo* FindField(PatchField field) {
  for (const PatchFieldInfo& f : kPatchFields) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

// The entry whose file key is `key`; null for none.
constexpr const PatchFieldInfo* FieldOfKey(std::string_view key) {
  for (const PatchFieldInfo& f : kPatchFields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

}  // namespace vqx
