#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/modMain.h"
#include "protocol/BlockSender.h"
#include "protocol/DumpReception.h"
#include "protocol/IncomingMessages.h"
#include "protocol/JackWatch.h"
#include "protocol/MidiBoard.h"
#include "protocol/RealTimeSender.h"
#include "sim/CombinedPorts.h"
#include "sim/SimulatedVqx.h"
#include "sim/SimulatorPorts.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

QByteArray bytes(const SysExBytes& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

struct RecordingPort : MidiOutputPort {
  std::vector<MidiMessage> sent;
  bool fail = false;
  int deviceCount() override { return 1; }
  QString deviceName(int) override { return "Recorder"; }
  bool isOpen() const override { return true; }
  void open(int) override {}
  void close() override {}
  void send(const MidiMessage& m) override {
    if (fail) throw VqxError(68, "Device unavailable");
    sent.push_back(m);
  }
};

}  // namespace

TEST(RealTime, TheBlockThatHoldsAnEdit) {
  const std::tuple<int, const char*, int> cases[] = {
      {25, "Volume", 3}, {25, "Effect", 2},   {25, "volume", 2}, {38, "Middle", 3},
      {38, "Gain", 4},   {51, "Presence", 4}, {51, "Treble", 5}, {12, "Bass", 1},
      {63, "Gain", 5},   {64, "Gain", 6},     {76, "Effect", 6}, {89, "Channel", 8},
      {89, "Bass", 7},   {0, "Volume", 1},    {99, "Effect", 8}, {13, "Gain", 2}};
  for (const auto& [patch, parameter, block] : cases) {
    EXPECT_EQ(RealTimeBlock(patch, parameter), block) << patch << " " << parameter;
  }
  // Every parameter's slot byte really lies in the block chosen for it.
  const std::pair<const char*, int> slot[] = {{"Effect", 0}, {"Presence", 1}, {"Treble", 2},
                                              {"Middle", 3}, {"Bass", 4},     {"Gain", 5},
                                              {"Volume", 6}, {"Channel", 7}};
  for (int p = 0; p < kPatchCount; ++p) {
    for (const auto& [parameter, byte] : slot) {
      EXPECT_EQ(RealTimeBlock(p, parameter), BlockOfPatchByte(p, byte)) << p << parameter;
    }
  }
}

TEST(RealTime, EditsCoalescePerBlockAndEachBlockIsFollowedByTheProgramChange) {
  RecordingPort port;
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  int programChangeChannel = 16;
  RealTimeSender sender(
      port, [&](int block) { return BuildSysEx(library, mapping, block); },
      [&] { return ProgramChange(programChangeChannel, 42); });
  for (int v = 0; v <= 20; ++v) {
    library[5].bytGain = static_cast<uint8_t>(v);
    sender.edit(5, "Gain");
    library[30].bytBass = static_cast<uint8_t>(1 + v % 13);
    sender.edit(30, "Bass");
  }
  ASSERT_TRUE(test::WaitFor([&] { return !sender.busy(); }));
  // The first edit went out at once; the rest waited and went out once per block, in the order
  // they first waited, with the values the library held by then.
  ASSERT_EQ(port.sent.size(), 6u);
  EXPECT_EQ(port.sent[0][6], 1);
  EXPECT_EQ(port.sent[1], (MidiMessage{0xCF, 42}));
  EXPECT_EQ(port.sent[2], BuildSysEx(library, mapping, 3));
  EXPECT_EQ(port.sent[3], (MidiMessage{0xCF, 42}));
  EXPECT_EQ(port.sent[4], BuildSysEx(library, mapping, 1));
  EXPECT_EQ(port.sent[5], (MidiMessage{0xCF, 42}));
}

