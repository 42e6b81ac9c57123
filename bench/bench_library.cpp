// How long the library's everyday conversions take: building and taking in the dump, saving
// and loading a whole library file, and exporting the spreadsheet. Then the document side of
// undo and redo: one step back or forward, of a whole library loaded and of a single bar moved,
// and what a history of 1000 such steps keeps in memory (the views' repaint is not in these).
//
//   --write-library=PATH  writes the library these benchmarks use to PATH and ends
//   --library=PATH        loads and saves the library in PATH instead, byte for byte the file
//                         that another program's timings of the same file can be set against
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "core/LibraryDocument.h"
#include "core/modMain.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"
#include "support/clsLogFile.h"

using namespace vqx;

namespace {

// The file named by --library, empty for the library built below.
QString g_libraryFile;

// Variant 1 differs from variant 0 in every field of every patch and in every mapping entry,
// so that loading the one over the other changes all of the library.
void fillLibrary(PatchLibraryTable& library, MappingTableTable& mapping, int variant = 0) {
  for (int p = 0; p < kPatchCount; ++p) {
    PatchRecord& r = library[p];
    const int q = p + variant;
    r.setName((variant == 0 ? "Bench patch " : "Other patch ") + std::to_string(p));
    r.bytChannel = static_cast<uint8_t>(q % 4);
    r.bolBassShift = q % 2 ? kOn : kOff;
    r.bytVolume = static_cast<uint8_t>(q % 21);
    r.bytGain = static_cast<uint8_t>((p * 3 + variant) % 21);
    r.bytBass = r.bytMiddle = r.bytTreble = r.bytPresence = static_cast<uint8_t>(1 + q % 13);
    r.bytEffect = static_cast<uint8_t>(q % 13);
  }
  for (int m = 0; m < kMappingCount; ++m) {
    mapping[m] = {uint8_t((m + variant) % 100), uint8_t((m + variant) % 128)};
  }
}

void DumpBuild(benchmark::State& state) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  fillLibrary(library, mapping);
  for (auto _ : state) benchmark::DoNotOptimize(BuildSysEx(library, mapping, 0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDumpSize));
}
BENCHMARK(DumpBuild);

void BlockBuild(benchmark::State& state) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  fillLibrary(library, mapping);
  for (auto _ : state) benchmark::DoNotOptimize(BuildSysEx(library, mapping, 3));
}
BENCHMARK(BlockBuild);

void DumpParse(benchmark::State& state) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  fillLibrary(library, mapping);
  const SysExBytes dump = BuildSysEx(library, mapping, 0);
  const std::string text(dump.begin(), dump.end());
  for (auto _ : state) {
    benchmark::DoNotOptimize(TakeSysEx(text, library, mapping));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDumpSize));
}
BENCHMARK(DumpParse);

// The library of --library when given, else the one built here.
bool benchLibrary(benchmark::State& state, PatchLibraryTable& library, MappingTableTable& mapping) {
  if (g_libraryFile.isEmpty()) {
    fillLibrary(library, mapping);
    return true;
  }
  if (ReadLibraryFile(g_libraryFile, library, mapping)) return true;
  state.SkipWithError("the library file was refused");
  return false;
}

