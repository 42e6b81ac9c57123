#include "sim/SimulatedVqx.h"

#include <algorithm>

#include "protocol/MidiPort.h"
#include "protocol/SysExDump.h"

namespace vqx {

namespace {

constexpr std::array<uint8_t, 5> kHeader = {0xF0, 0x00, 0x20, 0x16, 0x01};

bool checksumOk(const uint8_t* block) {
  unsigned sum = 0;
  for (std::size_t j = 0; j < kBlockData; ++j) sum += block[2 + j];
  return block[2 + kBlockData] == sum % 128;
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
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  for (int p = 0; p < kPatchCount; ++p) {
    PatchRecord& r = library[p];
    r.bytChannel = static_cast<uint8_t>(p % 4);
    r.bolBassShift = (p / 4) % 2 ? kOn : kOff;
    r.bytVolume = static_cast<uint8_t>(8 + p % 9);
    r.bytGain = static_cast<uint8_t>(r.bytChannel < 2 ? 12 + p % 9 : 2 + p % 7);
    r.bytBass = static_cast<uint8_t>(5 + p % 5);
    r.bytMiddle = static_cast<uint8_t>(4 + (p * 3) % 7);
    r.bytTreble = static_cast<uint8_t>(6 + (p * 5) % 6);
    r.bytPresence = static_cast<uint8_t>(3 + (p * 7) % 9);
    r.bytEffect = static_cast<uint8_t>(p % 7);
  }
  const SysExBytes d = BuildSysEx(library, mapping, 0);
  for (std::size_t s = 0; s < m_stream.size(); ++s) m_stream[s] = d[7 + s + 3 * (s / kBlockData)];
  for (std::size_t m = 0; m < 128; ++m) {
    m_to[m] = d[1055 + m];
    m_out[m] = d[1186 + m];
  }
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
      if (m_current.size() < 2 * kDumpSize) m_current.push_back(byte);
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
  if (bytes.front() == 0xF0) {
    sysex(bytes);
  } else if (bytes.size() == 2 && bytes[0] == 0xC0 + m_channel - 1) {
    ++m_counters.programChanges;
    const uint8_t program = bytes[1];
    m_currentPatch = m_to[program];
    transmit(ProgramChange(m_channel, m_out[program]));
  }
  m_log.push_back({time, std::move(bytes)});
  if (m_log.size() > kLogLimit) m_log.pop_front();
}

void SimulatedVqx::sysex(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kBlockMessageSize ||
      !std::equal(kHeader.begin(), kHeader.end(), bytes.begin())) {
    return;  // some other maker's message
  }
  if (bytes.size() == kDumpSize) {
    for (int k = 0; k < 10; ++k) {
      const uint8_t* block = bytes.data() + 5 + kBlockSize * static_cast<std::size_t>(k);
      if (block[0] != 0x01 || block[1] != k + 1 || !checksumOk(block)) {
        ++m_counters.rejected;
        return;
      }
    }
    for (int k = 0; k < kPatchBlocks; ++k) {
      std::copy_n(bytes.data() + 7 + kBlockSize * static_cast<std::size_t>(k), kBlockData,
                  m_stream.begin() + kBlockData * static_cast<std::size_t>(k));
    }
    std::copy_n(bytes.data() + 1055, 128, m_to.begin());
    std::copy_n(bytes.data() + 1186, 128, m_out.begin());
    ++m_counters.dumpsTaken;
  } else if (bytes.size() == kBlockMessageSize) {
    const uint8_t* block = bytes.data() + 5;
    if (block[0] != 0x01 || block[1] < 1 || block[1] > kDumpBlocks || !checksumOk(block)) {
      ++m_counters.rejected;
      return;
    }
    if (block[1] <= kPatchBlocks) {
      std::copy_n(block + 2, kBlockData, m_stream.begin() + kBlockData * (block[1] - 1u));
    } else {
      std::copy_n(block + 2, kBlockData, (block[1] == 9 ? m_to : m_out).begin());
    }
    ++m_counters.blocksTaken;
  }
}

std::vector<uint8_t> SimulatedVqx::dump() const {
  PatchLibraryTable library;
  MappingTableTable mapping;
  for (int p = 0; p < kPatchCount; ++p) library[p] = patch(p);
  for (int m = 0; m < kMappingCount; ++m) mapping[m] = this->mapping(m);
  return BuildSysEx(library, mapping, 0);
}

void SimulatedVqx::sendDump() {
  transmit(dump());
}

PatchRecord SimulatedVqx::patch(int p) const {
  PatchRecord r;
  const std::size_t base = 10 * static_cast<std::size_t>(std::clamp(p, 0, kPatchCount - 1));
  r.setName("Patch " + std::to_string(p));
  r.bytEffect = m_stream[base + 0];
  r.bytPresence = m_stream[base + 1];
  r.bytTreble = m_stream[base + 2];
  r.bytMiddle = m_stream[base + 3];
  r.bytBass = m_stream[base + 4];
  r.bytGain = m_stream[base + 5];
  r.bytVolume = m_stream[base + 6];
  DecodeChannelCode(m_stream[base + 7], r.bytChannel, r.bolBassShift);
  return r;
}

MappingEntry SimulatedVqx::mapping(int in) const {
  const auto i = static_cast<std::size_t>(std::clamp(in, 0, kMappingCount - 1));
  return {m_to[i], m_out[i]};
}

void SimulatedVqx::transmit(const std::vector<uint8_t>& bytes) {
  if (m_output) m_output(bytes);
}

}  // namespace vqx
