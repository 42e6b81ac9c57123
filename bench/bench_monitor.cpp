// What the MIDI monitor costs the editor's MIDI paths: the preamp's dump arriving through the
// input's signal into the editor's handler, and messages sent through the output the windows
// hold, with nobody listening, with the activity lamps only, with the monitor keeping its
// history, and with the monitor window open (its list brought up to date and repainted after
// each dump, as the event loop does).
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "context/EditorContext.h"
#include "core/modMain.h"
#include "protocol/MidiMonitor.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "ui/EditorApp.h"
#include "ui/widgets/ActivityLamp.h"
#include "ui/windows/frmMIDIMonitor.h"

using namespace vqx;

namespace {

// An output that takes everything and keeps nothing: what is measured is the editor's side.
class NullOutput : public MidiOutputPort {
 public:
  int deviceCount() override { return 1; }
  QString deviceName(int) override { return QStringLiteral("Null"); }
  bool isOpen() const override { return m_open; }
  void open(int) override { m_open = true; }
  void close() override { m_open = false; }
  void send(const MidiMessage& message) override {
    m_bytes += message.size();
    benchmark::DoNotOptimize(m_bytes);
  }

 private:
  bool m_open = false;
  std::size_t m_bytes = 0;
};

struct Rig {
  Rig() {
    auto out = std::make_unique<NullOutput>();
    raw = out.get();
    context.setPorts(std::make_unique<SimulatorInputPort>(host), std::move(out));
    context.midiInput()->open(0);
    context.midiInput()->start();
    context.midiOutput()->open(0);
    PatchLibraryTable patches;
    MappingTableTable mapping;
    SetDefaults(patches, mapping);
    const SysExBytes bytes = BuildSysEx(patches, mapping, 0);
    dump = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
    dumpMessage = bytes;
  }
  // One dump as the input hands it over.
  void receive() { emit context.midiInput()->messages({dump}); }

  SimulatorHost host;
  EditorContext context;
  NullOutput* raw = nullptr;
  QByteArray dump;
  MidiMessage dumpMessage;
};

enum class Listener { Nobody, Lamps, Recording, Window };

void dumpIn(benchmark::State& state, Listener listener) {
  Rig rig;
  MidiMonitor& monitor = rig.context.monitor();
  std::unique_ptr<ui::ActivityLamp> lamp;
  if (listener == Listener::Lamps) {
    lamp = std::make_unique<ui::ActivityLamp>();
    QObject::connect(&monitor, &MidiMonitor::inActivity, lamp.get(), &ui::ActivityLamp::pulseIn);
  }
  if (listener == Listener::Recording) monitor.setRecording(true);
  ui::frmMIDIMonitor* window = nullptr;
  if (listener == Listener::Window) {
    window = ui::frmMIDIMonitor::Open(rig.context, nullptr);
    QApplication::processEvents();
  }
  for (auto _ : state) {
    rig.receive();
    if (window) {
      window->refresh();
      QApplication::sendPostedEvents();
      QApplication::processEvents();
    }
  }
  state.counters["live"] = monitor.live() ? 1 : 0;
  state.counters["kept"] = static_cast<double>(monitor.entries().size());
  state.SetItemsProcessed(state.iterations());
  if (window) {
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void BM_DumpInMonitorClosed(benchmark::State& state) {
  dumpIn(state, Listener::Nobody);
}
void BM_DumpInLampsOnly(benchmark::State& state) {
  dumpIn(state, Listener::Lamps);
}
void BM_DumpInMonitorRecording(benchmark::State& state) {
  dumpIn(state, Listener::Recording);
}
void BM_DumpInMonitorWindowOpen(benchmark::State& state) {
  dumpIn(state, Listener::Window);
}
BENCHMARK(BM_DumpInMonitorClosed);
BENCHMARK(BM_DumpInLampsOnly);
BENCHMARK(BM_DumpInMonitorRecording);
BENCHMARK(BM_DumpInMonitorWindowOpen)->Unit(benchmark::kMicrosecond);

// The send path: the port the windows hold (the tap before the device) against the device's
// port itself, for a program change, the smallest message the editor sends.
void sendOut(benchmark::State& state, bool throughTap, bool recording) {
  Rig rig;
  rig.context.monitor().setRecording(recording);
  MidiOutputPort& port = throughTap ? *rig.context.midiOutput() : *rig.raw;
  const MidiMessage message = ProgramChange(1, 5);
  for (auto _ : state) port.send(message);
  state.SetItemsProcessed(state.iterations());
}

void BM_SendDeviceItself(benchmark::State& state) {
  sendOut(state, false, false);
}
void BM_SendThroughTapClosed(benchmark::State& state) {
  sendOut(state, true, false);
}
void BM_SendThroughTapRecording(benchmark::State& state) {
  sendOut(state, true, true);
}
BENCHMARK(BM_SendDeviceItself);
BENCHMARK(BM_SendThroughTapClosed);
BENCHMARK(BM_SendThroughTapRecording);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Nothing of the run may reach the user's own settings or recovery copy.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", data.path().toLocal8Bit());
  QApplication app(argc, argv);
  ui::ApplySkin(app);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
