// Bytes arriving at a MIDI input: what the editor's input hands over in batches of whole
// messages, and what the simulated preamp takes from the wire one byte at a time.
//
// The first two bytes steer the run rather than being MIDI:
//   byte 0: bits 0-5 the pace of the wire in sixteenths of a byte time (0 = all at once),
//           bit 6 sends the stream three times, so that a burst can overrun the preamp's buffer;
//   byte 1: bits 0-3 the preamp's channel - 1, bits 4-6 the batch size - 1, bit 7 restarts
//           waiting after each batch that ended it.
#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "protocol/DumpReception.h"
#include "protocol/IncomingMessages.h"
#include "protocol/MidiPort.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatedVqx.h"

using namespace vqx;

namespace {

// The simulated preamp keeps no more of a system-exclusive message than this before its F7.
constexpr std::size_t kSysexKept = 2 * kDumpSize;

struct Split {
  std::vector<QByteArray> whole;
  // System-exclusive messages that a status byte or the end of the stream cut short.
  std::vector<QByteArray> cut;
};

// Data bytes after a status byte, by the MIDI 1.0 rules.
std::size_t DataBytes(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    case 0xF0:
      return status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
    default:
      return 2;
  }
}

// Splits a byte stream into messages as a MIDI input driver delivers them: a system-exclusive
// message whole from F0 to F7, a short message with its status byte even when it came by
// running status, and each real-time byte on its own wherever it arrived.
Split SplitStream(std::string_view bytes) {
  Split out;
  QByteArray sysex;
  bool inSysex = false;
  QByteArray current;
  uint8_t running = 0;
  std::size_t expected = 0;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0xF8) {
      out.whole.push_back(QByteArray(1, c));
      continue;
    }
    if (inSysex) {
      if (b < 0x80 || b == 0xF7) sysex.push_back(c);
      if (b < 0x80) continue;
      inSysex = false;
      if (b == 0xF7) {
        out.whole.push_back(sysex);
        continue;
      }
      out.cut.push_back(sysex);
    }
    if (b & 0x80) {
      // Any status byte but a real-time one ends the message in progress; only a channel
      // message's status carries on as running status.
      running = b < 0xF0 ? b : 0;
      current.clear();
      if (b == 0xF0) {
        inSysex = true;
        sysex = QByteArray(1, c);
      } else if (b != 0xF7) {
        current = QByteArray(1, c);
        expected = DataBytes(b);
      }
    } else if (current.isEmpty() && running != 0) {
      current = QByteArray(1, static_cast<char>(running));
      expected = DataBytes(running);
      current.push_back(c);
    } else if (!current.isEmpty()) {
      current.push_back(c);
    }
    if (!current.isEmpty() && static_cast<std::size_t>(current.size()) == expected + 1) {
      out.whole.push_back(current);
      current.clear();
    }
  }
  if (inSysex) out.cut.push_back(sysex);
  return out;
}

bool IsDumpByRule(const QByteArray& m) {
  return static_cast<std::size_t>(m.size()) == kDumpSize &&
         m.startsWith(QByteArray("\xF0\x00\x20\x16\x01", 5)) &&
         static_cast<uint8_t>(m.back()) == 0xF7;
}

bool UsableByRule(const QByteArray& m) {
  if (m.isEmpty() || static_cast<std::size_t>(m.size()) > kMaxIncomingMessage) return false;
  const auto first = static_cast<uint8_t>(m.front());
  if (first == 0xF0) return static_cast<uint8_t>(m.back()) == 0xF7;
  return (first & 0x80) && first != 0xF7;
}

void CheckIncoming(const QByteArray& stream, const Split& split) {
  FUZZ_REQUIRE(IncomingProblem(stream).isEmpty() == UsableByRule(stream));
  FUZZ_REQUIRE(IsVqxDump(stream) == IsDumpByRule(stream));
  for (const QByteArray& m : split.whole) {
    FUZZ_REQUIRE(IncomingProblem(m).isEmpty() == UsableByRule(m));
    FUZZ_REQUIRE(IsVqxDump(m) == IsDumpByRule(m));
  }
  for (const QByteArray& m : split.cut) FUZZ_REQUIRE(!IncomingProblem(m).isEmpty());
}

