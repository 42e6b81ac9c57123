// The MIDI device vanishing under the editor: the JACK server that carries the editor's ports
// and the simulated preamp's is killed by its PID while a window uses it. Whatever the moment,
// the program must not crash or stand still, must say so in the error log, and must leave the
// windows usable and the library as the user left it; closing everything afterwards must not
// crash either. Each test starts a JACK dummy server of its own under a name of its own.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "protocol/JackWatch.h"
#include "protocol/RealTimeSender.h"
#include "protocol/RtMidiPorts.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorNode.h"
#include "support/VqxError.h"
#include "tests/TestSupport.h"
#include "ui/common/Messages.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmMIDIBoard.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSysExReceive.h"
#include "ui/windows/frmSysExSend.h"
#include "ui/windows/frmTools.h"
#include "ui/windows/frmVQXEdit.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

constexpr const char* kLossLogged = "JACK server has stopped";

// Long enough for a loaded machine; a JACK cycle can keep a message back for a while.
constexpr int kWaitMs = 15000;

// Ends the run with a clear word when the event loop stops turning for a long time, as it does
// when a send waits forever on a server that is gone. A generous bound on responsiveness: a
// loaded machine is slow, not stuck for half a minute.
class EventLoopWatchdog {
 public:
  EventLoopWatchdog() {
    m_beat.setInterval(100);
    QObject::connect(&m_beat, &QTimer::timeout, [this] { m_last = now(); });
    m_last = now();
    m_beat.start();
    m_thread = std::thread([this] {
      std::unique_lock lock(m_mutex);
      while (!m_done) {
        m_wake.wait_for(lock, std::chrono::seconds(1));
        if (!m_done && now() - m_last.load() > kStuckSeconds) {
          std::fprintf(stderr, "The event loop stood still for %d s: the program hangs\n",
                       kStuckSeconds);
          std::abort();
        }
      }
    });
  }
  ~EventLoopWatchdog() {
    {
      const std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

 private:
  static constexpr int kStuckSeconds = 30;
  static long long now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  QTimer m_beat;
  std::atomic<long long> m_last{0};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_thread;
};

// A JACK dummy server of the test's own, started with the project's script and killed by PID.
class OwnJackServer {
 public:
  OwnJackServer() {
    reclaimAbandoned();
    static int count = 0;
    m_name =
        QStringLiteral("vqx-vanish-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
    // Every JACK client of this process meets this server from now on.
    qputenv("JACK_DEFAULT_SERVER", m_name.toLocal8Bit());
    start();
  }
  ~OwnJackServer() {
    script(QStringLiteral("stop"));
    // JACK's table of servers has room for eight, and a server that was killed, or stopped after
    // clients of its own vanished, may keep its place there. A server of the same name that
    // meets no client takes the place over and gives it back when it stops.
    for (int i = 0; i < 3 && registered(m_name); ++i) {
      if (script(QStringLiteral("start")) == 0) script(QStringLiteral("stop"));
    }
  }
  bool up() const { return m_up && m_pid > 0; }
  // The device vanishes: no goodbye from the server.
  void kill() { ::kill(m_pid, SIGKILL); }

 private:
  void start() {
    m_up = script(QStringLiteral("start")) == 0;
    m_pid = test::ReadFile(m_dir.path(QStringLiteral("jackd.pid"))).trimmed().toInt();
  }
  // A run that crashed after killing its server left that server's place taken in JACK's table;
  // the table's entries name their servers, ours carry the process id.
  static QByteArray table() { return test::ReadFile(QStringLiteral("/dev/shm/jack-shm-registry")); }
  static bool registered(const QString& name) {
    return table().contains((QLatin1Char(':') + name + QLatin1Char(':')).toLatin1());
  }
  static void reclaimAbandoned() {
    static const QRegularExpression entry(QStringLiteral(":(vqx-vanish-(\\d+)-\\d+):"));
    for (auto it = entry.globalMatch(QString::fromLatin1(table())); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const int pid = m.captured(2).toInt();
      if (pid > 0 && (pid == QCoreApplication::applicationPid() || ::kill(pid, 0) == 0)) continue;
      test::TempDir dir;
      if (script(m.captured(1), dir, QStringLiteral("start")) == 0) {
        script(m.captured(1), dir, QStringLiteral("stop"));
      }
    }
  }
  int script(const QString& command) { return script(m_name, m_dir, command); }
  static int script(const QString& name, const test::TempDir& dir, const QString& command) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), name);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VQX_SCRIPTS_DIR "/jack-dummy.sh"), {command, dir.path()});
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    return process.exitCode();
  }
  test::TempDir m_dir;
  QString m_name;
  bool m_up = false;
  int m_pid = 0;
};