TEST(RealTime, NothingFollowsAMessageBeforeTheWireHasCarriedIt) {
  RecordingPort port;
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  RealTimeSender sender(
      port, [&](int block) { return BuildSysEx(library, mapping, block); },
      [] {
        return MidiMessage{0xC0, 7};
      });
  // A block's 137 bytes at 320 microseconds each, and the millisecond of margin: 44.84 ms.
  sender.edit(5, "Gain");
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(sender.wireWaitMs(), 45);
  ASSERT_TRUE(test::WaitFor([&] { return !sender.busy(); }));
  EXPECT_EQ(sender.wireWaitMs(), 0);
  // The whole dump's 1316 bytes: 422.12 ms.
  sender.sendWhole();
  ASSERT_EQ(port.sent.size(), 3u);
  EXPECT_EQ(port.sent[2].size(), 1316u);
  EXPECT_EQ(sender.wireWaitMs(), 423);
}

TEST(RealTime, AFailedSendDropsWhatWaitedAndSaysSo) {
  RecordingPort port;
  port.fail = true;
  RealTimeSender sender(
      port, [](int) { return SysExBytes(137, 0); },
      [] {
        return MidiMessage{0xC0, 0};
      });
  QString reason;
  QObject::connect(&sender, &RealTimeSender::failed, [&](const QString& r) { reason = r; });
  sender.edit(3, "Gain");
  EXPECT_FALSE(sender.busy());
  EXPECT_TRUE(reason.contains("Device unavailable"));
}

TEST(RealTime, TheWholeLibraryGoesAfterTheBlockOnTheWireAndTakesWhatWaitedWithIt) {
  RecordingPort port;
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  RealTimeSender sender(
      port, [&](int block) { return BuildSysEx(library, mapping, block); },
      [] {
        return MidiMessage{0xC0, 7};
      });
  std::vector<int> sent;
  QObject::connect(&sender, &RealTimeSender::sent,
                   [&](int block, const SysExBytes&) { sent.push_back(block); });
  sender.edit(5, "Gain");
  sender.edit(40, "Gain");
  sender.sendWhole();
  // Edits after the dump was asked for travel in it: it is built when it goes.
  library[70].bytGain = 3;
  sender.edit(70, "Gain");
  ASSERT_TRUE(test::WaitFor([&] { return !sender.busy(); }));
  EXPECT_EQ(sent, (std::vector<int>{1, 0}));
  ASSERT_EQ(port.sent.size(), 3u);
  EXPECT_EQ(port.sent[1], (MidiMessage{0xC0, 7}));
  // No program change after the dump.
  EXPECT_EQ(port.sent[2], BuildSysEx(library, mapping, 0));
}

TEST(Sends, OnlyPatchBlocksTravelAloneAndTheMappingOnlyInTheWholeDump) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  const SysExBytes held = BuildSysEx(library, mapping, 0);
  PatchLibraryTable changedPatches = library;
  changedPatches[30].bytGain = 3;    // block 3
  changedPatches[99].bytEffect = 4;  // block 8
  MappingTableTable changedMapping = mapping;
  changedMapping[5].Out = 77;
  const SysExBytes patches = BuildSysEx(changedPatches, mapping, 0);
  const SysExBytes both = BuildSysEx(changedPatches, changedMapping, 0);
  using K = SendPlan::Kind;
  using R = SendPlan::Reason;
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8};
  const struct {
    const char* what;
    SysExBytes library;
    std::optional<SysExBytes> preamp;
    bool changedOnly;
    K kind;
    R reason;
    std::vector<int> blocks;
  } cases[] = {
      {"changed patches", patches, held, true, K::Blocks, R::None, {3, 8}},
      {"nothing changed", held, held, true, K::Nothing, R::None, {}},
      {"the mapping changed too", both, held, true, K::Whole, R::MappingDiffers, {}},
      {"nothing known", patches, std::nullopt, true, K::Whole, R::PreampUnknown, {}},
      {"in blocks", patches, held, false, K::Blocks, R::None, all},
      {"in blocks, mapping changed", both, held, false, K::Whole, R::MappingDiffers, {}},
      {"in blocks, nothing known", patches, std::nullopt, false, K::Whole, R::PreampUnknown, {}},
  };
  for (const auto& c : cases) {
    const SendPlan plan = PlanSend(c.library, c.preamp, c.changedOnly);
    EXPECT_EQ(plan.kind, c.kind) << c.what;
    EXPECT_EQ(plan.reason, c.reason) << c.what;
    EXPECT_EQ(plan.blocks, c.blocks) << c.what;
  }
}

