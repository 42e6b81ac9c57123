/*
 * Fits names to the fixed length, turns channel values into text, and builds the start-up patches
 * and mapping entries that SetDefaults writes into every index of both tables.
 */
#include "core/PatchRecord.h"

namespace vqx {

std::string FitName(std::string_view text) {
  std::string name(text.substr(0, kNameLength));
  name.resize(kNameLength, ' ');
  return name;
}

std::string_view ChannelText(int channel) {
  // The range check comes before the cast, so a negative channel cannot wrap to a huge index.
  if (channel < 0 || channel >= static_cast<int>(kChannelTexts.size())) return {};
  return kChannelTexts[static_cast<std::size_t>(channel)];
}

PatchRecord DefaultPatch(int n) {
  PatchRecord p;
  p.setName("Patch Number " + std::to_string(n));
  p.bytChannel = 0;
  p.bytVolume = 10;
  p.bytGain = 10;
  p.bolBassShift = kOff;
  p.bytBass = p.bytMiddle = p.bytTreble = p.bytPresence = 7;
  p.bytEffect = 0;
  return p;
}

MappingEntry DefaultMapping(int in) {
  // Inputs 0 to 99 recall the same patch, and 100 to 127 wrap to patches 0 to 27. Out always
  // equals the input.
  return {static_cast<uint8_t>(in <= 99 ? in : in - 100), static_cast<uint8_t>(in)};
}

void SetDefaults(PatchLibraryTable& library, MappingTableTable& mapping) {
  for (int n = 0; n < kPatchCount; ++n) library[n] = DefaultPatch(n);
  for (int i = 0; i < kMappingCount; ++i) mapping[i] = DefaultMapping(i);
}

}  // namespace vqx
