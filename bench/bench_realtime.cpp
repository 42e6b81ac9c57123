// Real-time editing against the simulated preamp and its wire (3125 bytes a second, 4 KiB input
// buffer), on the wall clock with the event loop running, as the editor runs it.
//
//   Drag:   a slider moved at 60 events a second for two seconds. Reported: how long after the
//           release the preamp holds the final value, the fullest the preamp's input buffer
//           got, the bytes lost to overflow, and how many blocks went out for the 120 edits.
//   AtRest: one edit with nothing on the wire. Reported: how long until the preamp holds it,
//           against the block's wire time.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/modMain.h"
#include "protocol/RealTimeSender.h"
#include "sim/SimulatorPorts.h"

using namespace vqx;

namespace {

constexpr int kPatch = 38;  // its slot is split over blocks 3 and 4
constexpr const char* kParameter = "Gain";

// Lets timers and queued calls run, without spinning the processor between them.
void pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QThread::usleep(200);
}

struct Rig {
  Rig() : port(host) {
    SetDefaults(library, mapping);
    port.open(0);
    // The preamp starts from the editor's library, as after a dump.
    port.send(BuildSysEx(library, mapping, 0));
    settle(0.6);
    sender = std::make_unique<RealTimeSender>(
        port, [this](int block) { return BuildSysEx(library, mapping, block); },
        [] { return ProgramChange(1, 0); });
  }

  // Runs the event loop for `seconds`, letting the wire carry what is due.
  void settle(double seconds) {
    QDeadlineTimer until(static_cast<qint64>(seconds * 1000), Qt::PreciseTimer);
    while (!until.hasExpired()) {
      pump();
      host.settle();
      peak = std::max(peak, host.device().buffered());
    }
  }

  // Runs the event loop until the preamp holds `value`; returns the wire time of the block
  // that brought it, or a negative number after five seconds.
  double heldAt(uint8_t value) {
    QDeadlineTimer until(5000);
    while (!until.hasExpired()) {
      host.settle();
      peak = std::max(peak, host.device().buffered());
      if (host.device().patch(kPatch).bytGain == value) {
        const auto& log = host.device().log();
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
          if (it->bytes.size() == kBlockMessageSize) return it->time;
        }
        return -1;
      }
      pump();
    }
    return -1;
  }

  std::size_t blocksTaken() { return host.device().counters().blocksTaken; }

  SimulatorHost host;
  SimulatorOutputPort port;
  PatchLibraryTable library;
  MappingTableTable mapping;
  std::unique_ptr<RealTimeSender> sender;
  std::size_t peak = 0;
};

// A drag of 120 moves; `programPauseMs` of quiet follow each program change before the next
// block, as Options sets for a preamp that needs a moment to recall the patch.
void Drag(benchmark::State& state, int programPauseMs) {
  double best = 1e9;
  double worst = 0;
  double total = 0;
  std::size_t peak = 0;
  std::size_t lost = 0;
  std::size_t blocks = 0;
  int runs = 0;
  for (auto _ : state) {
    Rig rig;
    rig.sender->setProgramPause(programPauseMs);
    const std::size_t blocksBefore = rig.blocksTaken();
    rig.peak = 0;
    // 120 events, one every 1/60 s on the wall clock, each a new value of the bar.
    QElapsedTimer clock;
    clock.start();
    uint8_t value = 0;
    // The release falls at a different point of the block on the wire in each run.
    const qint64 releaseShift = (runs * 9 % 45) * 1000000LL;
    for (int event = 0; event < 120; ++event) {
      const qint64 due = event * 1000000000LL / 60 + (event == 119 ? releaseShift : 0);
      while (clock.nsecsElapsed() < due) {
        pump();
        rig.host.settle();
        rig.peak = std::max(rig.peak, rig.host.device().buffered());
      }
      value = static_cast<uint8_t>(event % 21);
      if (value == rig.library[kPatch].bytGain) value = static_cast<uint8_t>((value + 1) % 21);
      rig.library[kPatch].bytGain = value;
      rig.sender->edit(kPatch, kParameter);
    }
    const double release = rig.host.now();
    const double held = rig.heldAt(value);
    if (held < 0) {
      state.SkipWithError("the preamp never held the final value");
      return;
    }
    rig.settle(0.1);
    const double afterRelease = std::max(0.0, held - release);
    best = std::min(best, afterRelease);
    worst = std::max(worst, afterRelease);
    total += afterRelease;
    peak = std::max(peak, rig.peak);
    lost += rig.host.device().counters().overflowBytes;
    blocks += rig.blocksTaken() - blocksBefore;
    ++runs;
    state.SetIterationTime(afterRelease);
  }
  state.counters["final_value_after_release_ms"] = total / runs * 1000;
  state.counters["best_after_release_ms"] = best * 1000;
  state.counters["worst_after_release_ms"] = worst * 1000;
  state.counters["goal_ms"] = 2 * WireMicroseconds(kBlockMessageSize + 2) / 1000.0;
  state.counters["peak_buffer_bytes"] = static_cast<double>(peak);
  state.counters["buffer_bytes"] = static_cast<double>(SimulatedVqx::kInputBufferBytes);
  state.counters["overflow_bytes"] = static_cast<double>(lost);
  state.counters["blocks_per_drag"] = static_cast<double>(blocks) / runs;
}

void BM_RealTimeDrag(benchmark::State& state) {
  Drag(state, 0);
}
BENCHMARK(BM_RealTimeDrag)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The cost of the quiet time after each program change: the drag again with 20 and 50 ms.
void BM_RealTimeDragProgramPause(benchmark::State& state) {
  Drag(state, static_cast<int>(state.range(0)));
  state.counters["program_pause_ms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RealTimeDragProgramPause)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RealTimeEditAtRest(benchmark::State& state) {
  Rig rig;
  double best = 1e9;
  double worst = 0;
  double total = 0;
  int runs = 0;
  uint8_t value = rig.library[kPatch].bytGain;
  for (auto _ : state) {
    rig.settle(0.1);  // nothing on the wire
    value = static_cast<uint8_t>((value + 7) % 21);
    rig.library[kPatch].bytGain = value;
    const double start = rig.host.now();
    rig.sender->edit(kPatch, kParameter);
    const double held = rig.heldAt(value);
    if (held < 0) {
      state.SkipWithError("the preamp never held the edit");
      return;
    }
    const double latency = held - start;
    best = std::min(best, latency);
    worst = std::max(worst, latency);
    total += latency;
    ++runs;
    state.SetIterationTime(latency);
  }
  state.counters["edit_held_after_ms"] = total / runs * 1000;
  state.counters["best_ms"] = best * 1000;
  state.counters["worst_ms"] = worst * 1000;
  state.counters["goal_ms"] = WireMicroseconds(kBlockMessageSize) / 1000.0 + 5;
  state.counters["wire_ms"] = WireMicroseconds(kBlockMessageSize) / 1000.0;
  state.counters["overflow_bytes"] =
      static_cast<double>(rig.host.device().counters().overflowBytes);
}
BENCHMARK(BM_RealTimeEditAtRest)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