TEST(Sends, TheDefaultOutputIsTheFirstThatIsNoThruPort) {
  struct Named : RecordingPort {
    QStringList names;
    int deviceCount() override { return static_cast<int>(names.size()); }
    QString deviceName(int i) override { return names[i]; }
  };
  const struct {
    QStringList names;
    std::optional<int> chosen;
  } cases[] = {
      {{"Midi Through:Midi Through Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 24:0"}, 1},
      {{"a2j:Midi Through [14] (capture): Midi Through Port-0", "VQX-1 Simulator"}, 1},
      {{"USB MIDI Interface MIDI Thru", "USB MIDI Interface MIDI Out"}, 1},
      {{"UM-ONE"}, 0},
      // A name merely containing the letters is no thru port.
      {{"Throughput Labs Synth"}, 0},
      {{"Midi Through Port-0"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    Named port;
    port.names = c.names;
    EXPECT_EQ(port.defaultDevice(), c.chosen) << c.names.join(" | ").toStdString();
  }
}

TEST(Sends, TheDefaultOfTheSystemAndTheSimulatorSkipsThruPortsAndFailsWithOnlyThem) {
  struct System : RecordingPort {
    QStringList names;
    std::optional<int> opened;
    int deviceCount() override { return static_cast<int>(names.size()); }
    QString deviceName(int i) override {
      return i == kDefaultOutputIndex ? QString::fromLatin1(kDefaultOutputName) : names[i];
    }
    void open(int i) override { opened = i; }
  };
  SimulatorHost host;
  // Only a thru port on the system: the default is the simulator, after it in the list.
  auto thruOnly = std::make_unique<System>();
  thruOnly->names = {"Midi Through:Midi Through Port-0 14:0"};
  System* system = thruOnly.get();
  CombinedOutputPort combined(std::move(thruOnly), std::make_unique<SimulatorOutputPort>(host));
  EXPECT_EQ(combined.defaultDevice(), 1);
  combined.open(kDefaultOutputIndex);
  EXPECT_FALSE(system->opened.has_value()) << "nothing goes to the thru port";
  EXPECT_TRUE(combined.isOpen());

  // With nothing but thru ports, opening the default says why it cannot.
  auto alone = std::make_unique<System>();
  alone->names = {"Midi Through:Midi Through Port-0 14:0"};
  CombinedOutputPort thru(std::move(alone), nullptr);
  EXPECT_FALSE(thru.defaultDevice().has_value());
  try {
    thru.open(kDefaultOutputIndex);
    ADD_FAILURE() << "the default opened on a thru port";
  } catch (const VqxError& e) {
    EXPECT_EQ(e.description(), std::string(kNoDefaultOutput));
  }
}

TEST(MidiBoard, BanksWrapAndHideProgramsPast127) {
  MidiBoardBanks board;
  EXPECT_EQ(board.program(0), 0);
  EXPECT_EQ(board.caption(9), "9");
  for (int i = 0; i < 3; ++i) board.bankUp();
  EXPECT_EQ(board.program(5), 35);
  EXPECT_EQ(board.caption(0), "30");
  MidiBoardBanks wrap;
  wrap.bankDown();
  EXPECT_EQ(wrap.bank(), 12);
  EXPECT_EQ(wrap.caption(0), "120");
  EXPECT_EQ(wrap.program(7), 127);
  EXPECT_TRUE(wrap.visible(7));
  EXPECT_FALSE(wrap.visible(8));
  EXPECT_FALSE(wrap.visible(9));
  wrap.bankUp();
  EXPECT_EQ(wrap.bank(), 0);
  EXPECT_TRUE(wrap.visible(9));
  EXPECT_EQ(ProgramChange(1, 25), (MidiMessage{0xC0, 25}));
  EXPECT_EQ(ProgramChange(10, 25), (MidiMessage{0xC9, 25}));
}

TEST(Incoming, MessagesMustBeWholeAndBounded) {
  EXPECT_TRUE(IncomingProblem(QByteArray("\xF0\x01\xF7", 3)).isEmpty());
  EXPECT_TRUE(IncomingProblem(QByteArray("\xC0\x05", 2)).isEmpty());
  EXPECT_FALSE(IncomingProblem(QByteArray("\xF0\x01\x02", 3)).isEmpty());
  EXPECT_FALSE(IncomingProblem(QByteArray("\x01\x02", 2)).isEmpty());
  EXPECT_FALSE(IncomingProblem(QByteArray()).isEmpty());
  QByteArray huge(1024 * 1024, 0x01);
  huge.front() = static_cast<char>(0xF0);
  huge.back() = static_cast<char>(0xF7);
  EXPECT_FALSE(IncomingProblem(huge).isEmpty());
}

TEST(Reception, ADumpStaysTakenWhenAForeignMessageFollows) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  SysExBytes dump = BuildSysEx(library, mapping, 0);
  dump[135] ^= 0x10;  // a wrong checksum does not matter here
  DumpReception reception;

  DumpReception::Outcome out = reception.take({QByteArray("\xC0\x01", 2)});
  EXPECT_FALSE(out.stopInput) << "nothing received yet: nothing passed on";
  EXPECT_FALSE(out.forward);

  out = reception.take({bytes(dump)});
  EXPECT_EQ(reception.status(), "SysEx Received");
  EXPECT_TRUE(reception.okOffered());
  EXPECT_TRUE(out.stopInput);
  EXPECT_FALSE(out.forward) << "no short message came with this batch";

  out = reception.take({QByteArray("\xF0\x7E\x00\xF7", 4), QByteArray("\xC0\x07", 2)});
  EXPECT_EQ(reception.status(), "Non VQX-1 SysEx");
  EXPECT_TRUE(reception.okOffered());
  EXPECT_EQ(reception.dump(), bytes(dump));
  EXPECT_EQ(reception.ReceivedDump().size(), 4);
  ASSERT_TRUE(out.forward);
  EXPECT_EQ(*out.forward, (MidiMessage{0xC0, 0x07}));

  for (const int size : {137, 1317}) {
    DumpReception other;
    QByteArray message(size, 0);
    message.replace(0, 5, QByteArray("\xF0\x00\x20\x16\x01", 5));
    message.back() = static_cast<char>(0xF7);
    other.take({message});
    EXPECT_EQ(other.status(), "Non VQX-1 SysEx") << size;
    EXPECT_FALSE(other.okOffered());
  }
}

TEST(Reception, ASecondWaitIsNotStoppedByAShortMessageBeforeItsDump) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  const SysExBytes dump = BuildSysEx(library, mapping, 0);
  const QByteArray dumpBytes(reinterpret_cast<const char*>(dump.data()),
                             static_cast<qsizetype>(dump.size()));
  DumpReception reception;
  ASSERT_TRUE(reception.take({dumpBytes}).stopInput);

  // Waiting again: the preamp's answer to a program change comes before the dump.
  reception.restart();
  DumpReception::Outcome out = reception.take({QByteArray("\xC0\x05", 2)});
  EXPECT_FALSE(out.stopInput) << "nothing of this wait has arrived yet";
  EXPECT_FALSE(out.forward);
  EXPECT_EQ(reception.status(), "Waiting for data...");

  out = reception.take({dumpBytes, QByteArray("\xC0\x06", 2)});
  EXPECT_TRUE(out.stopInput);
  EXPECT_TRUE(reception.okOffered());
  ASSERT_TRUE(out.forward);
  EXPECT_EQ(*out.forward, (MidiMessage{0xC0, 0x06}));
}

