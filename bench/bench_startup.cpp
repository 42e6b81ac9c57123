// Start-up of the editor: from the start of the process to its first frame painted whole, beside
// a bare Qt Widgets window started and timed the same way. Runs the real programs
// (build/bin/vqx-editor --first-paint, build/bin/bare_qt_window --first-paint) as a user would
// start them, on the display in DISPLAY when there is one (Xvfb, say), otherwise on the offscreen
// platform. The two take turns, an editor start and then a bare one, so that a machine that gets
// busier or quieter during the run weighs on both alike.
//
//   first_paint_ms      what the program measured from main() to its first frame
//   launch_to_paint_ms  from asking for the process to the first frame, loading included
//   process_ms          from asking for the process to its exit, tearing down included
// Each comes as the mean, and the first two also as the median and the best of the runs: on a
// busy machine the best run is the one least disturbed by the others. The bare window's figures
// carry the prefix bare_; pair_ratio_* is the median over the turns of the editor's time divided
// by the bare window's in the same turn.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString program(const char* name) {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

struct Start {
  double paintMs = 0;
  double launchMs = 0;
  double processMs = 0;
};

// One start of `binary` to its first frame and its end; nothing when it failed.
std::optional<Start> startOnce(const QString& binary, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  QElapsedTimer wall;
  wall.start();
  process.start(binary, {QStringLiteral("--first-paint")});
  // The line comes out at the first frame: the wall time to it covers loading the program and
  // its libraries too.
  QByteArray printed;
  while (!printed.contains('\n') && process.waitForReadyRead(20000)) {
    printed += process.readAllStandardOutput();
  }
  Start start;
  start.launchMs = wall.nsecsElapsed() / 1e6;
  if (!process.waitForFinished(20000) || process.exitCode() != 0) return std::nullopt;
  start.processMs = wall.nsecsElapsed() / 1e6;
  bool ok = false;
  start.paintMs = QString::fromLatin1(printed).trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return start;
}

// The figures of one program's starts, under `prefix`.
void report(benchmark::State& state, const std::string& prefix, const std::vector<Start>& starts) {
  std::vector<double> paints;
  std::vector<double> launches;
  double processTotal = 0;
  for (const Start& s : starts) {
    paints.push_back(s.paintMs);
    launches.push_back(s.launchMs);
    processTotal += s.processMs;
  }
  const auto mean = [](const std::vector<double>& v) {
    double total = 0;
    for (const double x : v) total += x;
    return total / static_cast<double>(v.size());
  };
  state.counters[prefix + "first_paint_ms"] = mean(paints);
  state.counters[prefix + "worst_first_paint_ms"] = *std::max_element(paints.begin(), paints.end());
  state.counters[prefix + "launch_to_paint_ms"] = mean(launches);
  state.counters[prefix + "worst_launch_to_paint_ms"] =
      *std::max_element(launches.begin(), launches.end());
  state.counters[prefix + "process_ms"] = processTotal / static_cast<double>(starts.size());
  state.counters[prefix + "median_first_paint_ms"] = median(paints);
  state.counters[prefix + "best_first_paint_ms"] = *std::min_element(paints.begin(), paints.end());
  state.counters[prefix + "median_launch_to_paint_ms"] = median(launches);
  state.counters[prefix + "best_launch_to_paint_ms"] =
      *std::min_element(launches.begin(), launches.end());
}

void BM_StartUpToFirstPaint(benchmark::State& state) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A new user: no settings, an empty log folder.
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
  if (!display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString editor = program("vqx-editor");
  // The yardstick: what Qt and the platform take for a window of their own.
  const QString bare = program("bare_qt_window");
  std::vector<Start> editorStarts;
  std::vector<Start> bareStarts;
  std::vector<double> launchRatios;
  std::vector<double> paintRatios;
  for (auto _ : state) {
    const std::optional<Start> ours = startOnce(editor, env);
    if (!ours) {
      state.SkipWithError("the editor did not start and quit, or printed no time");
      return;
    }
    state.SetIterationTime(ours->launchMs / 1000.0);
    state.PauseTiming();
    const std::optional<Start> theirs = startOnce(bare, env);
    state.ResumeTiming();
    if (!theirs) {
      state.SkipWithError("the bare window did not start and quit, or printed no time");
      return;
    }
    editorStarts.push_back(*ours);
    bareStarts.push_back(*theirs);
    launchRatios.push_back(ours->launchMs / theirs->launchMs);
    // Whole milliseconds from main(): a bare window can report 0 on a fast machine.
    paintRatios.push_back(ours->paintMs / std::max(theirs->paintMs, 1.0));
  }
  report(state, "", editorStarts);
  report(state, "bare_", bareStarts);
  state.counters["pair_ratio_launch_to_paint"] = median(launchRatios);
  state.counters["pair_ratio_first_paint"] = median(paintRatios);
  state.counters["goal_ms"] = 300;
  state.counters["goal_ratio"] = 1.15;
  state.SetLabel(display ? "on the X display" : "offscreen");
}
BENCHMARK(BM_StartUpToFirstPaint)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
