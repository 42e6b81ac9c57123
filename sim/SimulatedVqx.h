#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "core/PatchRecord.h"

namespace vqx {

// A model of the VQX-1 as seen from its MIDI sockets. It is kept apart from the editor's dump
// code on purpose: were it to build and read dumps with the editor's own functions, it would
// agree with every mistake they make. It holds the preamp's memory as the 1316 bytes of a dump,
// takes into it only what the preamp is known to take (a whole dump, or the message of one
// patch block 1 to 8, each checked block by block), and refuses and counts every other message
// addressed to a VQX-1, so that an editor that puts something new on the wire is caught. It
// recalls a patch on a program change on its channel and answers with the mapped program, and
// sends its memory as a dump when the user asks it to.
//
// It also models the wire in front of it: bytes come through at 3125 a second, and what arrives
// faster piles up in a 4 KiB input buffer (the buffer of a USB-to-DIN interface) whose overflow
// is lost and counted. Time is given by the caller in seconds, so tests can drive it exactly.
class SimulatedVqx {
 public:
  static constexpr double kBytesPerSecond = 3125.0;
  static constexpr std::size_t kInputBufferBytes = 4096;
  static constexpr std::size_t kLogLimit = 4096;
  static constexpr std::size_t kMemoryBytes = 1316;

  struct Received {
    double time;  // when the last byte came through the wire
    std::vector<uint8_t> bytes;
    bool refused = false;
  };

  struct Counters {
    std::size_t overflowBytes = 0;  // lost because the input buffer was full
    std::size_t dumpsTaken = 0;
    std::size_t blocksTaken = 0;
    // Messages addressed to a VQX-1 that it does not take: a lone mapping block, a wrong block
    // marker, number or checksum, a length that is neither a dump's nor a block message's.
    std::size_t refused = 0;
    std::size_t broken = 0;  // system-exclusive messages cut by a stray status byte
    std::size_t programChanges = 0;
  };

  explicit SimulatedVqx(int channel = 1);

  // Where the preamp's own MIDI output goes.
  void setOutput(std::function<void(const std::vector<uint8_t>&)> output);

  // Bytes arriving at the input at time `now`.
  void receive(const std::vector<uint8_t>& bytes, double now);
  // Lets the wire carry everything due by `now` into the preamp.
  void advanceTo(double now);
  // When the input buffer will be empty, given no more bytes arrive.
  double idleAt() const { return m_lastDue; }
  std::size_t buffered() const { return m_pending.size(); }

  // The user's "dump" on the preamp: its whole memory as one message on its output.
  void sendDump();
  // The memory exactly as held, bytes the preamp does not interpret included.
  std::vector<uint8_t> dump() const;

  void loadFactory();
  // A patch and a mapping entry as the memory holds them; the preamp keeps no names, so a patch
  // is called "Patch N".
  PatchRecord patch(int p) const;
  MappingEntry mapping(int in) const;
  int currentPatch() const { return m_currentPatch; }
  int channel() const { return m_channel; }
  const Counters& counters() const { return m_counters; }
  const std::deque<Received>& log() const { return m_log; }

 private:
  struct Byte {
    uint8_t value;
    double due;
  };
  void take(uint8_t byte, double time);
  void message(std::vector<uint8_t> bytes, double time);
  // False when a message addressed to the preamp was refused.
  bool sysex(const std::vector<uint8_t>& bytes);
  void transmit(const std::vector<uint8_t>& bytes);

  int m_channel;
  std::array<uint8_t, kMemoryBytes> m_memory{};
  int m_currentPatch = 0;

  std::deque<Byte> m_pending;
  double m_lastDue = 0;
  std::vector<uint8_t> m_current;  // the message being assembled
  bool m_inSysex = false;
  uint8_t m_status = 0;
  std::size_t m_expected = 0;

  Counters m_counters;
  std::deque<Received> m_log;
  std::function<void(const std::vector<uint8_t>&)> m_output;
};

}  // namespace vqx
