// Finding patches across many library files: the index built from nothing, the same index
// brought up to date when nothing changed (loaded from its cache file, every file looked at),
// the cache file's reading alone, and one search over it.
//
//   --corpus=DIR  the folder of library files to index (made by the benchmark table's script)
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "files/PatchIndex.h"

using namespace vqx;

namespace {

QString g_corpus;

double peakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void IndexCold(benchmark::State& state) {
  std::size_t patches = 0;
  int files = 0;
  for (auto _ : state) {
    PatchIndex index;
    const PatchIndex::Refresh r = index.refresh({g_corpus});
    files = r.files;
    patches = index.find(QString()).size();
  }
  state.counters["files"] = files;
  state.counters["patches"] = static_cast<double>(patches);
  state.counters["peak_mib"] = peakMiB();
}
BENCHMARK(IndexCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void IndexUnchanged(benchmark::State& state) {
  QTemporaryDir dir;
  const QString cache = dir.path() + QStringLiteral("/index.bin");
  {
    PatchIndex index;
    index.refresh({g_corpus});
    index.save(cache);
  }
  for (auto _ : state) {
    PatchIndex index;
    index.load(cache);
    const PatchIndex::Refresh r = index.refresh({g_corpus});
    if (r.read != 0) state.SkipWithError("files were read again though nothing changed");
    index.save(cache);
  }
}
BENCHMARK(IndexUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the unchanged index spends on its cache file alone: read and checked whole.
void IndexLoad(benchmark::State& state) {
  QTemporaryDir dir;
  const QString cache = dir.path() + QStringLiteral("/index.bin");
  {
    PatchIndex index;
    index.refresh({g_corpus});
    index.save(cache);
  }
  std::size_t files = 0;
  for (auto _ : state) {
    PatchIndex index;
    index.load(cache);
    files = index.files().size();
    if (files == 0) state.SkipWithError("the cache file was not taken");
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["cache_mib"] = static_cast<double>(QFileInfo(cache).size()) / (1 << 20);
}
BENCHMARK(IndexLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void Find(benchmark::State& state) {
  PatchIndex index;
  index.refresh({g_corpus});
  std::size_t hits = 0;
  for (auto _ : state) {
    // A name that a few patches hold: the search runs over every name all the same.
    hits = index.find(QStringLiteral("b04217 P 4")).size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(Find)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) g_corpus = QString::fromLocal8Bit(argv[i] + 9);
  }
  if (g_corpus.isEmpty()) {
    std::fprintf(stderr, "bench_index: --corpus=DIR names the folder of library files\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