class Simulator : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(library, mapping);
    sim.setOutput([this](const std::vector<uint8_t>& b) { out.push_back(b); });
  }
  void feed(const SysExBytes& b) {
    sim.receive(b, t);
    t = sim.idleAt();
    sim.advanceTo(t);
  }
  SimulatedVqx sim;
  PatchLibraryTable library;
  MappingTableTable mapping;
  std::vector<std::vector<uint8_t>> out;
  double t = 0;
};

TEST_F(Simulator, TakesADumpAtTheWireRateAndChecksItsBlocks) {
  library[42].bytGain = 3;
  library[42].bytChannel = 2;
  const SysExBytes dump = BuildSysEx(library, mapping, 0);
  sim.receive(dump, 0);
  EXPECT_NEAR(sim.idleAt(), 1316 / 3125.0, 1e-9);
  sim.advanceTo(0.2);
  EXPECT_EQ(sim.counters().dumpsTaken, 0u) << "not all of it has come through yet";
  sim.advanceTo(sim.idleAt());
  EXPECT_EQ(sim.counters().dumpsTaken, 1u);
  EXPECT_EQ(sim.dump(), dump);
  EXPECT_EQ(sim.patch(42).bytChannel, 2);
  ASSERT_EQ(sim.log().size(), 1u);
  EXPECT_EQ(sim.log().back().bytes, std::vector<uint8_t>(dump.begin(), dump.end()));

  SysExBytes bad = BuildSysEx(library, mapping, 0);
  bad[5 + 131 * 4 + 130] ^= 1;  // checksum of block 5
  bad[7] = 9;
  t = sim.idleAt();
  feed(bad);
  EXPECT_EQ(sim.counters().refused, 1u);
  EXPECT_EQ(sim.dump(), dump) << "a dump that fails its checks changes nothing";
}

