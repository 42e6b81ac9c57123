// Floods at the editor's MIDI input: the hand-over from the MIDI thread must stay bounded in
// messages and bytes, log what it drops as counts rather than line by line, keep the windows
// responsive, and still take the preamp's dump when the flood is over.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "core/PatchRecord.h"
#include "protocol/DumpReception.h"
#include "protocol/IncomingMessages.h"
#include "protocol/RtMidiPorts.h"
#include "protocol/SysExDump.h"
#include "tests/TestSupport.h"
#include "ui/common/Messages.h"
#include "ui/mdiMain.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/frmSysExReceive.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Sysex(std::size_t size, unsigned char fill = 0x11) {
  Bytes m(size, fill);
  m.front() = 0xF0;
  m[1] = 0x7D;
  m.back() = 0xF7;
  return m;
}

// The library the editor starts with, as the preamp would send it.
struct DefaultLibrary {
  DefaultLibrary() { SetDefaults(patches, mapping); }
  SysExBytes dump() const { return BuildSysEx(patches, mapping, 0); }
  PatchLibraryTable patches;
  MappingTableTable mapping;
};

QByteArray Q(const Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface, whose header not every compiler installs.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// What this process holds in memory now, in kilobytes. Under AddressSanitizer the resident size
// is mostly its quarantine of freed memory, which says nothing about what we keep: there the
// live heap is measured instead.
long RssKb() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(status.readAll());
  const auto m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(text);
  return m.hasMatch() ? m.captured(1).toLong() : -1;
#endif
}

// The log's entries about the MIDI input, and the messages they count.
QStringList InputLogLines() {
  QStringList lines;
  for (const QString& line : test::LogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    if (line.contains(QLatin1String("midiInput.Message"))) lines << line;
  }
  return lines;
}

std::size_t CountedInLog(const QStringList& lines) {
  static const QRegularExpression count(
      QStringLiteral("- (?:Dropped )?(\\d+) (?:incoming MIDI messages|unusable messages|"
                     "messages of up to)"));
  std::size_t total = 0;
  for (const QString& line : lines) {
    const auto m = count.match(line);
    if (m.hasMatch()) {
      total += m.captured(1).toULongLong();
    } else if (line.contains(QLatin1String("- Dropped a")) ||
               line.contains(QLatin1String("- Dropped an"))) {
      ++total;
    }
  }
  return total;
}

// Pushes messages from a thread of its own, as the MIDI system's callback does; the caller
// waits for it to end, so nothing is handed over before the last message is in.
template <typename Push>
void FromMidiThread(Push push) {
  std::thread midi(push);
  midi.join();
}

class IncomingIntakeTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ClearLog(); }
  void TearDown() override { test::ClearLog(); }
};

}  // namespace

// A flood that comes while the user-interface thread is busy finds the queue at its bound:
// the rest is counted, not kept, and the log gets one line for all of it.
TEST_F(IncomingIntakeTest, AFloodBeyondTheBoundIsCountedNotKept) {
  struct Case {
    const char* name;
    std::size_t messages;
    std::size_t size;
    std::size_t kept;
  };
  const Case cases[] = {
      {"many small messages", 10000, 100, IncomingIntake::kMaxPendingMessages},
      {"long messages", 1000, 60 * 1024, IncomingIntake::kMaxPendingBytes / (60 * 1024)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearLog();
    IncomingIntake intake;
    const long rssBefore = RssKb();
    QList<QByteArray> arrived;
    QObject::connect(&intake, &IncomingIntake::arrived,
                     [&](const QList<QByteArray>& batch) { arrived += batch; });
    FromMidiThread([&] {
      for (std::size_t i = 0; i < c.messages; ++i) {
        Bytes m = Sysex(c.size);
        m[2] = static_cast<unsigned char>(i & 0x7F);
        m[3] = static_cast<unsigned char>((i >> 7) & 0x7F);
        intake.push(m.data(), m.size());
      }
    });
    const IncomingIntake::Figures held = intake.figures();
    EXPECT_EQ(held.pendingMessages, c.kept);
    EXPECT_LE(held.peakMessages, IncomingIntake::kMaxPendingMessages);
    EXPECT_LE(held.peakBytes, IncomingIntake::kMaxPendingBytes);
    EXPECT_EQ(held.pushed, c.messages);
    EXPECT_EQ(held.dropped, c.messages - c.kept);
    // Up to sixty megabytes pushed leave no more than the bound behind.
    EXPECT_LT(RssKb() - rssBefore, 20 * 1024);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 5000));
    // The first ones that came are the ones kept, in their order.
    ASSERT_EQ(static_cast<std::size_t>(arrived.size()), c.kept);
    for (qsizetype i = 0; i < arrived.size(); ++i) {
      ASSERT_EQ(uint8_t(arrived[i][2]) | (uint8_t(arrived[i][3]) << 7), i);
    }
    EXPECT_EQ(intake.figures().pendingBytes, 0u);
    const QStringList lines = InputLogLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(
        QStringLiteral("%1 incoming MIDI messages dropped").arg(c.messages - c.kept)))
        << lines[0].toStdString();
  }
}

