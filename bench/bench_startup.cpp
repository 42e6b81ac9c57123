// Start-up of the editor: from the start of the process to its first frame painted whole, beside
// a bare Qt Widgets window started and timed the same way. Runs the real programs
// (build/bin/vqx-editor --first-paint, build/bin/bare_qt_window --first-paint) as a user would
// start them, on the display in DISPLAY when there is one (Xvfb, say), otherwise on the offscreen
// platform.
//
//   first_paint_ms  what the program measured from main() to its first frame
//   launch_to_paint_ms  from asking for the process to the first frame, loading included
//   process_ms      from asking for the process to its exit, tearing down included
// Each comes as the mean, and the first two also as the median and the best of the runs: on a
// busy machine the best run is the one least disturbed by the others.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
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

void StartUpToFirstPaint(benchmark::State& state, const QString& binary) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A new user: no settings, an empty log folder.
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
  if (!display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  double paintTotal = 0;
  double paintWorst = 0;
  double processTotal = 0;
  double launchTotal = 0;
  double launchWorst = 0;
  int runs = 0;
  std::vector<double> paints;
  std::vector<double> launches;
  for (auto _ : state) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer wall;
    wall.start();
    process.start(binary, {QStringLiteral("--first-paint")});
    // The line comes out at the first frame: the wall time to it covers loading the program
    // and its libraries too.
    QByteArray printed;
    while (!printed.contains('\n') && process.waitForReadyRead(20000)) {
      printed += process.readAllStandardOutput();
    }
    const double launchMs = wall.nsecsElapsed() / 1e6;
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
      state.SkipWithError("the program did not start and quit");
      return;
    }
    const double processMs = wall.nsecsElapsed() / 1e6;
    bool ok = false;
    const double paintMs = QString::fromLatin1(printed).trimmed().toDouble(&ok);
    if (!ok) {
      state.SkipWithError("the program printed no time");
      return;
    }
    state.SetIterationTime(launchMs / 1000.0);
    launchTotal += launchMs;
    launchWorst = std::max(launchWorst, launchMs);
    paintTotal += paintMs;
    paintWorst = std::max(paintWorst, paintMs);
    processTotal += processMs;
    paints.push_back(paintMs);
    launches.push_back(launchMs);
    ++runs;
  }
  state.counters["first_paint_ms"] = paintTotal / runs;
  state.counters["worst_first_paint_ms"] = paintWorst;
  state.counters["launch_to_paint_ms"] = launchTotal / runs;
  state.counters["worst_launch_to_paint_ms"] = launchWorst;
  state.counters["process_ms"] = processTotal / runs;
  state.counters["median_first_paint_ms"] = median(paints);
  state.counters["best_first_paint_ms"] = *std::min_element(paints.begin(), paints.end());
  state.counters["median_launch_to_paint_ms"] = median(launches);
  state.counters["best_launch_to_paint_ms"] = *std::min_element(launches.begin(), launches.end());
  state.SetLabel(display ? "on the X display" : "offscreen");
}

void BM_StartUpToFirstPaint(benchmark::State& state) {
  StartUpToFirstPaint(state, program("vqx-editor"));
  state.counters["goal_ms"] = 300;
  // Against the bare window's time, started the same way in the same run.
  state.counters["goal_ratio"] = 1.15;
}
BENCHMARK(BM_StartUpToFirstPaint)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The yardstick: what Qt and the platform take for a window of their own.
void BM_BareQtWindowToFirstPaint(benchmark::State& state) {
  StartUpToFirstPaint(state, program("bare_qt_window"));
}
BENCHMARK(BM_BareQtWindowToFirstPaint)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