bool IsSysex(const QByteArray& m) {
  return static_cast<uint8_t>(m.front()) == 0xF0;
}

// The receive window's reception, checked against what each batch must leave behind.
void CheckReception(const std::vector<QByteArray>& messages, std::size_t batchSize,
                    bool restartAfterStop) {
  DumpReception reception;
  QByteArray lastDump;
  bool offered = false;
  bool receivedSinceRestart = false;
  for (std::size_t start = 0; start < messages.size(); start += batchSize) {
    const auto end = messages.begin() +
                     static_cast<std::ptrdiff_t>(std::min(messages.size(), start + batchSize));
    const QList<QByteArray> batch(messages.begin() + static_cast<std::ptrdiff_t>(start), end);
    std::optional<QByteArray> lastSysex;
    std::optional<MidiMessage> lastShort;
    for (const QByteArray& m : batch) {
      if (!IsSysex(m)) {
        lastShort = MidiMessage(m.begin(), m.end());
        continue;
      }
      lastSysex = m;
      receivedSinceRestart = true;
      if (IsDumpByRule(m)) {
        lastDump = m;
        offered = true;
      }
    }
    const DumpReception::Outcome out = reception.take(batch);
    if (lastSysex) {
      FUZZ_REQUIRE(reception.ReceivedDump() == *lastSysex);
      FUZZ_REQUIRE(reception.status() == QString::fromLatin1(IsDumpByRule(*lastSysex)
                                                                 ? DumpReception::kReceived
                                                                 : DumpReception::kForeign));
    }
    FUZZ_REQUIRE(reception.dump() == lastDump);
    FUZZ_REQUIRE(reception.okOffered() == offered);
    FUZZ_REQUIRE(out.stopInput == receivedSinceRestart);
    FUZZ_REQUIRE(out.forward == (out.stopInput ? lastShort : std::nullopt));
    if (out.stopInput && restartAfterStop) {
      reception.restart();
      offered = false;
      receivedSinceRestart = false;
      FUZZ_REQUIRE(reception.status() == QString::fromLatin1(DumpReception::kWaiting));
      FUZZ_REQUIRE(!reception.okOffered());
    }
  }
}

// What the preamp's log must hold: the channel messages and the system-exclusive messages, the
// latter cut to what it keeps of them.
std::vector<std::vector<uint8_t>> PreampMessages(const Split& split) {
  std::vector<std::vector<uint8_t>> out;
  for (const QByteArray& m : split.whole) {
    const auto status = static_cast<uint8_t>(m.front());
    if (status >= 0xF0 && status != 0xF0) continue;
    std::vector<uint8_t> bytes(m.begin(), m.end());
    if (status == 0xF0 && bytes.size() > kSysexKept + 1) {
      bytes.resize(kSysexKept);
      bytes.push_back(0xF7);
    }
    out.push_back(std::move(bytes));
  }
  return out;
}