int occurrences(const QString& text, const QString& part) {
  return static_cast<int>(text.count(part));
}

// The editor with its ports on the test's own server and the simulated preamp on the same.
class DeviceVanishes : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearLog();
    SetMessageSink([this](MessageKind, const QString&, const QString& text) { messages << text; });
    server = std::make_unique<OwnJackServer>();
    ASSERT_TRUE(server->up()) << "the test's JACK server came up";
    const QString name = QStringLiteral("VQX-1 Vanish %1").arg(QCoreApplication::applicationPid());
    node = std::make_unique<SimulatorNode>(QStringLiteral("jack"), name);
    node->device().loadFactory();
    main = std::make_unique<mdiMain>();
    EditorSettings settings = main->context().settings();
    settings.MidiInName = name + QStringLiteral(" Out:out");
    settings.MidiOutName = name + QStringLiteral(":in");
    settings.MidiChannel = 1;
    main->context().setSettings(settings);
    main->setPorts(std::make_unique<RtMidiInputPort>(QStringLiteral("jack")),
                   std::make_unique<RtMidiOutputPort>(QStringLiteral("jack")));
    main->show();
    libraryBefore = library();
  }

  void TearDown() override {
    if (node) {
      EXPECT_TRUE(test::NothingRefused(node->device()));
    }
    // Everything goes after the server: windows, the frame, the ports, the preamp's ports.
    if (frmMIDIBoard* board = frmMIDIBoard::Current()) board->close();
    if (frmVQXEdit* strip = frmVQXEdit::Current()) strip->close();
    if (main) main->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
    node.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.reset();
    SetMessageSink({});
  }

  const LibraryDocument& document() { return main->context().library(); }
  SysExBytes library() {
    return BuildSysEx(document().PatchLibrary(), document().MappingTable(), 0);
  }

  // Kills the server and waits for the program to have noticed.
  void vanish() {
    server->kill();
    ASSERT_TRUE(
        test::WaitFor([] { return test::LogText().contains(QLatin1String(kLossLogged)); }, kWaitMs))
        << "the loss reached the error log";
  }

  void toolsPanelWorks() {
    auto* tools = qobject_cast<frmTools*>(main->toolsPanel());
    ASSERT_NE(tools, nullptr);
    QTest::mouseClick(tools->btnMIDIBoard, Qt::LeftButton);
    frmMIDIBoard* board = frmMIDIBoard::Current();
    ASSERT_NE(board, nullptr) << "the Tools panel opens the MIDI board";
    QTest::mouseClick(board->btnClose, Qt::LeftButton);
    EXPECT_EQ(frmMIDIBoard::Current(), nullptr);
  }

  EventLoopWatchdog watchdog;
  QStringList messages;
  std::unique_ptr<OwnJackServer> server;
  std::unique_ptr<SimulatorNode> node;
  std::unique_ptr<mdiMain> main;
  SysExBytes libraryBefore;
};