// Burst after burst of unusable messages: the log gets a line at once and then at most one a
// second, and together the lines count every message dropped.
TEST_F(IncomingIntakeTest, BurstsOfUnusableMessagesAreLoggedAsCounts) {
  IncomingIntake intake;
  const Bytes noStatus{0x01, 0x02, 0x03};
  const Bytes cut{0xF0, 0x7D, 0x01};
  constexpr int kBursts = 20;
  constexpr int kPerBurst = 500;
  for (int burst = 0; burst < kBursts; ++burst) {
    FromMidiThread([&] {
      for (int i = 0; i < kPerBurst; ++i) {
        const Bytes& m = (burst + i) % 2 ? cut : noStatus;
        intake.push(m.data(), m.size());
      }
    });
    // Each burst is handed over on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return intake.figures().pendingMessages == 0; }, 5000));
  }
  EXPECT_EQ(intake.figures().dropped, std::size_t{kBursts * kPerBurst});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return CountedInLog(InputLogLines()) == std::size_t{kBursts * kPerBurst}; },
      2 * IncomingIntake::kReportIntervalMs + 5000))
      << InputLogLines().join(QLatin1Char('\n')).toStdString();
  const QStringList lines = InputLogLines();
  // The bursts came within a few seconds at most, far from one line a message.
  EXPECT_LE(lines.size(), 10) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(
      lines[0].contains(QLatin1String("Dropped 500 unusable messages, the first a message "
                                      "without a status byte")))
      << lines[0].toStdString();
}

// A driver that met a system-exclusive message cut short glues what follows to it up to the
// next F7 and hands the lot over as one message: the messages behind the remains still count.
TEST_F(IncomingIntakeTest, WhatComesGluedBehindAMessageCutShortIsStillTaken) {
  const SysExBytes dump = DefaultLibrary().dump();
  const Bytes cut{0xF0, 0x7D, 0x01, 0x02};
  const Bytes program{0xC0, 0x06};
  const Bytes foreign{0xF0, 0x7D, 0x07, 0xF7};
  const Bytes clocked{0xF0, 0x7D, 0xF8, 0x01, 0xF7};
  auto glued = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The remains of a long message cut short: larger than any message that is kept.
  Bytes longCut(70 * 1024, 0x11);
  longCut[0] = 0xF0;
  struct Case {
    const char* name;
    Bytes handed;
    QList<QByteArray> taken;
    std::size_t dropped;
    const char* logged;  // the first log line's telling words, or null
  };
  const Case cases[] = {
      {"the dump behind a cut message",
       glued({cut, dump}),
       {Q(dump)},
       1,
       "Dropped an incomplete system-exclusive message of 4 bytes"},
      {"a program change and a whole message behind it",
       glued({cut, program, foreign}),
       {Q(program), Q(foreign)},
       1,
       "Dropped an incomplete system-exclusive message of 4 bytes"},
      {"two cut messages before the dump", glued({cut, cut, dump}), {Q(dump)}, 2, nullptr},
      {"the dump behind a cut message longer than any kept",
       glued({longCut, dump}),
       {Q(dump)},
       1,
       "Dropped a message of 71680 bytes, more than 65536"},
      {"the dump between two long cut messages",
       glued({longCut, dump, longCut, program}),
       {Q(dump), Q(program)},
       2,
       "Dropped 2 messages of up to 71680 bytes"},
      // A real-time byte may stand inside a system-exclusive message on the wire.
      {"a clock byte inside a whole message", clocked, {Q(clocked)}, 0, nullptr},
      {"a short message", program, {Q(program)}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearLog();
    IncomingIntake intake;
    QList<QByteArray> arrived;
    QObject::connect(&intake, &IncomingIntake::arrived,
                     [&](const QList<QByteArray>& batch) { arrived += batch; });
    FromMidiThread([&] { intake.push(c.handed.data(), c.handed.size()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return intake.figures().pendingMessages == 0; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 5000));
    EXPECT_EQ(arrived, c.taken);
    EXPECT_EQ(intake.figures().dropped, c.dropped);
    if (c.logged) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !InputLogLines().isEmpty(); }, 5000));
      EXPECT_TRUE(InputLogLines()[0].contains(QLatin1String(c.logged)))
          << InputLogLines()[0].toStdString();
    }
  }
}

