// Runs the editor's MIDI code against the simulated preamp over real JACK ports. The ctest
// fixture starts a JACK server with the dummy driver for these tests.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>

#include <gtest/gtest.h>

#include "files/modFileHandling.h"
#include "protocol/BlockSender.h"
#include "protocol/DumpReception.h"
#include "protocol/RealTimeSender.h"
#include "protocol/RtMidiPorts.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorNode.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// Long enough for a loaded machine; a JACK cycle can keep a message back for a while.
constexpr int kWaitMs = 15000;

// Each test gets a simulated preamp on its own JACK ports and both tables at their defaults. The
// output port is connected to the simulator's input and the input port to its output. TearDown
// then checks that the simulator refused no message.
class RealMidi : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(library, mapping);
    // The port names carry this process's id, so runs of the suite in different processes on one
    // JACK server use distinct names.
    node = std::make_unique<SimulatorNode>("jack", name);
    out = std::make_unique<RtMidiOutputPort>("jack");
    in = std::make_unique<RtMidiInputPort>("jack");
    // Each lookup is empty when no listed device carries the name, which fails the assertion
    // below. The output goes to the simulator's in port, and the input listens to its Out client.
    const auto o = FindDevice(*out, name + ":in");
    const auto i = FindDevice(*in, name + " Out:out");
    ASSERT_TRUE(o && i) << "the simulator's ports are listed";
    out->open(*o);
    in->open(*i);
    // Opening the ports is not enough on its own: linked() proves that a message crosses both ways
    // before any test sends real data.
    ASSERT_TRUE(linked()) << "the simulator answers through the JACK connections";
  }
  void TearDown() override {
    // node is null when SetUp stopped before creating it, and the check is skipped then.
    if (node) {
      EXPECT_TRUE(test::NothingRefused(node->device()));
    }
  }
  // JACK makes a connection in one of its next cycles, so a message sent at once may find no
  // cable yet. A program change and its answer prove both directions are connected; stray
  // answers are let through before the test begins.
  bool linked() {
    bool answered = false;
    in->start();
    const auto c = QObject::connect(in.get(), &MidiInputPort::messages,
                                    [&](const QList<QByteArray>&) { answered = true; });
    // Up to 50 program changes are sent, each followed by a wait of up to 100 ms, so about five
    // seconds pass before the link counts as missing.
    for (int tries = 0; tries < 50 && !answered; ++tries) {
      out->send(ProgramChange(1, 0));
      test::WaitFor([&] { return answered; }, 100);
    }
    // A fixed 200 ms wait lets late answers to the earlier program changes arrive while this
    // handler still takes them, so they do not reach a handler that a test connects later.
    test::WaitFor([] { return false; }, 200);
    QObject::disconnect(c);
    // The connection is removed and the input stopped, so each test starts the input itself.
    in->stop();
    return answered;
  }
  std::vector<uint8_t> lastReceived() {
    // settle() comes first, so that messages still on their way are in the log before its last
    // entry is read. An empty log gives an empty vector.
    node->settle();
    return node->device().log().empty() ? std::vector<uint8_t>{}
                                        : node->device().log().back().bytes;
  }

  const QString name = QStringLiteral("VQX-1 Sim %1").arg(QCoreApplication::applicationPid());
  PatchLibraryTable library;
  MappingTableTable mapping;
  std::unique_ptr<SimulatorNode> node;
  std::unique_ptr<RtMidiOutputPort> out;
  std::unique_ptr<RtMidiInputPort> in;
};

}  // namespace

TEST_F(RealMidi, ADumpArrivesByteForByteAndIsTaken) {
  // Patch 77 and mapping entry 10 get non-default values, so the dump is not just the defaults.
  library[77].bytGain = 19;
  library[77].bolBassShift = kOn;
  mapping[10] = {42, 99};
  // Block 0 asks BuildSysEx for the whole dump rather than a single block.
  const SysExBytes dump = BuildSysEx(library, mapping, 0);
  bool sent = false;
  SendAndWait(*out, dump, nullptr, [&] { sent = true; });
  ASSERT_TRUE(test::WaitFor([&] { return node->device().counters().dumpsTaken == 1; }, kWaitMs));
  EXPECT_TRUE(test::WaitFor([&] { return sent; }, kWaitMs));
  // The last logged message equals the dump byte for byte, so it arrived as one message. The
  // simulator counted no overflowing bytes.
  EXPECT_EQ(lastReceived(), dump);
  EXPECT_EQ(node->device().dump(), dump);
  EXPECT_EQ(node->device().counters().overflowBytes, 0u);
}

