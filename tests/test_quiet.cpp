// A MIDI system that is not there is an ordinary state, not an emergency: the editor starts and
// lists its devices without a word from the MIDI or JACK libraries on the terminal, and says
// once in the error log which system it tried. A server that comes later is found the next time
// the devices are listed. The ctest fixture runs a JACK server under JACK_DEFAULT_SERVER; the
// missing server is one of a name nobody runs.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "protocol/RtMidiPorts.h"
#include "support/VqxError.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

constexpr int kWaitMs = 15000;

// What the MIDI library (RtMidi's "MidiInJack::initialize: JACK server not running?") and the
// JACK library ("Cannot connect to server socket", "jack server is not running or cannot be
// started") say when a system is missing.
const QRegularExpression kNoise(QStringLiteral("jack|rtmidi|midi(in|out)|alsa|server"),
                                QRegularExpression::CaseInsensitiveOption);

QString absentServer() {
  return QStringLiteral("vqx-absent-%1").arg(QCoreApplication::applicationPid());
}

int occurrences(const QString& text, const QString& part) {
  return static_cast<int>(text.count(part));
}

// Everything written to standard error while it lives goes to a file instead.
class CapturedStderr {
 public:
  CapturedStderr() {
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    std::FILE* file = std::fopen(m_dir.path("stderr").toLocal8Bit().constData(), "w");
    dup2(fileno(file), STDERR_FILENO);
    std::fclose(file);
  }
  ~CapturedStderr() { restore(); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  QString text() {
    restore();
    return QString::fromLocal8Bit(test::ReadFile(m_dir.path("stderr")));
  }

 private:
  void restore() {
    if (m_saved < 0) return;
    std::cerr.flush();
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
  }

  test::TempDir m_dir;
  int m_saved = -1;
};

struct StartCase {
  const char* name;
  QStringList arguments;
  const char* system;  // as the log names it
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class QuietStart : public ::testing::TestWithParam<StartCase> {};

}  // namespace

// The whole program, started as a user starts it, with the Options band (the device lists) open
// and quitting once it has painted.
TEST_P(QuietStart, SaysNothingOnTheTerminalAndOnceInTheLog) {
  const StartCase c = GetParam();
  if (QString::fromLatin1(c.system) == QLatin1String("ALSA") &&
      QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) {
    GTEST_SKIP() << "this machine has an ALSA sequencer";
  }
  test::TempDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path(QStringLiteral("data")));
  env.insert(QStringLiteral("VQX_LOG_DIR"), home.path(QStringLiteral("log")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), absentServer());
  env.remove(QStringLiteral("VQX_MIDI_API"));

  QProcess editor;
  editor.setProcessEnvironment(env);
  editor.setProcessChannelMode(QProcess::MergedChannels);
  editor.start(QStringLiteral(VQX_EDITOR_PATH),
               c.arguments + QStringList{QStringLiteral("--show"), QStringLiteral("tools-options"),
                                         QStringLiteral("--first-paint")});
  ASSERT_TRUE(editor.waitForFinished(60000)) << "the editor did not quit after its first paint";
  const QString terminal = QString::fromLocal8Bit(editor.readAll());
  EXPECT_EQ(editor.exitCode(), 0) << terminal.toStdString();
  EXPECT_FALSE(terminal.contains(kNoise)) << terminal.toStdString();

  const QString log =
      QString::fromLocal8Bit(test::ReadFile(home.path(QStringLiteral("log/error.log"))));
  EXPECT_EQ(occurrences(log, QStringLiteral("the MIDI system %1 is not available").arg(c.system)),
            1)
      << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    MissingSystems, QuietStart,
    ::testing::Values(StartCase{"Jack", {QStringLiteral("--api"), QStringLiteral("jack")}, "JACK"},
                      StartCase{"JackWithSimulator",
                                {QStringLiteral("--api"), QStringLiteral("jack"),
                                 QStringLiteral("--simulator")},
                                "JACK"},
                      StartCase{"Alsa", {QStringLiteral("--api"), QStringLiteral("alsa")}, "ALSA"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The ports themselves, listed again and again while the server is missing and once it runs.
TEST(QuietPorts, AMissingServerIsQuietAndALaterOneIsFound) {
  const QByteArray running = qgetenv("JACK_DEFAULT_SERVER");
  ASSERT_FALSE(running.isEmpty()) << "the fixture's JACK server is named in JACK_DEFAULT_SERVER";
  test::ClearLog();
  qputenv("JACK_DEFAULT_SERVER", absentServer().toLocal8Bit());

  CapturedStderr captured;
  RtMidiInputPort in(QStringLiteral("jack"), QStringLiteral("VQX Quiet In"));
  RtMidiOutputPort out(QStringLiteral("jack"), QStringLiteral("VQX Quiet Out"));
  // Two openings of the device lists, as the Options band does them.
  for (int listing = 0; listing < 2; ++listing) {
    EXPECT_EQ(in.deviceCount(), 0);
    EXPECT_EQ(out.deviceCount(), 0);
    try {
      out.open(kDefaultOutputIndex);
      ADD_FAILURE() << "an output of a missing server was opened";
    } catch (const VqxError& e) {
      EXPECT_EQ(e.number(), 68);
      EXPECT_NE(e.description().find("JACK is not available"), std::string::npos)
          << e.description();
    }
    EXPECT_THROW(in.openVirtual(QStringLiteral("in")), VqxError);
    QCoreApplication::sendPostedEvents();
  }

  // The server comes up: the next look at the device lists finds it.
  qputenv("JACK_DEFAULT_SERVER", running);
  QCoreApplication::sendPostedEvents();
  RtMidiOutputPort peerOut(QStringLiteral("jack"), QStringLiteral("VQX Quiet Peer Out"));
  RtMidiInputPort peerIn(QStringLiteral("jack"), QStringLiteral("VQX Quiet Peer In"));
  peerOut.openVirtual(QStringLiteral("out"));
  peerIn.openVirtual(QStringLiteral("in"));
  EXPECT_TRUE(test::WaitFor(
      [&] {
        return FindDevice(in, QStringLiteral("VQX Quiet Peer Out:out")) &&
               FindDevice(out, QStringLiteral("VQX Quiet Peer In:in"));
      },
      kWaitMs))
      << "the lists show the devices of the server that came later";

  const QString terminal = captured.text();
  EXPECT_FALSE(terminal.contains(kNoise)) << terminal.toStdString();
  EXPECT_EQ(occurrences(test::LogText(), QStringLiteral("the MIDI system JACK is not available")),
            1)
      << test::LogText().toStdString();
}