namespace {

// A JACK server of this test's own, with the dummy driver, for as long as the suite runs.
class FloodOverJack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new QTemporaryDir;
    const QByteArray server = "vqx-flood-" + QByteArray::number(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", server);
    s_up = jack(QStringLiteral("start"));
  }
  static void TearDownTestSuite() {
    jack(QStringLiteral("stop"));
    delete s_dir;
    s_dir = nullptr;
  }
  static bool jack(const QString& command) {
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(VQX_SCRIPTS_DIR "/jack-dummy.sh"), {command, s_dir->path()});
    return script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
  }
  void SetUp() override {
    ASSERT_TRUE(s_up) << "the JACK dummy server did not start";
    test::ClearLog();
    SetMessageSink([](MessageKind, const QString&, const QString& text) {
      ADD_FAILURE() << "message box: " << text.toStdString();
    });
  }
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMessageSink({});
  }

  static inline QTemporaryDir* s_dir = nullptr;
  static inline bool s_up = false;
};

// The outside device (python-rtmidi) that floods, and the files through which the test
// drives it.
class FloodPeer {
 public:
  FloodPeer(const QByteArray& dump, int count) {
    test::WriteFile(dir.path(QStringLiteral("dump.syx")), dump);
    tag = QString::number(QCoreApplication::applicationPid());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VQX_PEER_DIR "/flood_peer.py"), tag, dir.path(),
                   dir.path(QStringLiteral("dump.syx")), QString::number(count)});
  }
  ~FloodPeer() {
    test::WriteFile(dir.path(QStringLiteral("quit")), "quit");
    if (!process.waitForFinished(5000)) process.kill();
  }
  QString port() const { return QStringLiteral("Flood %1 Out:out").arg(tag); }
  bool ready() const { return QFile::exists(dir.path(QStringLiteral("ready"))); }
  void go() { test::WriteFile(dir.path(QStringLiteral("go")), "go"); }
  // "SENT SECONDS JUNK" once the flood is out.
  QStringList flooded() const {
    return QString::fromLatin1(test::ReadFile(dir.path(QStringLiteral("flooded"))))
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  }
  void pressDump() { test::WriteFile(dir.path(QStringLiteral("send")), "send"); }

  test::TempDir dir;
  QString tag;
  QProcess process;
};

// Watches the user-interface thread through a 10 ms timer: the longest gap between two of its
// ticks, and the most memory the process held meanwhile.
class Watch {
 public:
  Watch() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 gap = m_sinceTick.restart();
      // Before the first tick runs whatever was queued before the watch began.
      if (m_ticks++ == 0) {
        m_rssBefore = m_rssPeak = RssKb();
        return;
      }
      if (!std::exchange(m_skip, false)) m_longestGap = std::max(m_longestGap, gap);
      m_rssPeak = std::max(m_rssPeak, RssKb());
    });
    m_sinceTick.start();
    m_timer.start();
  }
  // A gap that spans something the test does itself, such as a press of Start Dump that
  // reconnects the port, is not the flood's: the next one is not counted.
  void skipGap() { m_skip = true; }
  qint64 longestGapMs() const { return m_longestGap; }
  int ticks() const { return m_ticks; }
  long rssGrowthKb() const { return m_rssPeak - m_rssBefore; }

 private:
  QTimer m_timer;
  QElapsedTimer m_sinceTick;
  qint64 m_longestGap = 0;
  bool m_skip = false;
  int m_ticks = 0;
  long m_rssBefore = 0;
  long m_rssPeak = 0;
};

}  // namespace

