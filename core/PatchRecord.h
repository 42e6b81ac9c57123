#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/VqxError.h"

namespace vqx {

inline constexpr int kPatchCount = 100;
inline constexpr int kMappingCount = 128;
inline constexpr std::size_t kNameLength = 15;

// Booleans keep the classic 16-bit form: on is -1, off is 0.
inline constexpr int16_t kOn = -1;
inline constexpr int16_t kOff = 0;

// A name exactly as the field holds it: cut after 15 characters or padded with spaces.
std::string FitName(std::string_view text);

// One patch of the preamp. The name holds 15 Windows-1252 bytes.
struct PatchRecord {
  std::string strName = std::string(kNameLength, ' ');
  uint8_t bytChannel = 0;
  uint8_t bytVolume = 0;
  uint8_t bytGain = 0;
  int16_t bolBassShift = kOff;
  uint8_t bytBass = 0;
  uint8_t bytMiddle = 0;
  uint8_t bytTreble = 0;
  uint8_t bytPresence = 0;
  uint8_t bytEffect = 0;

  void setName(std::string_view text) { strName = FitName(text); }
  bool operator==(const PatchRecord&) const = default;
};

// One entry of the preamp's MIDI mapping table, indexed by the incoming program number.
struct MappingEntry {
  uint8_t To = 0;   // the patch the preamp recalls
  uint8_t Out = 0;  // the program number it sends on
  bool operator==(const MappingEntry&) const = default;
};

// A fixed table whose every index is checked: a number outside it fails the operation in hand
// with "Subscript out of range", as any stray patch or program number must.
template <typename T, int N>
class CheckedTable {
 public:
  static constexpr int size() { return N; }
  T& operator[](int index) { return m_items[check(index)]; }
  const T& operator[](int index) const { return m_items[check(index)]; }
  auto begin() { return m_items.begin(); }
  auto end() { return m_items.end(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }
  bool operator==(const CheckedTable&) const = default;

 private:
  static std::size_t check(int index) {
    if (index < 0 || index >= N) throw VqxError(err::kSubscript);
    return static_cast<std::size_t>(index);
  }
  std::array<T, N> m_items{};
};

using PatchLibraryTable = CheckedTable<PatchRecord, kPatchCount>;
using MappingTableTable = CheckedTable<MappingEntry, kMappingCount>;

// The channel values and their texts.
inline constexpr std::array<std::string_view, 4> kChannelTexts = {"OD 1", "OD 2", "Clean 1",
                                                                  "Clean 2"};
// The text of a channel value; the empty text for a value outside 0 to 3.
std::string_view ChannelText(int channel);

// The start-up defaults.
PatchRecord DefaultPatch(int n);
MappingEntry DefaultMapping(int in);
void SetDefaults(PatchLibraryTable& library, MappingTableTable& mapping);

}  // namespace vqx
