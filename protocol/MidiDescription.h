#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace vqx {

// One MIDI message in words, as the monitor lists it. `problem` marks what a user chasing a
// fault wants to see at a glance: a wrong checksum, a message cut short, a block that does not
// exist.
struct MidiDescription {
  QString text;
  bool problem = false;
};

// Describes one whole message: the preamp's dump and blocks with what they carry and whether
// their checksums are right, other makers' system-exclusive messages by their maker's number,
// and the short messages decoded (channels counted from 1).
MidiDescription DescribeMidi(const uint8_t* bytes, std::size_t size);
inline MidiDescription DescribeMidi(const QByteArray& message) {
  return DescribeMidi(reinterpret_cast<const uint8_t*>(message.constData()),
                      static_cast<std::size_t>(message.size()));
}

// Timing clock and active sensing: sent many times a second by some devices, they would bury
// everything else in a list.
inline bool IsClockOrSensing(const uint8_t* bytes, std::size_t size) {
  return size == 1 && (bytes[0] == 0xF8 || bytes[0] == 0xFE);
}

// The first `count` bytes in hex ("F0 00 20 16"), with "…" when there are more.
QString HexPrefix(const QByteArray& message, int count);

}  // namespace vqx
