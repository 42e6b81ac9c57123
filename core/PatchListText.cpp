#include "core/PatchListText.h"

namespace vqx {

namespace {

std::string twoDigits(int v) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

std::string toneText(uint8_t stored) {
  const int shown = stored - 7;
  return shown >= 0 ? twoDigits(shown) : std::to_string(shown);
}

}  // namespace

std::string PatchRowText(int number, const PatchRecord& patch) {
  std::string channel(ChannelText(patch.bytChannel));
  channel.resize(7, ' ');
  return twoDigits(number) + " " + patch.strName + " " + channel + " " +
         twoDigits(patch.bytVolume) + " " + twoDigits(patch.bytGain);
}

std::string PatchToneText(const PatchRecord& patch) {
  return toneText(patch.bytBass) + "  " + toneText(patch.bytMiddle) + "  " +
         toneText(patch.bytTreble) + "  " + toneText(patch.bytPresence) + "   " +
         twoDigits(patch.bytEffect);
}

}  // namespace vqx