// Ten thousand foreign messages within about a second from an outside device while the receive
// window waits for the preamp's dump.
TEST_F(FloodOverJack, TheReceiveWindowRidesOutAFloodAndTakesTheDumpAfter) {
  if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no system python3";
  constexpr int kFlood = 10000;
  // A library that differs from the one the editor starts with, so that OK visibly takes it.
  const DefaultLibrary defaults;
  PatchLibraryTable library = defaults.patches;
  library[7].bytGain = static_cast<uint8_t>((library[7].bytGain + 5) % 21);
  library[42].bytEffect = static_cast<uint8_t>((library[42].bytEffect + 3) % 10);
  const std::vector<uint8_t> dump = BuildSysEx(library, defaults.mapping, 0);
  FloodPeer peer(Q(dump), kFlood);
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.ready(); }, 20000)) << "the flood peer came up";

  mdiMain main;
  main.context().editSettings()->MidiInName = peer.port();
  main.setPorts(std::make_unique<RtMidiInputPort>(QStringLiteral("jack")),
                std::make_unique<RtMidiOutputPort>(QStringLiteral("jack")));
  main.show();
  const auto* in = static_cast<RtMidiInputPort*>(main.midiInput());
  main.showReceive();
  auto* receive = main.client()->findChild<frmSysExReceive*>();
  ASSERT_NE(receive, nullptr);
  QTest::mouseClick(receive->btnReceive, Qt::LeftButton);
  ASSERT_EQ(receive->liqStatus->text(), QLatin1String(DumpReception::kWaiting));

  // The windows' first painting is costly and not what is measured: done here and now.
  main.repaint();
  receive->repaint();
  {
    Watch watch;
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.ticks() > 1; }, 5000));
    peer.go();
    // The user presses Start Dump again now and then while the flood runs, as someone who
    // sees only foreign data arrive would: each press takes another slice of the flood.
    int presses = 0;
    qint64 longestPress = 0;
    QElapsedTimer sincePress;
    sincePress.start();
    const bool done = QTest::qWaitFor(
        [&] {
          if (presses < 3 && sincePress.elapsed() > 200 && receive->btnReceive->isEnabled() &&
              in->intake().figures().pushed > 0) {
            watch.skipGap();
            QElapsedTimer press;
            press.start();
            QTest::mouseClick(receive->btnReceive, Qt::LeftButton);
            longestPress = std::max(longestPress, press.elapsed());
            ++presses;
            sincePress.restart();
          }
          if (peer.process.state() == QProcess::NotRunning) return true;
          return peer.flooded().size() == 3 && in->intake().figures().pendingMessages == 0;
        },
        120000);
    ASSERT_TRUE(done && peer.flooded().size() == 3)
        << "the flood went out and was handed over: the peer says \""
        << peer.flooded().join(QLatin1Char(' ')).toStdString() << "\" and "
        << (peer.process.state() == QProcess::NotRunning
                ? "ended with " + std::to_string(peer.process.exitCode())
                : std::string("runs"))
        << ", " << in->intake().figures().pushed << " came in, "
        << in->intake().figures().pendingMessages << " wait";
    const IncomingIntake::Figures f = in->intake().figures();
    const QStringList sent = peer.flooded();
    std::cout << "flood: " << sent[0].toStdString() << " messages sent in " << sent[1].toStdString()
              << " s; " << f.pushed << " reached the input, " << f.dropped << " dropped; at most "
              << f.peakMessages << " messages and " << f.peakBytes
              << " bytes waited; longest gap of the 10 ms timer " << watch.longestGapMs()
              << " ms; memory grew by " << watch.rssGrowthKb() << " kB; Start Dump pressed "
              << presses << " times during the flood, the longest press took " << longestPress
              << " ms\n";

    // Responsiveness is what is under test here: the user-interface thread must never stall
    // for long, whatever the machine's load. The bound is generous on purpose.
    EXPECT_LT(watch.longestGapMs(), 250);
    EXPECT_LT(watch.rssGrowthKb(), 20 * 1024);
    EXPECT_LE(f.peakMessages, IncomingIntake::kMaxPendingMessages);
    EXPECT_LE(f.peakBytes, IncomingIntake::kMaxPendingBytes);
    // The flood did arrive: JACK carries it all when the machine keeps up, and a good part of
    // it even when it does not.
    EXPECT_GT(f.pushed, std::size_t{kFlood / 2});
    EXPECT_GT(f.dropped, 0u) << "the runs without a status byte are dropped";
  }
  EXPECT_EQ(receive->liqStatus->text(), QLatin1String(DumpReception::kForeign));
  EXPECT_FALSE(receive->btnOK->isVisible());
  // Every dropped message is counted in the log, in a few lines rather than one a message.
  auto dropped = [&] { return in->intake().figures().dropped; };
  EXPECT_TRUE(QTest::qWaitFor([&] { return CountedInLog(InputLogLines()) == dropped(); },
                              2 * IncomingIntake::kReportIntervalMs + 5000))
      << CountedInLog(InputLogLines()) << " counted in the log, " << dropped() << " dropped:\n"
      << InputLogLines().join(QLatin1Char('\n')).toStdString();
  EXPECT_LE(InputLogLines().size(), 20) << InputLogLines().join(QLatin1Char('\n')).toStdString();
  std::cout << "log: " << InputLogLines().size() << " lines about the input\n";

  // The preamp's dump after the flood: Start Dump, the dump, OK. Each dump comes glued behind
  // a foreign message cut short, and is taken all the same.
  QTest::mouseClick(receive->btnReceive, Qt::LeftButton);
  ASSERT_EQ(receive->liqStatus->text(), QLatin1String(DumpReception::kWaiting));
  // JACK makes the fresh connection in one of its next cycles: like a user who sees nothing
  // arrive, press the preamp's dump button again.
  for (int press = 0; press < 10 && !receive->btnOK->isVisible(); ++press) {
    peer.pressDump();
    static_cast<void>(QTest::qWaitFor([&] { return receive->btnOK->isVisible(); }, 1000));
  }
  ASSERT_TRUE(receive->btnOK->isVisible());
  EXPECT_EQ(receive->liqStatus->text(), QLatin1String(DumpReception::kReceived));
  QTest::mouseClick(receive->btnOK, Qt::LeftButton);
  const LibraryDocument& taken = main.context().library();
  EXPECT_EQ(BuildSysEx(taken.PatchLibrary(), taken.MappingTable(), 0), dump);
  EXPECT_EQ(taken.PatchLibrary()[7].bytGain, library[7].bytGain);
}

