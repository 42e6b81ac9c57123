// Undo and redo as the user sees them: the library's step and the repaint of every view that
// shows it (the main strip and the patch list), on Qt's own painting path.
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "core/LibraryDocument.h"
#include "ui/EditorApp.h"
#include "ui/mdiMain.h"

namespace {

vqx::ui::mdiMain& editor() {
  static vqx::ui::mdiMain* main = [] {
    auto* m = new vqx::ui::mdiMain();
    m->show();
    QApplication::processEvents();
    return m;
  }();
  return *main;
}

// What the event loop does after a change: the views marked what they must redraw, and the
// window paints those parts, now.
void repaint(vqx::ui::mdiMain&) {
  QApplication::sendPostedEvents();
  QApplication::processEvents();
}

// Undoes and redoes the library's last step, each followed by the repaint.
void undoAndRedo(benchmark::State& state, vqx::ui::mdiMain& main) {
  vqx::LibraryDocument& library = main.context().library();
  repaint(main);
  for (auto _ : state) {
    library.undo();
    repaint(main);
    library.redo();
    repaint(main);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  state.SetLabel("per item: one step and the repaint");
}

// Undo then redo of one load that changed every patch and the mapping: two whole-library steps
// and two full repaints per iteration.
void BM_UndoRedoLoadWithViews(benchmark::State& state) {
  vqx::ui::mdiMain& main = editor();
  vqx::LibraryDocument& library = main.context().library();
  vqx::PatchLibraryTable other = library.PatchLibrary();
  for (int n = 0; n < vqx::kPatchCount; ++n) {
    other[n].setName("Loaded " + std::to_string(n));
    other[n].bytGain = static_cast<uint8_t>((n * 7) % 21);
  }
  vqx::MappingTableTable mapping = library.MappingTable();
  for (int in = 0; in < vqx::kMappingCount; ++in)
    mapping[in].To = static_cast<uint8_t>(99 - in % 100);
  library.load(other, mapping, QStringLiteral("/tmp/bench.vqx"), QStringLiteral("Load"));
  undoAndRedo(state, main);
}
BENCHMARK(BM_UndoRedoLoadWithViews)->Unit(benchmark::kMillisecond);

// Undo then redo of one bar step of the patch the strip shows.
void BM_UndoRedoBarStepWithViews(benchmark::State& state) {
  vqx::ui::mdiMain& main = editor();
  vqx::LibraryDocument& library = main.context().library();
  main.context().strip().show(0);
  library.setValue(0, vqx::PatchField::Gain, library.patch(0).bytGain == 3 ? 4 : 3);
  undoAndRedo(state, main);
}
BENCHMARK(BM_UndoRedoBarStepWithViews)->Unit(benchmark::kMillisecond);

// A library never shown before: every row of the list and the strip drawn from scratch, as the
// first time a load or a dump is seen (undo and redo back to it then find the pictures kept).
void BM_ShowUnseenLibraryWithViews(benchmark::State& state) {
  vqx::ui::mdiMain& main = editor();
  vqx::LibraryDocument& library = main.context().library();
  static int take = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vqx::PatchLibraryTable fresh = library.PatchLibrary();
    ++take;
    for (int n = 0; n < vqx::kPatchCount; ++n) {
      fresh[n].setName("Take " + std::to_string(take) + "/" + std::to_string(n));
    }
    state.ResumeTiming();
    library.replace(fresh, library.MappingTable(), QStringLiteral("Receive Dump"));
    repaint(main);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("per item: one step and the repaint");
}
BENCHMARK(BM_ShowUnseenLibraryWithViews)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The library is modified here: its recovery copy goes to a folder of the run's own.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  QApplication app(argc, argv);
  vqx::ui::ApplySkin(app);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