TEST_F(Simulator, TakesSingleBlocksAndAnswersProgramChanges) {
  mapping[5] = {7, 105};
  feed(BuildSysEx(library, mapping, 0));
  library[25].bytVolume = 1;
  feed(BuildSysEx(library, mapping, 3));
  EXPECT_EQ(sim.counters().blocksTaken, 1u);
  EXPECT_EQ(sim.patch(25).bytVolume, 1);
  EXPECT_EQ(sim.dump(), BuildSysEx(library, mapping, 0));

  feed({0xC0, 105});
  EXPECT_EQ(sim.currentPatch(), 5);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (std::vector<uint8_t>{0xC0, 105}));
  feed({0xC3, 7});  // another channel
  EXPECT_EQ(out.size(), 1u);

  sim.sendDump();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].size(), 1316u);
}

namespace {

// Fixtures framed here rather than by the editor's dump code, which the preamp must not be
// measured against alone.
constexpr std::size_t kBlockAt = 5;
constexpr std::size_t kBlockLength = 131;

std::size_t StreamOffset(std::size_t s) {
  return 7 + s + 3 * (s / 128);
}

// Puts right the checksum of every block that `message` (a dump or a block message) holds.
void Reseal(std::vector<uint8_t>& message) {
  for (std::size_t at = kBlockAt; at + kBlockLength < message.size(); at += kBlockLength) {
    unsigned sum = 0;
    for (std::size_t j = 0; j < 128; ++j) sum += message[at + 2 + j];
    message[at + 130] = static_cast<uint8_t>(sum % 128);
  }
}

// The message of block `k` (1 to 10) of a whole dump, as it travels alone.
std::vector<uint8_t> BlockMessage(const std::vector<uint8_t>& dump, int k) {
  std::vector<uint8_t> message(kBlockAt + kBlockLength + 1);
  std::copy_n(dump.begin(), kBlockAt, message.begin());
  std::copy_n(dump.begin() + kBlockAt + kBlockLength * (k - 1), kBlockLength,
              message.begin() + kBlockAt);
  message.back() = 0xF7;
  return message;
}

std::vector<uint8_t> WithBlock(std::vector<uint8_t> dump, const std::vector<uint8_t>& message) {
  const std::size_t k = message[6];
  std::copy_n(message.begin() + kBlockAt, kBlockLength,
              dump.begin() + kBlockAt + kBlockLength * (k - 1));
  return dump;
}

}  // namespace

