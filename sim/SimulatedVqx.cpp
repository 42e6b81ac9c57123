#include "sim/SimulatedVqx.h"

#include <algorithm>
#include <string>

namespace vqx {

namespace {

// The preamp's memory as it travels: F0 00 20 16 01, ten blocks of 131 bytes (01, the block
// number, 128 data bytes, their sum modulo 128), F7. Blocks 1 to 8 carry the patches as one
// stream of ten-byte slots, block 9 the To and block 10 the Out byte of each mapping entry.
constexpr std::array<uint8_t, 5> kAddress = {0xF0, 0x00, 0x20, 0x16, 0x01};
constexpr std::size_t kBlocks = 10;
constexpr std::size_t kPatchBlockCount = 8;
constexpr std::size_t kBlockBytes = 131;
constexpr std::size_t kDataBytes = 128;
constexpr std::size_t kFirstBlock = 5;
constexpr std::size_t kBlockMessageBytes = kFirstBlock + kBlockBytes + 1;
constexpr uint8_t kBlockMarker = 0x01;
constexpr std::size_t kSlots = 100;
constexpr std::size_t kSlotBytes = 10;
constexpr std::size_t kEntries = 128;
constexpr std::size_t kToAt = kFirstBlock + 8 * kBlockBytes + 2;
constexpr std::size_t kOutAt = kFirstBlock + 9 * kBlockBytes + 2;
// What the patch stream carries after the last slot; the preamp's meaning for it is unknown.
constexpr std::size_t kStreamMarkAt = 1000;
constexpr uint8_t kStreamMark = 0x24;

// Where byte `s` of the patch stream stands in the memory: blocks break the stream every 128
// bytes with a checksum and the next block's marker and number.
constexpr std::size_t StreamAt(std::size_t s) {
  return kFirstBlock + 2 + s + 3 * (s / kDataBytes);
}

// `block` points at a block's marker.
bool BlockSound(const uint8_t* block, std::size_t number) {
  unsigned sum = 0;
  for (std::size_t j = 0; j < kDataBytes; ++j) sum += block[2 + j];
  return block[0] == kBlockMarker && block[1] == number && block[2 + kDataBytes] == sum % 128;
}

void Seal(std::array<uint8_t, SimulatedVqx::kMemoryBytes>& memory) {
  for (std::size_t k = 0; k < kBlocks; ++k) {
    uint8_t* block = memory.data() + kFirstBlock + kBlockBytes * k;
    block[0] = kBlockMarker;
    block[1] = static_cast<uint8_t>(k + 1);
    unsigned sum = 0;
    for (std::size_t j = 0; j < kDataBytes; ++j) sum += block[2 + j];
    block[2 + kDataBytes] = static_cast<uint8_t>(sum % 128);
  }
}

// Channel and Bass Shift share one slot byte: bit 0 a clean channel, bit 1 Bass Shift off,
// bit 3 the first and bit 2 the second channel of the pair. The preamp reads the low four bits.
uint8_t ChannelByte(int channel, bool bassShift) {
  const bool clean = channel >= 2;
  const bool first = channel % 2 == 0;
  return static_cast<uint8_t>((clean ? 1 : 0) | (bassShift ? 0 : 2) | (first ? 8 : 4));
}

void ReadChannelByte(uint8_t code, uint8_t& channel, int16_t& bassShift) {
  const unsigned low = code & 0x0F;
  if (low & 1)
    channel = (low & 4) ? 3 : 2;
  else
    channel = low > 6 ? 0 : 1;
  bassShift = (low & 2) ? kOff : kOn;
}

// How many data bytes follow a channel status byte.
std::size_t dataBytes(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

SimulatedVqx::SimulatedVqx(int channel) : m_channel(std::clamp(channel, 1, 16)) {
  loadFactory();
}

void SimulatedVqx::setOutput(std::function<void(const std::vector<uint8_t>&)> output) {
  m_output = std::move(output);
}

void SimulatedVqx::loadFactory() {
  // The preamp leaves the factory with a spread of sounds, not with the editor's blank patches.
  m_memory.fill(0);
  std::copy(kAddress.begin(), kAddress.end(), m_memory.begin());
  m_memory.back() = 0xF7;
  for (std::size_t p = 0; p < kSlots; ++p) {
    const int channel = static_cast<int>(p % 4);
    const bool bassShift = (p / 4) % 2 != 0;
    // Effect, Presence, Treble, Middle, Bass, Gain, Volume, channel byte; the last two are 0.
    const uint8_t slot[8] = {
        static_cast<uint8_t>(p % 7),
        static_cast<uint8_t>(3 + (p * 7) % 9),
        static_cast<uint8_t>(6 + (p * 5) % 6),
        static_cast<uint8_t>(4 + (p * 3) % 7),
        static_cast<uint8_t>(5 + p % 5),
        static_cast<uint8_t>(channel < 2 ? 12 + p % 9 : 2 + p % 7),
        static_cast<uint8_t>(8 + p % 9),
        ChannelByte(channel, bassShift),
    };
    for (std::size_t b = 0; b < 8; ++b) m_memory[StreamAt(kSlotBytes * p + b)] = slot[b];
  }
  m_memory[StreamAt(kStreamMarkAt)] = kStreamMark;
  for (std::size_t m = 0; m < kEntries; ++m) {
    m_memory[kToAt + m] = static_cast<uint8_t>(m < kSlots ? m : m - kSlots);
    m_memory[kOutAt + m] = static_cast<uint8_t>(m);
  }
  Seal(m_memory);
  m_currentPatch = 0;
}

void SimulatedVqx::receive(const std::vector<uint8_t>& bytes, double now) {
  advanceTo(now);
  for (const uint8_t b : bytes) {
    if (m_pending.size() >= kInputBufferBytes) {
      ++m_counters.overflowBytes;
      continue;
    }
    m_lastDue = std::max(m_lastDue, now) + 1.0 / kBytesPerSecond;
    m_pending.push_back({b, m_lastDue});
  }
}

void SimulatedVqx::advanceTo(double now) {
  while (!m_pending.empty() && m_pending.front().due <= now) {
    const Byte b = m_pending.front();
    m_pending.pop_front();
    take(b.value, b.due);
  }
}

void SimulatedVqx::take(uint8_t byte, double time) {
  if (byte >= 0xF8) return;  // real-time messages pass through anything
  // System-exclusive bytes end any running status: a data byte after them is no program change.
  if (byte == 0xF0) {
    if (m_inSysex) ++m_counters.broken;
    m_current.assign(1, byte);
    m_inSysex = true;
    m_status = 0;
    return;
  }
  if (byte == 0xF7) {
    if (m_inSysex) {
      m_current.push_back(byte);
      m_inSysex = false;
      message(std::move(m_current), time);
    }
    m_current.clear();
    m_status = 0;
    return;
  }
  if (m_inSysex) {
    if (byte & 0x80) {
      ++m_counters.broken;
      m_inSysex = false;
      m_current.clear();
    } else {
      // A message longer than any the preamp knows is not kept whole.
      if (m_current.size() < 2 * kMemoryBytes) m_current.push_back(byte);
      return;
    }
  }
  if (byte & 0x80) {
    m_status = byte >= 0xF0 ? 0 : byte;
    m_current.assign(1, byte);
    m_expected = m_status ? dataBytes(byte) : 0;
    return;
  }
  if (m_status == 0) return;
  if (m_current.empty()) m_current.assign(1, m_status);  // running status
  m_current.push_back(byte);
  if (m_current.size() == m_expected + 1) {
    message(std::move(m_current), time);
    m_current.clear();
  }
}

void SimulatedVqx::message(std::vector<uint8_t> bytes, double time) {
  bool refused = false;
  if (bytes.front() == 0xF0) {
    refused = !sysex(bytes);
  } else if (bytes.size() == 2 && bytes[0] == 0xC0 + m_channel - 1) {
    ++m_counters.programChanges;
    const uint8_t program = bytes[1];
    m_currentPatch = m_memory[kToAt + program];
    transmit({static_cast<uint8_t>(0xC0 + m_channel - 1), m_memory[kOutAt + program]});
  }
  m_log.push_back({time, std::move(bytes), refused});
  if (m_log.size() > kLogLimit) m_log.pop_front();
}

bool SimulatedVqx::sysex(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kAddress.size() ||
      !std::equal(kAddress.begin(), kAddress.end(), bytes.begin())) {
    return true;  // some other maker's or model's message, none of its business
  }
  const auto refuse = [this] {
    ++m_counters.refused;
    return false;
  };
  if (bytes.back() != 0xF7) return refuse();
  if (bytes.size() == kMemoryBytes) {
    for (std::size_t k = 0; k < kBlocks; ++k) {
      if (!BlockSound(bytes.data() + kFirstBlock + kBlockBytes * k, k + 1)) return refuse();
    }
    std::copy(bytes.begin(), bytes.end(), m_memory.begin());
    ++m_counters.dumpsTaken;
    return true;
  }
  if (bytes.size() == kBlockMessageBytes) {
    // Only the patch blocks travel alone; the mapping table comes only with a whole dump.
    const uint8_t* block = bytes.data() + kFirstBlock;
    const std::size_t number = block[1];
    if (number < 1 || number > kPatchBlockCount || !BlockSound(block, number)) return refuse();
    std::copy_n(block, kBlockBytes, m_memory.begin() + kFirstBlock + kBlockBytes * (number - 1));
    ++m_counters.blocksTaken;
    return true;
  }
  return refuse();
}

std::vector<uint8_t> SimulatedVqx::dump() const {
  return {m_memory.begin(), m_memory.end()};
}

void SimulatedVqx::sendDump() {
  transmit(dump());
}

PatchRecord SimulatedVqx::patch(int p) const {
  const auto n = static_cast<std::size_t>(std::clamp(p, 0, static_cast<int>(kSlots) - 1));
  const auto slot = [&](std::size_t b) { return m_memory[StreamAt(kSlotBytes * n + b)]; };
  PatchRecord r;
  r.setName("Patch " + std::to_string(n));
  r.bytEffect = slot(0);
  r.bytPresence = slot(1);
  r.bytTreble = slot(2);
  r.bytMiddle = slot(3);
  r.bytBass = slot(4);
  r.bytGain = slot(5);
  r.bytVolume = slot(6);
  ReadChannelByte(slot(7), r.bytChannel, r.bolBassShift);
  return r;
}

MappingEntry SimulatedVqx::mapping(int in) const {
  const auto m = static_cast<std::size_t>(std::clamp(in, 0, static_cast<int>(kEntries) - 1));
  return {m_memory[kToAt + m], m_memory[kOutAt + m]};
}

void SimulatedVqx::transmit(const std::vector<uint8_t>& bytes) {
  if (m_output) m_output(bytes);
}

}  // namespace vqx