// The ports themselves: once the server is gone, their sends fail at once instead of piling up
// in the MIDI library's send buffer (which, once full, waits forever for a server that never
// takes from it), and a port made before the loss never calls into its old object again, which
// the JACK library frees as soon as any new client is opened.
TEST(JackServerLoss, PortsFromBeforeTheLossFailAtOnceAndAreLetGoUntouched) {
  EventLoopWatchdog watchdog;
  test::ClearLog();
  OwnJackServer server;
  ASSERT_TRUE(server.up());
  RtMidiOutputPort out(QStringLiteral("jack"), QStringLiteral("VQX Vanish Out"));
  auto in =
      std::make_unique<RtMidiInputPort>(QStringLiteral("jack"), QStringLiteral("VQX Vanish In"));
  QSignalSpy errors(in.get(), &MidiInputPort::error);
  out.openVirtual(QStringLiteral("out"));
  in->openVirtual(QStringLiteral("in"));
  in->start();
  const MidiMessage pc = ProgramChange(1, 5);
  EXPECT_NO_THROW(out.send(pc));
  const int era = JackWatch::instance().era();

  server.kill();
  ASSERT_TRUE(test::WaitFor([&] { return JackWatch::instance().era() > era; }, kWaitMs));
  EXPECT_FALSE(out.isOpen());
  EXPECT_EQ(in->state(), MidiInputPort::Closed);
  // Some 40 KB: more than twice what the library keeps.
  MidiMessage dump(1250, 0x10);
  dump.front() = 0xF0;
  dump.back() = 0xF7;
  for (int i = 0; i < 32; ++i) {
    try {
      out.send(dump);
      ADD_FAILURE() << "send " << i << " after the loss reported success";
    } catch (const VqxError& e) {
      EXPECT_EQ(e.number(), 68);
      EXPECT_NE(std::string(e.what()).find(kLossLogged), std::string::npos) << e.what();
    }
  }
  ASSERT_TRUE(!errors.isEmpty() || errors.wait(kWaitMs));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.front().at(0).toInt(), kMidiSystemLost);
  EXPECT_EQ(occurrences(test::LogText(), QLatin1String(kLossLogged)), 1);

  // A client opened now makes the JACK library free every client from before the loss.
  RtMidiOutputPort fresh(QStringLiteral("jack"));
  EXPECT_EQ(fresh.deviceCount(), 0);
  EXPECT_EQ(out.deviceCount(), 0);
  EXPECT_EQ(in->deviceCount(), 0);
  EXPECT_THROW(out.open(0), VqxError);
  EXPECT_THROW(in->open(0), VqxError);
  EXPECT_THROW(in->start(), VqxError);
  out.close();
  in->close();

  in.reset();
}

// The command-line tool on a server of its own: a part of a name that two devices share picks
// neither, and a receive ends at once when the server goes, instead of at its timeout.
TEST(JackServerLoss, TheToolNamesAmbiguousDevicesAndEndsAReceiveWhenTheServerGoes) {
  OwnJackServer server;
  ASSERT_TRUE(server.up());
  test::TempDir dir;
  QProcess twins[2];
  for (int i = 0; i < 2; ++i) {
    twins[i].start(QStringLiteral(VQXTOOL_PATH),
                   {"simulate", "--api", "jack", "--name", QStringLiteral("Twin %1").arg(i)});
    ASSERT_TRUE(twins[i].waitForReadyRead(kWaitMs)) << twins[i].readAllStandardError().data();
  }
  auto run = [](const QStringList& args, QProcess& p) {
    p.start(QStringLiteral(VQXTOOL_PATH), args);
    EXPECT_TRUE(p.waitForStarted());
  };
  struct Case {
    QStringList args;
    const char* said;
  };
  const Case ambiguous[] = {
      {{"program", "3", "--out", "Twin", "--api", "jack"},
       "the name \"Twin\" is ambiguous: 2 outputs match it (\"Twin "},
      {{"receive", dir.path("a.syx"), "--in", "Twin", "--api", "jack", "--timeout", "60"},
       "the name \"Twin\" is ambiguous: 2 inputs match it (\"Twin "},
  };
  for (const Case& c : ambiguous) {
    QProcess p;
    run(c.args, p);
    ASSERT_TRUE(p.waitForFinished(kWaitMs));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.said))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("Twin 0")) && err.contains(QLatin1String("Twin 1")))
        << err.toStdString();
  }

  QProcess receive;
  run({"receive", dir.path("b.syx"), "--in", "Twin 0 Out", "--api", "jack", "--timeout", "300"},
      receive);
  // Once the tool's port is connected it asks for the dump and waits for it.
  QByteArray asked;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        asked += receive.readAllStandardError();
        return asked.contains("press Dump");
      },
      kWaitMs))
      << asked.data();
  server.kill();
  // Far sooner than its timeout.
  ASSERT_TRUE(receive.waitForFinished(60000));
  const QString err = QString::fromUtf8(asked + receive.readAllStandardError());
  EXPECT_EQ(receive.exitCode(), 3) << err.toStdString();
  EXPECT_TRUE(err.contains(QLatin1String("the JACK server has stopped"))) << err.toStdString();
  EXPECT_FALSE(err.contains(QLatin1String("no dump arrived"))) << err.toStdString();
  EXPECT_FALSE(QFile::exists(dir.path("b.syx")));
  for (QProcess& twin : twins) {
    twin.kill();
    twin.waitForFinished();
  }
}