// The preamp takes a whole dump and a patch block byte for byte, bytes it has no use for
// included, and refuses everything else addressed to it without touching its memory.
TEST_F(Simulator, TakesOnlyAWholeDumpOrAPatchBlockAndRefusesTheRest) {
  const std::vector<uint8_t> factory = sim.dump();
  // Another memory, with filler no editor writes: after patch 99, in the last two slot bytes of
  // patch 12 (which straddle blocks 1 and 2) and of patch 89; patches and mapping changed too.
  std::vector<uint8_t> other = factory;
  other[StreamOffset(1000)] = 0x11;
  other[StreamOffset(1023)] = 0x7F;
  other[StreamOffset(128)] = 0x05;
  other[StreamOffset(129)] = 0x06;
  other[StreamOffset(898)] = 0x40;
  other[StreamOffset(10 * 25 + 6)] = 1;  // patch 25's volume, the first data byte of block 3
  other[1055 + 5] = 7;
  other[1186 + 5] = 105;
  Reseal(other);

  const auto sized = [](std::size_t size) {
    std::vector<uint8_t> message(size, 0x00);
    const uint8_t address[] = {0xF0, 0x00, 0x20, 0x16, 0x01};
    std::copy_n(address, 5, message.begin());
    message.back() = 0xF7;
    return message;
  };
  auto badChecksum = BlockMessage(other, 3);
  badChecksum[135] ^= 0x01;
  auto unnumbered = BlockMessage(other, 3);
  unnumbered[6] = 0;
  auto eleventh = BlockMessage(other, 3);
  eleventh[6] = 11;
  auto badMarker = BlockMessage(other, 3);
  badMarker[5] = 0x02;
  auto dumpBadChecksum = other;
  dumpBadChecksum[kBlockAt + kBlockLength * 9 + 130] ^= 0x01;  // block 10
  auto dumpBadNumber = other;
  dumpBadNumber[kBlockAt + kBlockLength * 3 + 1] = 5;  // block 4
  auto dumpBadMarker = other;
  dumpBadMarker[kBlockAt + kBlockLength * 6] = 0x00;  // block 7
  auto otherModel = BlockMessage(other, 3);
  otherModel[4] = 0x02;

  enum Outcome { Dump, Block, Refused, Ignored };
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
    Outcome outcome;
  };
  const Case cases[] = {
      {"a whole dump with its own filler", other, Dump},
      {"patch block 3", BlockMessage(other, 3), Block},
      {"patch block 8 with the bytes after patch 99", BlockMessage(other, 8), Block},
      {"patch block 1", BlockMessage(other, 1), Block},
      {"mapping block 9 alone", BlockMessage(other, 9), Refused},
      {"mapping block 10 alone", BlockMessage(other, 10), Refused},
      {"a block with a wrong checksum", badChecksum, Refused},
      {"a block numbered 0", unnumbered, Refused},
      {"a block numbered 11", eleventh, Refused},
      {"a block with a wrong marker", badMarker, Refused},
      {"a dump with a wrong checksum", dumpBadChecksum, Refused},
      {"a dump with a wrong block number", dumpBadNumber, Refused},
      {"a dump with a wrong block marker", dumpBadMarker, Refused},
      {"136 bytes", sized(136), Refused},
      {"138 bytes", sized(138), Refused},
      {"1315 bytes", sized(1315), Refused},
      {"1317 bytes", sized(1317), Refused},
      {"the address alone", sized(6), Refused},
      {"another maker's message", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, Ignored},
      {"another model's block", otherModel, Ignored},
  };
  for (const Case& c : cases) {
    SimulatedVqx preamp;
    std::vector<std::vector<uint8_t>> answers;
    preamp.setOutput([&](const std::vector<uint8_t>& m) { answers.push_back(m); });
    preamp.receive(c.message, 0);
    preamp.advanceTo(preamp.idleAt());
    ASSERT_EQ(preamp.log().size(), 1u) << c.what;
    const auto& n = preamp.counters();
    EXPECT_EQ(n.dumpsTaken, c.outcome == Dump ? 1u : 0u) << c.what;
    EXPECT_EQ(n.blocksTaken, c.outcome == Block ? 1u : 0u) << c.what;
    EXPECT_EQ(n.refused, c.outcome == Refused ? 1u : 0u) << c.what;
    EXPECT_EQ(preamp.log().back().refused, c.outcome == Refused) << c.what;
    const std::vector<uint8_t> expected = c.outcome == Dump    ? other
                                          : c.outcome == Block ? WithBlock(factory, c.message)
                                                               : factory;
    EXPECT_EQ(preamp.dump(), expected) << c.what;
    // Its own dump gives back exactly what it holds.
    preamp.sendDump();
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_EQ(answers[0], expected) << c.what;
  }
  // What the taken dump holds is read from those bytes.
  feed(other);
  EXPECT_EQ(sim.patch(25).bytVolume, 1);
  EXPECT_EQ(sim.patch(25).strName, "Patch 25       ");
  EXPECT_EQ(sim.mapping(5), (MappingEntry{7, 105}));
  feed({0xC0, 5});
  EXPECT_EQ(sim.currentPatch(), 7);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (std::vector<uint8_t>{0xC0, 105}));
}

