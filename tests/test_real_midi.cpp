// Runs the editor's MIDI code against the simulated preamp over real JACK ports. The ctest
// fixture starts a JACK server with the dummy driver for these tests.
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include "protocol/BlockSender.h"
#include "protocol/DumpReception.h"
#include "protocol/RealTimeSender.h"
#include "protocol/RtMidiPorts.h"
#include "sim/SimulatorNode.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// Long enough for a loaded machine; a JACK cycle can keep a message back for a while.
constexpr int kWaitMs = 15000;

class RealMidi : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(library, mapping);
    node = std::make_unique<SimulatorNode>("jack", name);
    out = std::make_unique<RtMidiOutputPort>("jack");
    in = std::make_unique<RtMidiInputPort>("jack");
    const auto o = FindDevice(*out, name + ":in");
    const auto i = FindDevice(*in, name + " Out:out");
    ASSERT_TRUE(o && i) << "the simulator's ports are listed";
    out->open(*o);
    in->open(*i);
    ASSERT_TRUE(linked()) << "the simulator answers through the JACK connections";
  }
  void TearDown() override {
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
    for (int tries = 0; tries < 50 && !answered; ++tries) {
      out->send(ProgramChange(1, 0));
      test::WaitFor([&] { return answered; }, 100);
    }
    test::WaitFor([] { return false; }, 200);
    QObject::disconnect(c);
    in->stop();
    return answered;
  }
  std::vector<uint8_t> lastReceived() {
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
  library[77].bytGain = 19;
  library[77].bolBassShift = kOn;
  mapping[10] = {42, 99};
  const SysExBytes dump = BuildSysEx(library, mapping, 0);
  bool sent = false;
  SendAndWait(*out, dump, nullptr, [&] { sent = true; });
  ASSERT_TRUE(test::WaitFor([&] { return node->device().counters().dumpsTaken == 1; }, kWaitMs));
  EXPECT_TRUE(test::WaitFor([&] { return sent; }, kWaitMs));
  EXPECT_EQ(lastReceived(), dump);
  EXPECT_EQ(node->device().dump(), dump);
  EXPECT_EQ(node->device().counters().overflowBytes, 0u);
}

TEST_F(RealMidi, RealTimeEditsKeepThePreampInStep) {
  ASSERT_NO_THROW(out->send(BuildSysEx(library, mapping, 0)));
  ASSERT_TRUE(test::WaitFor([&] { return node->device().counters().dumpsTaken == 1; }, kWaitMs));
  RealTimeSender sender(
      *out, [&](int block) { return BuildSysEx(library, mapping, block); },
      [] { return ProgramChange(1, 7); });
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
    const std::size_t before = node->device().log().size();
    sender.edit(patch, parameter);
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
    EXPECT_EQ(log.back().bytes, (MidiMessage{0xC0, 7}));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].bytes,
              BuildSysEx(library, mapping, RealTimeBlock(patch, parameter)));
    PatchRecord expected = library[patch];
    expected.strName = node->device().patch(patch).strName;
    EXPECT_EQ(node->device().patch(patch), expected) << patch << " " << parameter;
  }
  EXPECT_TRUE(test::NothingRefused(node->device()));
  EXPECT_EQ(node->device().counters().overflowBytes, 0u);
}

TEST_F(RealMidi, ThePreampsDumpIsReceivedAndAProgramChangeIsAnswered) {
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
  out->send(ProgramChange(1, 105));
  ASSERT_TRUE(test::WaitFor([&] { return !answers.isEmpty(); }, kWaitMs));
  EXPECT_EQ(answers.front(), QByteArray("\xC0\x69", 2)) << "program 105 answers with Out 105";
  EXPECT_EQ(node->device().currentPatch(), 5);
}

// Sending only what changed, and a dump sent block by block, leave the preamp's memory as the
// library holds it: from the program's own sender and from the command-line tool alike.
TEST_F(RealMidi, BlockByBlockSendingLeavesThePreampEqualToTheLibrary) {
  test::TempDir dir;
  PatchLibraryTable changed = library;
  MappingTableTable changedMap = mapping;
  changed[0].bytGain = 3;
  changed[57].bytEffect = 9;
  changedMap[12] = {40, 99};
  const SysExBytes base = BuildSysEx(library, mapping, 0);
  const SysExBytes target = BuildSysEx(changed, changedMap, 0);
  const auto file = [&](const QString& name, const SysExBytes& bytes) {
    test::WriteFile(dir.path(name), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
    return dir.path(name);
  };
  const QString baseFile = file(QStringLiteral("base.syx"), base);
  const QString targetFile = file(QStringLiteral("target.syx"), target);
  const std::vector<int> blocks = ChangedBlocks(base, target);
  ASSERT_EQ(blocks, (std::vector<int>{1, 5, 9, 10}));

  struct Case {
    const char* what;
    QStringList tool;  // empty: the program's own sender
    std::size_t blocks;
  };
  const Case cases[] = {
      {"the sender, changed blocks only", {}, 4},
      {"vqxtool --changed-since",
       {"send", targetFile, "--out", name + ":in", "--api", "jack", "--changed-since", baseFile},
       4},
      {"vqxtool --blocks --pause 20",
       {"send", targetFile, "--out", name + ":in", "--api", "jack", "--blocks", "--pause", "20"},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool sent = false;
    SendAndWait(*out, base, QCoreApplication::instance(), [&] { sent = true; });
    ASSERT_TRUE(test::WaitFor([&] { return sent; }, kWaitMs));
    ASSERT_TRUE(test::WaitFor(
        [&] {
          node->settle();
          return node->device().dump() == base;
        },
        kWaitMs));
    const std::size_t blocksBefore = node->device().counters().blocksTaken;
    if (c.tool.isEmpty()) {
      BlockSender sender(*out);
      bool done = false;
      QObject::connect(&sender, &BlockSender::finished, [&](bool complete, const QString& why) {
        EXPECT_TRUE(complete) << why.toStdString();
        done = true;
      });
      std::vector<std::pair<int, SysExBytes>> messages;
      for (const int k : blocks) messages.emplace_back(k, BuildSysEx(changed, changedMap, k));
      sender.start(std::move(messages), ProgramChange(1, 0), 0);
      ASSERT_TRUE(test::WaitFor([&] { return done; }, kWaitMs));
      EXPECT_EQ(sender.sent(), blocks);
    } else {
      QProcess tool;
      tool.start(QStringLiteral(VQXTOOL_PATH), c.tool);
      ASSERT_TRUE(test::WaitFor([&] { return tool.state() == QProcess::NotRunning; }, kWaitMs));
      EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    ASSERT_TRUE(test::WaitFor(
        [&] {
          node->settle();
          return node->device().counters().blocksTaken >= blocksBefore + c.blocks;
        },
        kWaitMs));
    EXPECT_EQ(node->device().counters().blocksTaken, blocksBefore + c.blocks);
    EXPECT_EQ(node->device().dump(), target);
    EXPECT_TRUE(test::NothingRefused(node->device()));
  }
}
