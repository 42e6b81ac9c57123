// A file handed to the editor that runs already, as a double-click in the file manager does it:
// from asking for the second process to its end, which comes once the running editor has opened
// the file and painted it. Two different libraries take turns, so that each hand-over is a real
// load.
//
//   handoff_ms  mean; also the median, the best and the worst of the runs
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

QString editor() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/vqx-editor");
}

// A library whose patch names carry `tag`, so that the two files differ everywhere.
QByteArray library(const char* tag) {
  QByteArray text;
  for (int n = 0; n < 100; ++n) {
    text += QStringLiteral(
                "[Patch %1]\r\nName = %2 %1\r\nChannel = OD 1\r\nBassShift = off\r\n"
                "Volume = %3\r\nGain = 10\r\nBass = 0\r\nMiddle = 0\r\nTreble = 0\r\n"
                "Presence = 0\r\nEffect = 0\r\n\r\n")
                .arg(n)
                .arg(QString::fromLatin1(tag))
                .arg(n % 21)
                .toLatin1();
  }
  return text;
}

void BM_FileToRunningEditor(benchmark::State& state) {
  QTemporaryDir home;
  const QString runtime = home.path() + QStringLiteral("/run");
  ::mkdir(runtime.toLocal8Bit().constData(), 0700);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
  if (!display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QStringList files = {home.path() + QStringLiteral("/song.vqx"),
                             home.path() + QStringLiteral("/tour.vqx")};
  for (int i = 0; i < 2; ++i) {
    QFile f(files[i]);
    f.open(QIODevice::WriteOnly);
    f.write(library(i ? "Tour" : "Song"));
  }

  QProcess running;
  running.setProcessEnvironment(env);
  running.start(editor(), {});
  const QByteArray socket = (runtime + QStringLiteral("/vqx-editor.socket")).toLocal8Bit();
  QElapsedTimer waited;
  waited.start();
  while (::access(socket.constData(), F_OK) != 0 && waited.elapsed() < 30000) {
    QThread::msleep(10);
  }
  if (::access(socket.constData(), F_OK) != 0) {
    state.SkipWithError("the editor did not start listening");
    return;
  }
  // Settled: its first window painted, its start-up work done (looking for a MIDI system that
  // is not there may hold it a while), and one file taken before the timing starts.
  QThread::msleep(1500);
  {
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(editor(), {files[1]});
    first.waitForFinished(20000);
  }

  std::vector<double> runs;
  int turn = 0;
  for (auto _ : state) {
    QProcess later;
    later.setProcessEnvironment(env);
    QElapsedTimer wall;
    wall.start();
    later.start(editor(), {files[turn++ % 2]});
    if (!later.waitForFinished(20000) || later.exitCode() != 0) {
      state.SkipWithError("the second start did not hand its file over");
      break;
    }
    const double ms = wall.nsecsElapsed() / 1e6;
    state.SetIterationTime(ms / 1000.0);
    runs.push_back(ms);
  }
  running.terminate();
  running.waitForFinished(10000);
  if (runs.empty()) return;
  double total = 0;
  for (double ms : runs) total += ms;
  std::sort(runs.begin(), runs.end());
  state.counters["handoff_ms"] = total / runs.size();
  state.counters["median_handoff_ms"] = runs[runs.size() / 2];
  state.counters["best_handoff_ms"] = runs.front();
  state.counters["worst_handoff_ms"] = runs.back();
  state.counters["goal_ms"] = 100;
  state.SetLabel(display ? "on the X display" : "offscreen");
}
BENCHMARK(BM_FileToRunningEditor)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