// The channel byte read on the preamp's terms: only its low four bits count.
TEST_F(Simulator, ReadsChannelAndBassShiftFromTheLowFourBits) {
  struct Reading {
    uint8_t channel;
    int16_t bassShift;
  };
  // Low bits 0 to 15: odd is a clean channel (bit 2 the second), even an overdrive channel
  // (above 6 the first), bit 1 Bass Shift off.
  const Reading readings[16] = {
      {1, kOn}, {2, kOn}, {1, kOff}, {2, kOff}, {1, kOn}, {3, kOn}, {1, kOff}, {3, kOff},
      {0, kOn}, {2, kOn}, {0, kOff}, {2, kOff}, {0, kOn}, {3, kOn}, {0, kOff}, {3, kOff},
  };
  std::vector<uint8_t> dump = sim.dump();
  for (std::size_t p = 0; p < 64; ++p) dump[StreamOffset(10 * p + 7)] = static_cast<uint8_t>(p);
  Reseal(dump);
  feed(dump);
  ASSERT_EQ(sim.counters().dumpsTaken, 1u);
  for (int p = 0; p < 64; ++p) {
    EXPECT_EQ(sim.patch(p).bytChannel, readings[p % 16].channel) << "code " << p;
    EXPECT_EQ(sim.patch(p).bolBassShift, readings[p % 16].bassShift) << "code " << p;
  }
}

// The factory memory is a sound dump: the editor reads the same sounds from it as the preamp
// does, and would build it again byte for byte, filler included.
TEST_F(Simulator, TheFactoryMemoryIsADumpTheEditorReadsAsThePreampDoes) {
  const std::vector<uint8_t> factory = sim.dump();
  ASSERT_EQ(factory.size(), 1316u);
  ASSERT_TRUE(
      TakeSysEx(std::string_view(reinterpret_cast<const char*>(factory.data()), factory.size()),
                library, mapping));
  for (int p = 0; p < kPatchCount; ++p) EXPECT_EQ(library[p], sim.patch(p)) << "patch " << p;
  for (int m = 0; m < kMappingCount; ++m) EXPECT_EQ(mapping[m], sim.mapping(m)) << "entry " << m;
  EXPECT_EQ(BuildSysEx(library, mapping, 0), factory);
  // A spread of sounds, every channel byte among them, and the usual mapping.
  EXPECT_EQ(sim.patch(42).bytChannel, 2);
  EXPECT_EQ(sim.patch(42).bolBassShift, kOff);
  EXPECT_EQ(sim.patch(42).bytGain, 2 + 42 % 7);
  EXPECT_EQ(sim.patch(7).bolBassShift, kOn);
  EXPECT_EQ(sim.mapping(105), (MappingEntry{5, 105}));
}

