// How long the library's everyday conversions take: building and taking in the dump, saving
// and loading a whole library file, and exporting the spreadsheet.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "core/modMain.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"
#include "support/clsLogFile.h"

using namespace vqx;

namespace {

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

void VqxSave(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/bench.vqx";
  PatchLibraryTable library;
  MappingTableTable mapping;
  fillLibrary(library, mapping);
  for (auto _ : state) {
    if (!WriteLibraryFile(path, library, mapping)) state.SkipWithError("save failed");
  }
}
BENCHMARK(VqxSave)->Unit(benchmark::kMicrosecond);

void VqxLoad(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/bench.vqx";
  PatchLibraryTable library;
  MappingTableTable mapping;
  fillLibrary(library, mapping);
  WriteLibraryFile(path, library, mapping);
  for (auto _ : state) {
    if (!ReadLibraryFile(path, library, mapping)) state.SkipWithError("load failed");
  }
}
BENCHMARK(VqxLoad)->Unit(benchmark::kMicrosecond);

void XlsExport(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/bench.xls";
  PatchLibraryTable library;
  MappingTableTable mapping;
  fillLibrary(library, mapping);
  for (auto _ : state) {
    if (!WriteSpreadsheet(path, library)) state.SkipWithError("export failed");
  }
}
BENCHMARK(XlsExport)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir logs;
  clsLogFile::SetFolder(logs.path());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