void CheckPreamp(const QByteArray& stream, int channel, unsigned pace) {
  SimulatedVqx preamp(channel);
  std::vector<std::vector<uint8_t>> sent;
  preamp.setOutput([&](const std::vector<uint8_t>& m) { sent.push_back(m); });
  const double step = pace / (16.0 * SimulatedVqx::kBytesPerSecond);
  double now = 1.0;
  // One buffer for every byte: an allocation per byte was most of the target's time.
  std::vector<uint8_t> byte(1);
  for (qsizetype i = 0; i < stream.size(); ++i) {
    byte[0] = static_cast<uint8_t>(stream[i]);
    preamp.receive(byte, now);
    FUZZ_REQUIRE(preamp.buffered() <= SimulatedVqx::kInputBufferBytes);
    FUZZ_REQUIRE(preamp.log().size() <= SimulatedVqx::kLogLimit);
    now += step;
    if (i % 7 == 0) preamp.advanceTo(now);
  }
  preamp.advanceTo(preamp.idleAt());
  FUZZ_REQUIRE(preamp.buffered() == 0);

  const auto& counters = preamp.counters();
  const auto overflow = static_cast<std::size_t>(std::max<qsizetype>(
      0, stream.size() - static_cast<qsizetype>(SimulatedVqx::kInputBufferBytes)));
  // All at once, nothing is taken before the buffer is full: exactly the excess is lost.
  if (pace == 0) FUZZ_REQUIRE(counters.overflowBytes == overflow);
  if (counters.overflowBytes != 0 && pace != 0) return;

  // Unless the buffer overran, everything arrived; all at once, the bytes that fitted did.
  const QByteArray arrived =
      counters.overflowBytes == 0
          ? stream
          : stream.left(static_cast<qsizetype>(SimulatedVqx::kInputBufferBytes));
  const auto expected =
      PreampMessages(SplitStream(std::string_view(arrived.constData(), arrived.size())));
  const auto& log = preamp.log();
  FUZZ_REQUIRE(log.size() == std::min(expected.size(), SimulatedVqx::kLogLimit));
  const std::size_t skipped = expected.size() - log.size();
  double last = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    FUZZ_REQUIRE(log[i].bytes == expected[skipped + i]);
    FUZZ_REQUIRE(log[i].time >= last);
    last = log[i].time;
  }

  const MidiMessage programChange = ProgramChange(channel, 0);
  const auto onChannel = static_cast<std::size_t>(std::count_if(
      expected.begin(), expected.end(),
      [&](const std::vector<uint8_t>& m) { return m.size() == 2 && m[0] == programChange[0]; }));
  FUZZ_REQUIRE(counters.programChanges == onChannel);
  FUZZ_REQUIRE(sent.size() == onChannel);
  for (const auto& m : sent) FUZZ_REQUIRE(m.size() == 2 && m[0] == programChange[0] && m[1] < 0x80);

  // Every message addressed to a VQX-1 is either taken or refused, and what it takes keeps its
  // memory a dump whose every block passes the preamp's own checks.
  const std::vector<uint8_t> address = {0xF0, 0x00, 0x20, 0x16, 0x01};
  const auto addressed = static_cast<std::size_t>(
      std::count_if(expected.begin(), expected.end(), [&](const std::vector<uint8_t>& m) {
        return m.size() >= address.size() && std::equal(address.begin(), address.end(), m.begin());
      }));
  FUZZ_REQUIRE(counters.dumpsTaken + counters.blocksTaken + counters.refused == addressed);
  const std::vector<uint8_t> memory = preamp.dump();
  FUZZ_REQUIRE(memory.size() == kDumpSize);
  FUZZ_REQUIRE(std::equal(address.begin(), address.end(), memory.begin()) && memory.back() == 0xF7);
  for (std::size_t k = 0; k < 10; ++k) {
    const uint8_t* block = memory.data() + 5 + kBlockSize * k;
    unsigned sum = 0;
    for (std::size_t j = 0; j < kBlockData; ++j) sum += block[2 + j];
    FUZZ_REQUIRE(block[0] == 0x01 && block[1] == k + 1 && block[2 + kBlockData] == sum % 128);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vqxfuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned pace = data[0] & 0x3F;
  const bool repeated = data[0] & 0x40;
  const int channel = (data[1] & 0x0F) + 1;
  const std::size_t batchSize = ((data[1] >> 4) & 0x07) + 1;
  const bool restartAfterStop = data[1] & 0x80;

  QByteArray stream(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
  if (repeated) stream = stream.repeated(3);
  const Split split = SplitStream(std::string_view(stream.constData(), stream.size()));

  CheckIncoming(stream, split);
  // The input hands on only what passes its check.
  std::vector<QByteArray> usable;
  std::copy_if(split.whole.begin(), split.whole.end(), std::back_inserter(usable),
               [](const QByteArray& m) { return IncomingProblem(m).isEmpty(); });
  CheckReception(usable, batchSize, restartAfterStop);
  CheckPreamp(stream, channel, pace);
  return 0;
}
