// How long the library's everyday conversions take: building and taking in the dump, saving
// and loading a whole library file, and exporting the spreadsheet.
//
//   --write-library=PATH  writes the library these benchmarks use to PATH and ends
//   --library=PATH        loads and saves the library in PATH instead, byte for byte the file
//                         that another program's timings of the same file can be set against
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "core/modMain.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"
#include "support/clsLogFile.h"

using namespace vqx;

namespace {

// The file named by --library, empty for the library built below.
QString g_libraryFile;

void fillLibrary(PatchLibraryTable& library, MappingTableTable& mapping) {
  for (int p = 0; p < kPatchCount; ++p) {
    PatchRecord& r = library[p];
    r.setName("Bench patch " + std::to_string(p));
    r.bytChannel = static_cast<uint8_t>(p % 4);
    r.bolBassShift = p % 2 ? kOn : kOff;
    r.bytVolume = static_cast<uint8_t>(p % 21);
    r.bytGain = static_cast<uint8_t>((p * 3) % 21);
    r.bytBass = r.bytMiddle = r.bytTreble = r.bytPresence = static_cast<uint8_t>(1 + p % 13);
    r.bytEffect = static_cast<uint8_t>(p % 13);
  }
  for (int m = 0; m < kMappingCount; ++m) mapping[m] = {uint8_t(m % 100), uint8_t(m)};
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