// A megabyte-long system-exclusive message handed to the input the way RtMidi's callback does,
// first whole and then in pieces the way a driver may hand a long one over.
TEST_F(FloodOverJack, AMegabyteMessageIsDroppedAndTheNextDumpArrivesWhole) {
  RtMidiInputPort in(QStringLiteral("jack"));
  in.openVirtual(QStringLiteral("Flood intake"));
  in.start();
  QList<QByteArray> arrived;
  QObject::connect(&in, &MidiInputPort::messages,
                   [&](const QList<QByteArray>& batch) { arrived += batch; });
  constexpr std::size_t kMegabyte = 1024 * 1024;
  constexpr std::size_t kPiece = 16 * 1024;

  FromMidiThread([&] {
    const Bytes huge = Sysex(kMegabyte);
    in.enqueue(huge.data(), huge.size());
  });
  // Dropped as it came: nothing of it was copied.
  EXPECT_EQ(in.intake().figures().peakBytes, 0u);
  EXPECT_EQ(in.intake().figures().dropped, 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !InputLogLines().isEmpty(); }, 5000));
  QStringList lines = InputLogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(
      lines[0].contains(QLatin1String("Dropped a message of 1048576 bytes, more than 65536")))
      << lines[0].toStdString();

  // In pieces none of which is a whole message: the first an unfinished system-exclusive
  // message, the others data bytes, the last ending in F7.
  FromMidiThread([&] {
    const Bytes huge = Sysex(kMegabyte);
    for (std::size_t at = 0; at < kMegabyte; at += kPiece) {
      in.enqueue(huge.data() + at, std::min(kPiece, kMegabyte - at));
    }
  });
  constexpr std::size_t kPieces = kMegabyte / kPiece;
  ASSERT_TRUE(QTest::qWaitFor([&] { return InputLogLines().size() == 2; },
                              IncomingIntake::kReportIntervalMs + 5000));
  lines = InputLogLines();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("Dropped %1 unusable messages, the first an "
                                               "incomplete system-exclusive message of %2 bytes")
                                    .arg(kPieces)
                                    .arg(kPiece)))
      << lines[1].toStdString();
  EXPECT_TRUE(arrived.isEmpty());
  // The intake holds none of it afterwards.
  EXPECT_EQ(in.intake().figures().pendingBytes, 0u);
  EXPECT_EQ(in.intake().figures().pendingMessages, 0u);
  EXPECT_EQ(in.intake().figures().dropped, 1 + kPieces);

  // The preamp's dump after that arrives whole, as one message.
  const std::vector<uint8_t> dump = DefaultLibrary().dump();
  FromMidiThread([&] { in.enqueue(dump.data(), dump.size()); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.isEmpty(); }, 5000));
  ASSERT_EQ(arrived.size(), 1);
  EXPECT_EQ(arrived[0], Q(dump));
  EXPECT_TRUE(IsVqxDump(arrived[0]));
  EXPECT_EQ(InputLogLines().size(), 2);
}