TEST_F(DeviceVanishes, WhileTheReceiveWindowWaitsForADump) {
  main->showReceive();
  QPointer<frmSysExReceive> receive = main->client()->findChild<frmSysExReceive*>();
  ASSERT_TRUE(receive);
  QTest::mouseClick(receive->btnReceive, Qt::LeftButton);
  ASSERT_EQ(receive->liqStatus->text(), QLatin1String(DumpReception::kWaiting));
  ASSERT_FALSE(receive->btnReceive->isEnabled());

  vanish();
  // The window stops waiting and says why; the user hears it once.
  EXPECT_TRUE(test::WaitFor([&] { return receive->btnReceive->isEnabled(); }, kWaitMs));
  EXPECT_EQ(receive->liqStatus->text(), QLatin1String(frmSysExReceive::kUnavailable));
  ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(messages.front().contains(QLatin1String("no longer available")));
  EXPECT_EQ(main->midiInput()->state(), MidiInputPort::Closed);
  EXPECT_EQ(occurrences(test::LogText(), QLatin1String(kLossLogged)), 1);

  // Start Dump again finds no device: an entry in the log, nothing more.
  test::ClearLog();
  QTest::mouseClick(receive->btnReceive, Qt::LeftButton);
  EXPECT_TRUE(test::LogText().contains(QLatin1String("btnReceive.Click")));
  EXPECT_TRUE(receive->btnReceive->isEnabled());
  EXPECT_EQ(receive->liqStatus->text(), QLatin1String(frmSysExReceive::kUnavailable));

  toolsPanelWorks();
  QTest::mouseClick(receive->btnClose, Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(receive);
  EXPECT_EQ(library(), libraryBefore);
}

TEST_F(DeviceVanishes, WhileTheSendWindowHasTheDumpOnTheWire) {
  main->showSend();
  QPointer<frmSysExSend> send = main->client()->findChild<frmSysExSend*>();
  ASSERT_TRUE(send);
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  ASSERT_TRUE(send->sending());

  // The dump takes some 0.4 s on the wire; the device goes within it. The program hears of it
  // as soon as JACK's thread reads the end of the server's socket, well within that time even
  // on a loaded machine.
  server->kill();
  ASSERT_TRUE(test::WaitFor([&] { return !send->sending(); }, kWaitMs));
  ASSERT_TRUE(
      test::WaitFor([] { return test::LogText().contains(QLatin1String(kLossLogged)); }, kWaitMs));
  // Never "SysEx sent.": nobody knows how much of it arrived.
  EXPECT_EQ(send->liqDump->text(), QLatin1String(frmSysExSend::kUnavailable));
  EXPECT_TRUE(test::WaitFor([&] { return messages.size() == 1; }, kWaitMs));

  test::ClearLog();
  QTest::mouseClick(send->btnSend, Qt::LeftButton);
  EXPECT_TRUE(test::LogText().contains(QLatin1String("btnSend.Click")));
  EXPECT_FALSE(send->sending());
  EXPECT_EQ(send->liqDump->text(), QLatin1String(frmSysExSend::kUnavailable));

  toolsPanelWorks();
  QTest::mouseClick(send->btnCancel, Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(send);
  EXPECT_EQ(library(), libraryBefore);
}

TEST_F(DeviceVanishes, WhileTheBoardSendsAProgramChange) {
  main->showBoard();
  frmMIDIBoard* board = frmMIDIBoard::Current();
  ASSERT_NE(board, nullptr);
  // The road works before the device goes: JACK connects a fresh output within a few cycles,
  // later on a busy machine, so the button is pressed again until the preamp follows.
  auto preampOn = [&](uint8_t program) {
    const auto& log = node->device().log();
    return !log.empty() && log.back().bytes == std::vector<uint8_t>{0xC0, program};
  };
  for (int press = 0; press < 10 && !preampOn(3); ++press) {
    QTest::mouseClick(board->btnProgramChange[3], Qt::LeftButton);
    test::WaitFor(
        [&] {
          node->settle();
          return preampOn(3);
        },
        1000);
  }
  ASSERT_TRUE(preampOn(3));

  // The press that comes with the loss, before the program could have heard of it.
  server->kill();
  QTest::mouseClick(board->btnProgramChange[4], Qt::LeftButton);
  EXPECT_EQ(board->digPatch->value(), 4);
  ASSERT_TRUE(
      test::WaitFor([] { return test::LogText().contains(QLatin1String(kLossLogged)); }, kWaitMs));

  // Each later press fails on its own, in the log, and the board goes on.
  for (int button : {5, 6, 7}) {
    test::ClearLog();
    QTest::mouseClick(board->btnProgramChange[button], Qt::LeftButton);
    EXPECT_EQ(board->digPatch->value(), button);
    EXPECT_TRUE(test::LogText().contains(QLatin1String("btnProgramChange.Click")));
  }
  QTest::mouseClick(board->btnBankUp, Qt::LeftButton);
  EXPECT_EQ(board->CurrentBank(), 1);
  EXPECT_TRUE(test::WaitFor([&] { return messages.size() == 1; }, kWaitMs));
  QTest::mouseClick(board->btnClose, Qt::LeftButton);
  EXPECT_EQ(frmMIDIBoard::Current(), nullptr);
  toolsPanelWorks();
  EXPECT_EQ(library(), libraryBefore);
}

TEST_F(DeviceVanishes, DuringARealTimeEditWithABarDragged) {
  main->EnterRealTime();
  frmVQXEdit* strip = frmVQXEdit::Current();
  ASSERT_NE(strip, nullptr);
  const int patch = strip->patchStrip()->patchDisplay()->value();
  const PatchLibraryTable patchesBefore = document().PatchLibrary();
  QAbstractSlider* bar = strip->patchStrip()->bar(PatchField::Gain);

  // The drag: the bar held down and moved step by step, each block sent as the wire frees.
  bar->setSliderDown(true);
  int position = 0;
  auto step = [&] {
    position = (position + 1) % 21;
    bar->setSliderPosition(position);
    test::WaitFor([&] { return !strip->sender()->busy(); });
  };
  for (int i = 0; i < 20; ++i) step();
  ASSERT_TRUE(test::LogText().isEmpty()) << test::LogText().toStdString();

  server->kill();
  // Far more blocks than fit in what the MIDI library keeps for a server that never takes them.
  QDeadlineTimer noticed(kWaitMs);
  while (!test::LogText().contains(QLatin1String(kLossLogged)) && !noticed.hasExpired()) step();
  for (int i = 0; i < 300; ++i) step();
  bar->setSliderDown(false);
  ASSERT_TRUE(test::LogText().contains(QLatin1String(kLossLogged)));
  // The simulated preamp lost its cable too: what it says is lost, not thrown at whoever turns
  // the event loop.
  QSignalSpy answerLost(node.get(), &SimulatorNode::answerLost);
  EXPECT_NO_THROW(node->sendDump());
  EXPECT_EQ(answerLost.count(), 1);

  // Each edit that finds the device gone is in the log, with the reason; the lamps take clicks
  // again.
  const QString log = test::LogText();
  EXPECT_GT(occurrences(log, QLatin1String("SendRealTimeEdit")), 0) << log.toStdString();
  EXPECT_EQ(occurrences(log, QLatin1String("SendRealTimeEdit")),
            occurrences(log, QLatin1String("SendRealTimeEdit: Error: 68 - Device unavailable: "
                                           "the JACK server has stopped")))
      << log.toStdString();
  EXPECT_TRUE(test::WaitFor([&] { return !strip->sender()->busy(); }, kWaitMs));
  for (ImageLamp* lamp : strip->patchStrip()->channelLamps()) EXPECT_TRUE(lamp->isEnabled());
  EXPECT_TRUE(strip->patchStrip()->bassShiftLamp()->isEnabled());
  QTest::mouseClick(strip->patchStrip()->channelLamp(2), Qt::LeftButton);

  // The library holds the user's edits and nothing else.
  PatchLibraryTable expected = patchesBefore;
  expected[patch].bytGain = static_cast<uint8_t>(position);
  expected[patch].bytChannel = 2;
  EXPECT_EQ(strip->patchStrip()->display(PatchField::Gain)->value(), position);
  EXPECT_TRUE(document().PatchLibrary() == expected);

  // The board's presses fail in the log; Close brings the patch list back.
  frmMIDIBoard* board = frmMIDIBoard::Current();
  ASSERT_NE(board, nullptr);
  test::ClearLog();
  QTest::mouseClick(board->btnProgramChange[2], Qt::LeftButton);
  EXPECT_TRUE(test::LogText().contains(QLatin1String("btnProgramChange.Click")));
  EXPECT_EQ(strip->patchStrip()->patchDisplay()->value(), document().MappingTable()[2].To);
  QTest::mouseClick(strip->btnClose, Qt::LeftButton);
  EXPECT_EQ(frmVQXEdit::Current(), nullptr);
  EXPECT_TRUE(main->patchList()->isVisible());
  EXPECT_TRUE(test::WaitFor([&] { return messages.size() == 1; }, kWaitMs))
      << messages.join(QLatin1Char('|')).toStdString();
}

}  // namespace
