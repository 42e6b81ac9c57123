/*
 * Shared helpers for the ports: thru ports are spotted by name, the default output resolves to the
 * first device that is not one, outputs are found by name, and program changes are built with
 * clamped values.
 */
#include "protocol/MidiPort.h"

#include <QRegularExpression>

#include <algorithm>

namespace vqx {

bool IsThruPort(const QString& name) {
  // ALSA's "Midi Through Port-0", JACK's bridge names of it, "MIDI Thru" of some interfaces.
  static const QRegularExpression thru(QStringLiteral("\\b(thru|through)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
  return thru.match(name).hasMatch();
}

std::optional<int> MidiOutputPort::defaultDevice() {
  const int count = deviceCount();
  for (int i = 0; i < count; ++i) {
    if (!IsThruPort(deviceName(i))) return i;
  }
  return std::nullopt;
}

std::optional<int> FindOutputDevice(MidiOutputPort& port, const QString& name) {
  if (const auto found = FindDevice(port, name)) return found;
  // Only when no listed device has the name is it compared with the name the port gives index -1.
  if (port.deviceCount() > 0 && port.deviceName(kDefaultOutputIndex) == name) {
    return kDefaultOutputIndex;
  }
  return std::nullopt;
}

MidiMessage ProgramChange(int channel, int program) {
  const int ch = std::clamp(channel, 1, 16);
  // Channel 3 and program 200 give the bytes C2 7F.
  return {static_cast<uint8_t>(0xC0 + ch - 1), static_cast<uint8_t>(std::clamp(program, 0, 127))};
}

}  // namespace vqx