TEST_F(RealMidi, RealTimeEditsKeepThePreampInStep) {
  // A whole dump sent first makes the preamp's memory equal to the library, so each later block
  // can be compared with the library alone.
  ASSERT_NO_THROW(out->send(BuildSysEx(library, mapping, 0)));
  ASSERT_TRUE(test::WaitFor([&] { return node->device().counters().dumpsTaken == 1; }, kWaitMs));
  // The sender builds each block from the current library when asked and follows it with program
  // change 7 on channel 1, which goes on the wire as C0 07.
  RealTimeSender sender(
      *out, [&](int block) { return BuildSysEx(library, mapping, block); },
      [] { return ProgramChange(1, 7); });
  // Each tuple holds a patch, a parameter name and the new value, spread over several patches and
  // parameters.
  const std::tuple<int, const char*, int> edits[] = {{25, "Volume", 0},
                                                     {25, "Effect", 12},
                                                     {38, "Gain", 20},
                                                     {51, "Treble", 13},
                                                     {89, "Channel", 3}};
  for (const auto& [patch, parameter, value] : edits) {
    PatchRecord& p = library[patch];
    const std::string_view which = parameter;
    if (which == "Volume") p.bytVolume = static_cast<uint8_t>(value);
    if (which == "Effect") p.bytEffect = static_cast<uint8_t>(value);
    if (which == "Gain") p.bytGain = static_cast<uint8_t>(value);
    if (which == "Treble") p.bytTreble = static_cast<uint8_t>(value);
    if (which == "Channel") p.bytChannel = static_cast<uint8_t>(value);
    // The log length before the edit marks where this edit's messages begin.
    const std::size_t before = node->device().log().size();
    sender.edit(patch, parameter);
    // Once busy() is false the sender has handed over the block and the program change. The
    // simulator may still be receiving them, hence the second wait with settle().
    ASSERT_TRUE(test::WaitFor([&] { return !sender.busy(); }, kWaitMs));
    // The block and then the program change came through, and the preamp holds the edit.
    const auto& log = node->device().log();
    ASSERT_TRUE(test::WaitFor(
        [&] {
          node->settle();
          return log.size() >= before + 2;
        },
        kWaitMs))
        << parameter;
    // The order is checked too: the block comes second to last and the program change last.
    EXPECT_EQ(log.back().bytes, (MidiMessage{0xC0, 7}));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].bytes,
              BuildSysEx(library, mapping, RealTimeBlock(patch, parameter)));
    PatchRecord expected = library[patch];
    // The preamp keeps no names, so the expected record takes the simulator's name. Every other
    // field must equal the library's.
    expected.strName = node->device().patch(patch).strName;
    EXPECT_EQ(node->device().patch(patch), expected) << patch << " " << parameter;
  }
  EXPECT_TRUE(test::NothingRefused(node->device()));
  EXPECT_EQ(node->device().counters().overflowBytes, 0u);
}

TEST_F(RealMidi, ThePreampsDumpIsReceivedAndAProgramChangeIsAnswered) {
  // Every batch from the input port goes to DumpReception in arrival order. Once okOffered()
  // holds, the received dump must equal the simulator's first 1316 bytes, the size of a whole
  // dump.
  DumpReception reception;
  in->start();
  QObject::connect(in.get(), &MidiInputPort::messages,
                   [&](const QList<QByteArray>& batch) { reception.take(batch); });
  node->sendDump();
  ASSERT_TRUE(test::WaitFor([&] { return reception.okOffered(); }, kWaitMs));
  const std::vector<uint8_t> dump = node->device().dump();
  EXPECT_EQ(reception.dump(), QByteArray(reinterpret_cast<const char*>(dump.data()), 1316));

  QList<QByteArray> answers;
  in->start();
  QObject::connect(in.get(), &MidiInputPort::messages,
                   [&](const QList<QByteArray>& batch) { answers += batch; });
  // Program change 105 on channel 1. The answer C0 69 carries the same number, since 0x69 is 105.
  out->send(ProgramChange(1, 105));
  ASSERT_TRUE(test::WaitFor([&] { return !answers.isEmpty(); }, kWaitMs));
  EXPECT_EQ(answers.front(), QByteArray("\xC0\x69", 2)) << "program 105 answers with Out 105";
  EXPECT_EQ(node->device().currentPatch(), 5);
}