TEST_F(Simulator, AFloodOverrunsTheInputBufferAndIsCounted) {
  const SysExBytes dump = BuildSysEx(library, mapping, 0);
  for (int i = 0; i < 4; ++i) sim.receive(dump, 0);
  EXPECT_EQ(sim.buffered(), SimulatedVqx::kInputBufferBytes);
  EXPECT_EQ(sim.counters().overflowBytes, 4 * 1316u - 4096u);
  sim.advanceTo(100);
  EXPECT_EQ(sim.counters().dumpsTaken, 3u);

  // The fourth dump lost its tail: the next message's F0 breaks it off.
  feed(BuildSysEx(library, mapping, 2));
  EXPECT_EQ(sim.counters().broken, 1u);
  EXPECT_EQ(sim.counters().blocksTaken, 1u);

  // A status byte inside a system-exclusive message breaks it too.
  SysExBytes cut = BuildSysEx(library, mapping, 2);
  cut[50] = 0x90;
  feed(cut);
  EXPECT_EQ(sim.counters().broken, 2u);
  EXPECT_EQ(sim.counters().blocksTaken, 1u);
}

TEST_F(Simulator, RunningStatusCarriesProgramChangesButNotPastSystemExclusive) {
  feed({0xC0, 3, 4});  // the second program change without its status byte
  EXPECT_EQ(sim.counters().programChanges, 2u);
  EXPECT_EQ(sim.currentPatch(), 4);
  // System-exclusive bytes, even a stray end byte, cancel the running status.
  feed({0xC0, 6, 0xF0, 0xF7, 9});
  feed({0xC0, 7, 0xF7, 8});
  EXPECT_EQ(sim.counters().programChanges, 4u);
  EXPECT_EQ(sim.currentPatch(), 7);
}

// A JACK server is looked for where servers leave their sockets before the JACK library is asked:
// only a socket of a server, the older servers' folder or a PipeWire counts, never what a client
// leaves behind.
TEST(JackPresence, OnlyAServerSocketOrPipeWireMeansOneMayListen) {
  if (qEnvironmentVariableIsSet("PIPEWIRE_REMOTE") ||
      qEnvironmentVariableIsSet("PIPEWIRE_RUNTIME_DIR")) {
    GTEST_SKIP() << "a PipeWire is named in the environment";
  }
  QTemporaryDir shm;
  QTemporaryDir runtime;
  ASSERT_TRUE(shm.isValid() && runtime.isValid());
  const QString dir = shm.path();
  EXPECT_FALSE(vqx::JackServerMayListen(dir, runtime.path())) << "nothing there";

  // What stays when no server runs: a client's metadata database, a semaphore, a plain file.
  ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("jack_db-%1").arg(::getuid())));
  test::WriteFile(dir + QStringLiteral("/jack_sem.1000_default_system"), "x");
  test::WriteFile(dir + QStringLiteral("/jack_default_1000_0"), "not a socket");
  EXPECT_FALSE(vqx::JackServerMayListen(dir, runtime.path()));
  EXPECT_FALSE(vqx::JackServerMayListen(dir, QString()));

  // A server socket.
  const QByteArray socketPath = QFile::encodeName(dir + QStringLiteral("/jack_vqx-test_1000_0"));
  const int listening = test::BoundUnixSocket(socketPath);
  ASSERT_GE(listening, 0);
  EXPECT_TRUE(vqx::JackServerMayListen(dir, runtime.path()));
  ::close(listening);
  ::unlink(socketPath.constData());
  EXPECT_FALSE(vqx::JackServerMayListen(dir, runtime.path()));

  // The older servers' folder, PipeWire's socket, and no folder to look in at all.
  ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("jack-%1").arg(::getuid())));
  EXPECT_TRUE(vqx::JackServerMayListen(dir, runtime.path()));
  ASSERT_TRUE(QDir(dir).rmdir(QStringLiteral("jack-%1").arg(::getuid())));
  test::WriteFile(runtime.path() + QStringLiteral("/pipewire-0"), "");
  EXPECT_TRUE(vqx::JackServerMayListen(dir, runtime.path()));
  EXPECT_TRUE(vqx::JackServerMayListen(dir + QStringLiteral("/missing"), QString()));
}