void VqxSave(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/bench.vqx";
  PatchLibraryTable library;
  MappingTableTable mapping;
  if (!benchLibrary(state, library, mapping)) return;
  // Saving over an existing library is the everyday case (it is read first and updated key by
  // key): every timed save finds the file there.
  if (!WriteLibraryFile(path, library, mapping)) state.SkipWithError("save failed");
  for (auto _ : state) {
    if (!WriteLibraryFile(path, library, mapping)) state.SkipWithError("save failed");
  }
}
// On the wall clock: the file system's share (the flush to disk) is part of what the user waits
// for.
BENCHMARK(VqxSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

void VqxLoad(benchmark::State& state) {
  QTemporaryDir dir;
  PatchLibraryTable library;
  MappingTableTable mapping;
  if (!benchLibrary(state, library, mapping)) return;
  const QString path = g_libraryFile.isEmpty() ? dir.path() + "/bench.vqx" : g_libraryFile;
  if (g_libraryFile.isEmpty()) WriteLibraryFile(path, library, mapping);
  for (auto _ : state) {
    if (!ReadLibraryFile(path, library, mapping)) state.SkipWithError("load failed");
  }
}
BENCHMARK(VqxLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void XlsExport(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/bench.xls";
  PatchLibraryTable library;
  MappingTableTable mapping;
  if (!benchLibrary(state, library, mapping)) return;
  for (auto _ : state) {
    if (!WriteSpreadsheet(path, library)) state.SkipWithError("export failed");
  }
}
BENCHMARK(XlsExport)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Undo and redo

constexpr int kSteps = 1000;

// The two libraries that the whole-library steps load in turn.
struct TwoLibraries {
  TwoLibraries() {
    fillLibrary(patches[0], mapping[0], 0);
    fillLibrary(patches[1], mapping[1], 1);
  }
  PatchLibraryTable patches[2];
  MappingTableTable mapping[2];
};

// `count` loads, each of the other library and the other file than the one before.
void addLoads(LibraryDocument& doc, int count) {
  static const TwoLibraries libraries;
  static const QString files[2] = {QStringLiteral("/songs/first.vqx"),
                                   QStringLiteral("/songs/second.vqx")};
  for (int i = 0; i < count; ++i) {
    const int which = doc.fileName() == files[0] ? 1 : 0;
    doc.load(libraries.patches[which], libraries.mapping[which], files[which],
             QStringLiteral("Load"));
  }
}

// `count` moves of one bar each, as many single steps, going round the patches.
void addValueEdits(LibraryDocument& doc, int count) {
  for (int i = 0; i < count; ++i) {
    const int n = i % kPatchCount;
    doc.setValue(n, PatchField::Gain, (doc.patch(n).bytGain + 1) % 21);
  }
}

enum class Direction { Undo, Redo };

// Times single steps of a history of kSteps alike steps: each timed iteration is one undo or
// one redo. When the steps run out in that direction, they are walked back to the other end
// outside the timing. The first step, from the start-up library, is never taken back: it is
// unlike the others.
template <typename AddSteps>
void timeSteps(benchmark::State& state, Direction direction, AddSteps addSteps) {
  LibraryDocument doc;
  addSteps(doc, 1);
  addSteps(doc, kSteps);
  if (doc.historySize() != kSteps + 1) {
    state.SkipWithError("the history did not keep every step");
    return;
  }
  const bool undo = direction == Direction::Undo;
  int left = kSteps;
  if (!undo) {
    for (int i = 0; i < kSteps; ++i) doc.undo();
  }
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      for (int i = 0; i < kSteps; ++i) undo ? doc.redo() : doc.undo();
      left = kSteps;
      state.ResumeTiming();
    }
    undo ? doc.undo() : doc.redo();
    --left;
  }
  benchmark::DoNotOptimize(doc.PatchLibrary());
}

void UndoLoad(benchmark::State& state) {
  timeSteps(state, Direction::Undo, addLoads);
}
BENCHMARK(UndoLoad)->Unit(benchmark::kMicrosecond);

void RedoLoad(benchmark::State& state) {
  timeSteps(state, Direction::Redo, addLoads);
}
BENCHMARK(RedoLoad)->Unit(benchmark::kMicrosecond);

void UndoValue(benchmark::State& state) {
  timeSteps(state, Direction::Undo, addValueEdits);
}
BENCHMARK(UndoValue);

void RedoValue(benchmark::State& state) {
  timeSteps(state, Direction::Redo, addValueEdits);
}
BENCHMARK(RedoValue);

// What the history keeps after kSteps steps, as counters: the time is only that of making them.
template <typename AddSteps>
void historyMemory(benchmark::State& state, AddSteps addSteps) {
  std::size_t bytes = 0;
  std::size_t steps = 0;
  for (auto _ : state) {
    LibraryDocument doc;
    addSteps(doc, kSteps);
    bytes = doc.historyBytes();
    steps = doc.historySize();
  }
  if (steps != kSteps) {
    state.SkipWithError("the history did not keep every step");
    return;
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["history_bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(steps);
  state.counters["history_limit"] = static_cast<double>(LibraryDocument::kHistoryLimit);
}

void HistoryMemoryValue(benchmark::State& state) {
  historyMemory(state, addValueEdits);
}
BENCHMARK(HistoryMemoryValue)->Iterations(1)->Unit(benchmark::kMillisecond);

void HistoryMemoryLoad(benchmark::State& state) {
  historyMemory(state, addLoads);
}
BENCHMARK(HistoryMemoryLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

// Takes our own options out of argv, leaving the rest to the benchmark library.
QString takeOption(int& argc, char** argv, const char* name) {
  const std::size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0) {
      const QString value = QString::fromLocal8Bit(argv[i] + length);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      return value;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir logs;
  clsLogFile::SetFolder(logs.path());
  g_libraryFile = takeOption(argc, argv, "--library=");
  if (const QString target = takeOption(argc, argv, "--write-library="); !target.isEmpty()) {
    PatchLibraryTable library;
    MappingTableTable mapping;
    fillLibrary(library, mapping);
    if (WriteLibraryFile(target, library, mapping)) return 0;
    std::fprintf(stderr, "bench_library: could not write %s\n", qPrintable(target));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