// Sending only what changed, and patches sent block by block, leave the preamp's memory as the
// library holds it, from the program's own sender and from the command-line tool alike; the
// mapping table goes only in the whole dump, and a program change only when asked for.
TEST_F(RealMidi, BlockByBlockSendingLeavesThePreampEqualToTheLibrary) {
  // Patches 0 and 57 and mapping entry 12 change. base is what the preamp holds; patches carries
  // only the patch changes, and both carries the mapping change as well. ChangedBlocks finds the
  // patch changes in blocks 1 and 5.
  test::TempDir dir;
  PatchLibraryTable changed = library;
  changed[0].bytGain = 3;
  changed[57].bytEffect = 9;
  MappingTableTable changedMap = mapping;
  changedMap[12] = {40, 99};
  const SysExBytes base = BuildSysEx(library, mapping, 0);
  const SysExBytes patches = BuildSysEx(changed, mapping, 0);
  const SysExBytes both = BuildSysEx(changed, changedMap, 0);
  const auto file = [&](const QString& name, const SysExBytes& bytes) {
    test::WriteFile(dir.path(name), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
    return dir.path(name);
  };
  const QString baseFile = file(QStringLiteral("base.syx"), base);
  const QString patchesFile = file(QStringLiteral("patches.syx"), patches);
  const QString bothFile = file(QStringLiteral("both.syx"), both);
  ASSERT_EQ(ChangedBlocks(base, patches), (std::vector<int>{1, 5}));
  const QStringList out = {"--out", name + ":in", "--api", "jack"};

  // Each case names who sends and the memory the preamp should end with. It gives how many blocks
  // and whole dumps the simulator should count and which program changes should appear, in order.
  // says is text expected on the tool's standard output.
  struct Case {
    const char* what;
    QStringList tool;  // empty: the program's own sender, with a program change after each block
    SysExBytes target;
    std::size_t blocks;
    std::size_t dumps;
    std::vector<MidiMessage> programs;
    const char* says;
  };
  // In these cases the tool sends single blocks when --changed-since names an earlier file and the
  // mapping is unchanged. When the mapping differs, or no earlier file is given, it sends one
  // whole dump. A program change goes out only with --program.
  const Case cases[] = {
      {"the sender, changed blocks only", {}, patches, 2, 0, {{0xC0, 0}, {0xC0, 0}}, ""},
      {"vqxtool --changed-since",
       QStringList{"send", patchesFile, "--changed-since", baseFile} + out,
       patches,
       2,
       0,
       {},
       "sent 2 of 2 blocks"},
      {"vqxtool --blocks --pause 20 --changed-since",
       QStringList{"send", patchesFile, "--blocks", "--pause", "20", "--changed-since", baseFile} +
           out,
       patches,
       2,
       0,
       {},
       "sent 2 of 2 blocks"},
      {"vqxtool --changed-since with the program asked for",
       QStringList{"send", patchesFile, "--changed-since", baseFile, "--program", "5", "--channel",
                   "1", "--program-pause", "30"} +
           out,
       patches,
       2,
       0,
       {{0xC0, 5}, {0xC0, 5}},
       "each followed by program change 5 on channel 1"},
      {"vqxtool --changed-since, the mapping changed",
       QStringList{"send", bothFile, "--changed-since", baseFile} + out,
       both,
       0,
       1,
       {},
       "the mapping table differs"},
      {"vqxtool --blocks, nothing known",
       QStringList{"send", bothFile, "--blocks"} + out,
       both,
       0,
       1,
       {},
       "what the preamp holds is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool sent = false;
    // Every case starts from the same memory: the whole base dump is sent, and the test waits
    // until the simulator holds exactly base.
    SendAndWait(*this->out, base, QCoreApplication::instance(), [&] { sent = true; });
    ASSERT_TRUE(test::WaitFor([&] { return sent; }, kWaitMs));
    ASSERT_TRUE(test::WaitFor(
        [&] {
          node->settle();
          return node->device().dump() == base;
        },
        kWaitMs));
    // Counters and log length are taken after this reset, so each case checks only its own blocks,
    // dumps and program changes.
    const SimulatedVqx::Counters before = node->device().counters();
    const std::size_t logBefore = node->device().log().size();
    if (c.tool.isEmpty()) {
      BlockSender sender(*this->out);
      bool done = false;
      QObject::connect(&sender, &BlockSender::finished, [&](bool complete, const QString& why) {
        EXPECT_TRUE(complete) << why.toStdString();
        done = true;
      });
      std::vector<std::pair<int, SysExBytes>> messages;
      // The blocks are built from changed with the old mapping, which matches the target here.
      // Each is paired with its number so that sent() can report which ones went.
      for (const int k : ChangedBlocks(base, c.target)) {
        messages.emplace_back(k, BuildSysEx(changed, mapping, k));
      }
      // ProgramChange(1, 0) follows each block, which gives the two C0 00 entries this case
      // expects.
      sender.start(std::move(messages), ProgramChange(1, 0), 0);
      ASSERT_TRUE(test::WaitFor([&] { return done; }, kWaitMs));
      EXPECT_EQ(sender.sent(), (std::vector<int>{1, 5}));
    } else {
      QProcess tool;
      tool.start(QStringLiteral(VQXTOOL_PATH), c.tool);
      ASSERT_TRUE(test::WaitFor([&] { return tool.state() == QProcess::NotRunning; }, kWaitMs));
      const QString said = QString::fromUtf8(tool.readAllStandardOutput());
      EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
      // The tool must end with 0 and print the case's summary, such as sent 2 of 2 blocks.
      EXPECT_TRUE(said.contains(QLatin1String(c.says))) << said.toStdString();
    }
    ASSERT_TRUE(test::WaitFor(
        [&] {
          node->settle();
          // The wait ends once memory equals the target and at least the expected number of new
          // program changes has been counted. The exact block, dump and program counts are checked
          // after it.
          return node->device().dump() == c.target && node->device().counters().programChanges >=
                                                          before.programChanges + c.programs.size();
        },
        kWaitMs));
    EXPECT_EQ(node->device().counters().blocksTaken, before.blocksTaken + c.blocks);
    EXPECT_EQ(node->device().counters().dumpsTaken, before.dumpsTaken + c.dumps);
    std::vector<MidiMessage> programs;
    const auto& log = node->device().log();
    // Program changes are the two-byte entries, while blocks and dumps are longer, so they are
    // picked out by size and compared in order.
    for (std::size_t i = logBefore; i < log.size(); ++i) {
      if (log[i].bytes.size() == 2) programs.push_back(log[i].bytes);
    }
    EXPECT_EQ(programs, c.programs);
    EXPECT_TRUE(test::NothingRefused(node->device()));
  }
}

// vqxtool verify: the preamp's own dump, asked for by the user, against a library.
TEST_F(RealMidi, VerifyTellsWhetherThePreampHoldsTheLibrary) {
  test::TempDir dir;
  // The simulator's current dump, parsed into tables, is a library the preamp is known to hold.
  const SysExBytes held = node->device().dump();
  PatchLibraryTable other;
  MappingTableTable otherMap;
  ASSERT_TRUE(TakeSysEx(std::string_view(reinterpret_cast<const char*>(held.data()), held.size()),
                        other, otherMap));
  // Names never count: the preamp keeps none.
  ASSERT_TRUE(WriteLibraryFile(dir.path("same.vqx"), other, otherMap));
  // renamed.vqx differs from same.vqx only in patch 0's name.
  other[0].setName("Renamed");
  ASSERT_TRUE(WriteLibraryFile(dir.path("renamed.vqx"), other, otherMap));
  // Patch 42's gain is toggled between 1 and 2, so it differs whatever value it held. Verify
  // should then name Patch 42: Gain and end with 4.
  other[42].bytGain = other[42].bytGain == 1 ? 2 : 1;
  ASSERT_TRUE(WriteLibraryFile(dir.path("differs.vqx"), other, otherMap));

  const struct {
    const char* file;
    int exit;
    const char* says;
  } cases[] = {
      {"same.vqx", 0, "the VQX-1 holds the library"},
      {"renamed.vqx", 0, "the VQX-1 holds the library"},
      {"differs.vqx", 4, "Patch 42: Gain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    QProcess tool;
    tool.start(QStringLiteral(VQXTOOL_PATH), {"verify", dir.path(c.file), "--in", name + " Out:out",
                                              "--api", "jack", "--timeout", "20"});
    ASSERT_TRUE(tool.waitForStarted());
    // The user presses Dump, again if the first came before JACK had connected the tool's port.
    for (int press = 0; press < 15 && tool.state() != QProcess::NotRunning; ++press) {
      node->sendDump();
      test::WaitFor([&] { return tool.state() == QProcess::NotRunning; }, 1000);
    }
    ASSERT_EQ(tool.state(), QProcess::NotRunning);
    const QByteArray complaints = tool.readAllStandardError();
    // In every case the tool asks on standard error for Dump to be pressed.
    EXPECT_TRUE(complaints.contains("press Dump on the VQX-1")) << complaints.toStdString();
    EXPECT_EQ(tool.exitCode(), c.exit) << complaints.toStdString();
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput()).contains(QLatin1String(c.says)));
  }
  QProcess tool;
  // With a one-second timeout and no Dump pressed, the tool gives up and ends with 3.
  tool.start(QStringLiteral(VQXTOOL_PATH), {"verify", dir.path("same.vqx"), "--in",
                                            name + " Out:out", "--api", "jack", "--timeout", "1"});
  ASSERT_TRUE(test::WaitFor([&] { return tool.state() == QProcess::NotRunning; }, kWaitMs));
  EXPECT_EQ(tool.exitCode(), 3) << "no dump in time";
}

// vqxtool send cancelled by SIGINT (Ctrl+C) or SIGTERM: it ends with 130, never with the 2 of a
// refused file, and says what reached the port. An interrupt held back by the tool's starter
// comes through as soon as the tool starts, before anything is sent.
TEST_F(RealMidi, ACancelledSendSaysWhatReachedThePortAndEndsWith130) {
  test::TempDir dir;
  // Every patch block differs from what the preamp holds, the mapping does not: eight blocks.
  PatchLibraryTable changed = library;
  // The gains cycle through 1 to 7: patch 0 gets 1, patch 6 gets 7, and patch 7 gets 1 again.
  for (int p = 0; p < kPatchCount; ++p) changed[p].bytGain = static_cast<uint8_t>(p % 7 + 1);
  const auto file = [&](const QString& name, const SysExBytes& bytes) {
    test::WriteFile(dir.path(name), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
    return dir.path(name);
  };
  const QString held = file(QStringLiteral("held.syx"), BuildSysEx(library, mapping, 0));
  const QString target = file(QStringLiteral("target.syx"), BuildSysEx(changed, mapping, 0));
  const QStringList out = {"--out", name + ":in", "--api", "jack"};
  const QStringList blocks =
      QStringList{"send", target, "--changed-since", held, "--pause", "500"} + out;
  // Without --changed-since the tool sends the whole dump and then program change 3.
  const QStringList whole = QStringList{"send", target, "--program", "3"} + out;

  enum class When { HeldBackFromTheStart, AfterTheFirstBlock, WhileTheDumpIsOnTheWire };
  struct Case {
    const char* what;
    QStringList args;
    int signal;
    When when;
    const char* says;  // on standard error
  };
  const Case cases[] = {
      {"blocks, Ctrl+C after the first", blocks, SIGINT, When::AfterTheFirstBlock,
       "cancelled after "},
      {"blocks, SIGTERM after the first", blocks, SIGTERM, When::AfterTheFirstBlock,
       "cancelled after "},
      {"blocks, Ctrl+C before the first", blocks, SIGINT, When::HeldBackFromTheStart,
       "cancelled after 0 of 8 blocks"},
      {"the whole dump, Ctrl+C while it is on the wire", whole, SIGINT,
       When::WhileTheDumpIsOnTheWire,
       "cancelled: the dump was handed to the port; the wait for the wire to carry its 1316 "
       "bytes was cut short, and the program change was not sent"},
      {"the whole dump, SIGTERM before it went", whole, SIGTERM, When::HeldBackFromTheStart,
       "cancelled: the dump was not handed to the port; nothing was sent"},
  };
  // A run in which the tool ended before the signal came (a machine too busy to hit the moment)
  // shows nothing: its case is tried again, a few times at most.
  int raced = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Nothing of the case before is still on the simulated wire.
    ASSERT_TRUE(test::WaitFor(
        [&] {
          node->settle();
          return node->device().buffered() == 0;
        },
        kWaitMs));
    const SimulatedVqx::Counters before = node->device().counters();
    QProcess tool;
    // For the held-back cases, the signal is blocked in the child before the tool is executed. The
    // blocked mask is kept across exec, so the signal sent right after the start stays pending,
    // and the tool must still end with 130 having sent nothing.
    if (c.when == When::HeldBackFromTheStart) {
      const int signal = c.signal;
      tool.setChildProcessModifier([signal] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, nullptr);
      });
    }
    tool.start(QStringLiteral(VQXTOOL_PATH), c.args);
    ASSERT_TRUE(tool.waitForStarted());
    if (c.when == When::AfterTheFirstBlock) {
      // The tool is in its 500 ms pause after the block.
      ASSERT_TRUE(
          test::WaitFor([&] { return node->device().counters().blocksTaken > before.blocksTaken; },
                        kWaitMs, [&] { node->settle(); }));
    } else if (c.when == When::WhileTheDumpIsOnTheWire) {
      // The dump came through JACK and is still crossing the 31250-baud wire, for 421 ms.
      ASSERT_TRUE(test::WaitFor([&] { return node->device().buffered() > 0; }, kWaitMs,
                                [&] { node->settle(); }));
    }
    // The signal goes as soon as the chosen moment is seen. The dump case has about 0.421 s for
    // it, because 1316 bytes of 10 bits each at 31250 baud take 13160 / 31250 seconds. kill()
    // returns nonzero when, for example, the tool has already ended.
    const bool signalled = ::kill(static_cast<pid_t>(tool.processId()), c.signal) == 0;
    ASSERT_TRUE(test::WaitFor([&] { return tool.state() == QProcess::NotRunning; }, kWaitMs));
    // A race shows as a failed kill or as a normal exit with 0. The case is repeated by stepping i
    // back, and the fifth race fails the test. Held-back cases are never repeated.
    if (c.when != When::HeldBackFromTheStart &&
        (!signalled || (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0))) {
      ASSERT_LT(++raced, 5) << "the tool kept ending before the signal came";
      --i;
      continue;
    }
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    const QString said = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << "the tool said what it did, and ended";
    // Either signal gives 130, and the text must not mention a refused file.
    EXPECT_EQ(tool.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("refused"))) << err.toStdString();
    if (c.when == When::AfterTheFirstBlock) {
      // The words on both streams name the same count, one that the preamp took.
      const QRegularExpression count(QStringLiteral("cancelled after (\\d) of 8 blocks"));
      const QRegularExpressionMatch m = count.match(err);
      ASSERT_TRUE(m.hasMatch()) << err.toStdString();
      const int sent = m.captured(1).toInt();
      EXPECT_GE(sent, 1);
      EXPECT_LT(sent, 8);
      // Standard output must name the same count, and the simulator must take exactly that many
      // blocks.
      EXPECT_TRUE(said.contains(QStringLiteral("sent %1 of 8 blocks").arg(sent)))
          << said.toStdString();
      EXPECT_TRUE(test::WaitFor(
          [&] {
            node->settle();
            return node->device().counters().blocksTaken ==
                   before.blocksTaken + static_cast<std::size_t>(sent);
          },
          kWaitMs));
    } else if (c.when == When::WhileTheDumpIsOnTheWire) {
      // What was handed to the port arrives; what would have followed does not.
      EXPECT_TRUE(test::WaitFor(
          [&] {
            node->settle();
            return node->device().counters().dumpsTaken == before.dumpsTaken + 1;
          },
          kWaitMs));
      // The dump handed to the port still arrives whole, but no program change follows it.
      EXPECT_EQ(node->device().counters().programChanges, before.programChanges);
    } else {
      // A fixed 300 ms with settling lets any stray message arrive before the counters show that
      // no dump or block was taken. Standard output is then either empty, for the whole dump, or
      // reports 0 of 8 blocks.
      test::WaitFor([] { return false; }, 300, [&] { node->settle(); });
      EXPECT_EQ(node->device().counters().dumpsTaken, before.dumpsTaken);
      EXPECT_EQ(node->device().counters().blocksTaken, before.blocksTaken);
      EXPECT_TRUE(said.isEmpty() || said.contains(QLatin1String("sent 0 of 8 blocks")))
          << said.toStdString();
    }
  }
}
