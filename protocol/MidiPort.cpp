#include "protocol/MidiPort.h"

#include <algorithm>

namespace vqx {

std::optional<int> FindOutputDevice(MidiOutputPort& port, const QString& name) {
  if (const auto found = FindDevice(port, name)) return found;
  if (port.deviceCount() > 0 && port.deviceName(kDefaultOutputIndex) == name) {
    return kDefaultOutputIndex;
  }
  return std::nullopt;
}

MidiMessage ProgramChange(int channel, int program) {
  const int ch = std::clamp(channel, 1, 16);
  return {static_cast<uint8_t>(0xC0 + ch - 1), static_cast<uint8_t>(std::clamp(program, 0, 127))};
}

}  // namespace vqx
