// Sending only what changed: with one patch changed since the preamp last took a dump, the one
// block that holds it goes out with the program change after it, instead of the whole dump.
//
//   ChangedOnly: the dump built and set against the preamp's last known image, the changed
//                block's message built, and both messages handed to a port that counts what it
//                is given (no MIDI system). Reported: processor time, the bytes and messages
//                handed over, their wire time and the whole dump's.
//   WholeDump:   the whole dump built and handed over, for comparison.
//   ChangedOnlyPaced: the same blocks sent by the block sender as the editor sends them, the
//                wire's time given after each message; wall clock from start to finish, with
//                the bytes the port was given.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "core/modMain.h"
#include "protocol/BlockSender.h"
#include "protocol/MidiPort.h"
#include "protocol/SysExDump.h"

using namespace vqx;

namespace {

// Its ten-byte slot lies within block 4 alone.
constexpr int kPatch = 42;
constexpr int kChannel = 1;

class CountingPort : public MidiOutputPort {
 public:
  int deviceCount() override { return 1; }
  QString deviceName(int) override { return QStringLiteral("Counting port"); }
  bool isOpen() const override { return true; }
  void open(int) override {}
  void close() override {}
  void send(const MidiMessage& message) override {
    ++messages;
    bytes += message.size();
  }

  int64_t messages = 0;
  int64_t bytes = 0;
};

// The preamp holds the defaults; the editor's library differs from them in one patch.
struct Rig {
  Rig() {
    SetDefaults(library, mapping);
    image = BuildSysEx(library, mapping, 0);
    library[kPatch].bytVolume = static_cast<uint8_t>(library[kPatch].bytVolume + 3);
  }
  PatchLibraryTable library;
  MappingTableTable mapping;
  SysExBytes image;
};

void report(benchmark::State& state, const CountingPort& port) {
  const auto n = static_cast<double>(state.iterations());
  const double bytes = static_cast<double>(port.bytes) / n;
  state.counters["bytes"] = bytes;
  state.counters["messages"] = static_cast<double>(port.messages) / n;
  state.counters["wire_ms"] =
      static_cast<double>(WireMicroseconds(static_cast<std::size_t>(bytes))) / 1000;
  state.counters["dump_bytes"] = static_cast<double>(kDumpSize);
  state.counters["dump_wire_ms"] = static_cast<double>(WireMicroseconds(kDumpSize)) / 1000;
}

void ChangedOnly(benchmark::State& state) {
  const Rig rig;
  CountingPort port;
  for (auto _ : state) {
    const SysExBytes whole = BuildSysEx(rig.library, rig.mapping, 0);
    for (const int block : ChangedBlocks(rig.image, whole)) {
      port.send(BuildSysEx(rig.library, rig.mapping, block));
      port.send(ProgramChange(kChannel, kPatch));
    }
  }
  report(state, port);
}
BENCHMARK(ChangedOnly);

void WholeDump(benchmark::State& state) {
  const Rig rig;
  CountingPort port;
  for (auto _ : state) port.send(BuildSysEx(rig.library, rig.mapping, 0));
  report(state, port);
}
BENCHMARK(WholeDump);

void ChangedOnlyPaced(benchmark::State& state) {
  const Rig rig;
  CountingPort port;
  BlockSender sender(port);
  bool complete = false;
  for (auto _ : state) {
    std::vector<std::pair<int, SysExBytes>> blocks;
    for (const int block : ChangedBlocks(rig.image, BuildSysEx(rig.library, rig.mapping, 0))) {
      blocks.emplace_back(block, BuildSysEx(rig.library, rig.mapping, block));
    }
    QEventLoop loop;
    QObject::connect(&sender, &BlockSender::finished, &loop, [&](bool done, const QString&) {
      complete = done;
      loop.quit();
    });
    sender.start(std::move(blocks), ProgramChange(kChannel, kPatch), 0);
    // Far beyond the wire time: a sender that never finishes is an error, not a figure.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (sender.running()) loop.exec();
    if (!complete) {
      state.SkipWithError("the block sender did not finish");
      break;
    }
  }
  report(state, port);
  state.counters["sender_wire_ms"] = static_cast<double>(sender.wireMicroseconds()) / 1000;
}
BENCHMARK(ChangedOnlyPaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
