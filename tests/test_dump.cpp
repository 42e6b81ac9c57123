/*
 * Checks the bytes of the whole SysEx dump built from the patch library and mapping table: 1316
 * bytes, ten blocks of 131, and the single-block messages cut from it. Further tests cover which
 * blocks differ between two dumps, the packing of channel and bass shift into one code, and how
 * out-of-range values are held to their range. They also cover taking a dump back in, with or
 * without the library's names, including what the LibraryDocument entry points refuse, log and
 * record as one undo step. Each test starts from SetDefaults, so the expected bytes and checksums
 * are those of the start-up library.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/LibraryDocument.h"
#include "core/modMain.h"
#include "protocol/SysExDump.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// Lets tables be written as int hex literals without a cast on each byte.
SysExBytes bytes(std::initializer_list<int> list) {
  SysExBytes out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Copies count bytes starting at from; callers keep from + count within d.
SysExBytes slice(const SysExBytes& d, std::size_t from, std::size_t count) {
  return SysExBytes(d.begin() + static_cast<std::ptrdiff_t>(from),
                    d.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Turns the bytes into a std::string, the form TakeSysEx and SyxToVQX take.
std::string text(const SysExBytes& d) {
  return std::string(d.begin(), d.end());
}

// Every test gets a freshly defaulted library and mapping; tests that need variants change copies
// of them.
class Dump : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaults(library, mapping); }
  PatchLibraryTable library;
  MappingTableTable mapping;
};

}  // namespace

TEST_F(Dump, DefaultLibraryGivesTheKnownBytes) {
  const SysExBytes d = BuildSysEx(library, mapping, 0);
  // 1316 = 5 header bytes + 10 blocks of 131 + 1 end byte.
  ASSERT_EQ(d.size(), 1316u);
  EXPECT_EQ(slice(d, 0, 17), bytes({0xF0, 0x00, 0x20, 0x16, 0x01, 0x01, 0x01, 0x00, 0x07, 0x07,
                                    0x07, 0x07, 0x0A, 0x0A, 0x0A, 0x00, 0x00}));
  EXPECT_EQ(slice(d, 1310, 6), bytes({0x7C, 0x7D, 0x7E, 0x7F, 0x40, 0xF7}));
  const int checksums[] = {0x72, 0x5E, 0x61, 0x64, 0x6B, 0x72, 0x5E, 0x7C, 0x50, 0x40};
  for (int k = 1; k <= 10; ++k) {
    // Block k starts at 5 + 131*(k - 1): 0x01, its number k, 128 data bytes, then a checksum at
    // offset 130. Block 10 starts at 1184, so its checksum is byte 1314, just before the final
    // 0xF7 checked above.
    const std::size_t block = 5 + 131 * static_cast<std::size_t>(k - 1);
    EXPECT_EQ(d[block], 0x01) << k;
    EXPECT_EQ(d[block + 1], k) << k;
    EXPECT_EQ(d[block + 130], checksums[k - 1]) << "checksum of block " << k;
  }
  // 1018 = 7 + 990 + 3*7, so these are data bytes 990 to 1000, in block 8.
  EXPECT_EQ(slice(d, 1018, 11),
            bytes({0x00, 0x07, 0x07, 0x07, 0x07, 0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x24}));
  // Data byte s lies at 7 + s + 3*(s/128), since each earlier block adds two header bytes and a
  // checksum. For example s = 1001 is in block 8 (1001/128 = 7), at 922 + 2 + 105 = 1029. Data
  // bytes 1001 to 1023 must all be zero.
  for (std::size_t s = 1001; s < 1024; ++s) EXPECT_EQ(d[7 + s + 3 * (s / 128)], 0) << s;
}

TEST_F(Dump, BlockMessagesAreTheBlocksOfTheWholeDump) {
  const SysExBytes whole = BuildSysEx(library, mapping, 0);
  // The mapping blocks too, framed as the patch blocks are, for a dump sent block by block.
  for (int n = 1; n <= 10; ++n) {
    // A block message wraps the block's 131 bytes in the same five header bytes and the end byte,
    // 137 bytes in all.
    SysExBytes expected = bytes({0xF0, 0x00, 0x20, 0x16, 0x01});
    const SysExBytes block = slice(whole, 5 + 131 * static_cast<std::size_t>(n - 1), 131);
    expected.insert(expected.end(), block.begin(), block.end());
    expected.push_back(0xF7);
    EXPECT_EQ(BuildSysEx(library, mapping, n), expected) << "block " << n;
  }
  const SysExBytes b3 = BuildSysEx(library, mapping, 3);
  EXPECT_EQ(slice(b3, 0, 16), bytes({0xF0, 0x00, 0x20, 0x16, 0x01, 0x01, 0x03, 0x0A, 0x0A, 0x00,
                                     0x00, 0x00, 0x07, 0x07, 0x07, 0x07}));
  // 135 = 5 + 130 is block 3's checksum, the same value as checksums[2] of the whole dump; 136 is
  // the end byte.
  EXPECT_EQ(b3[135], 0x61);
  EXPECT_EQ(b3[136], 0xF7);
  // Only 0 (the whole dump) and 1 to 10 are valid block numbers.
  EXPECT_THROW(BuildSysEx(library, mapping, 11), VqxError);
}

// What "send only what changed" sends: the blocks whose bytes differ, the mapping's included.
TEST_F(Dump, ChangedBlocksAreTheBlocksWhoseBytesDiffer) {
  struct Case {
    const char* what;
    std::function<void(PatchLibraryTable&, MappingTableTable&)> change;
    std::vector<int> blocks;
  };
  const Case cases[] = {
      {"nothing", [](auto&, auto&) {}, {}},
      {"a name, which no block holds", [](auto& l, auto&) { l[3].setName("Other"); }, {}},
      {"patch 25's volume", [](auto& l, auto&) { l[25].bytVolume = 1; }, {3}},
      {"patch 25's effect, across the block's edge",
       [](auto& l, auto&) { l[25].bytEffect = 3; },
       {2}},
      {"two patches far apart",
       [](auto& l, auto&) {
         // The gain of patch 0 falls in block 1 and that of patch 99 in block 8, so only those two
         // differ.
         l[0].bytGain = 1;
         l[99].bytGain = 1;
       },
       {1, 8}},
      {"a mapping entry's To", [](auto&, auto& m) { m[5].To = 9; }, {9}},
      {"a mapping entry's Out", [](auto&, auto& m) { m[127].Out = 3; }, {10}},
  };
  // before is built once from the defaults; each case changes fresh copies, so changes never add
  // up across cases.
  const SysExBytes before = BuildSysEx(library, mapping, 0);
  for (const Case& c : cases) {
    PatchLibraryTable l = library;
    MappingTableTable m = mapping;
    c.change(l, m);
    EXPECT_EQ(ChangedBlocks(before, BuildSysEx(l, m, 0)), c.blocks) << c.what;
  }
  // Against an empty earlier dump every block counts as changed.
  EXPECT_EQ(ChangedBlocks({}, before), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(Dump, AStraddlingPatchChangesOnlyItsOwnBlock) {
  // Volume 3 differs from the default, so exactly the bytes it touches change.
  const SysExBytes before = BuildSysEx(library, mapping, 0);
  library[25].bytVolume = 3;
  const SysExBytes after = BuildSysEx(library, mapping, 0);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) changed.push_back(i);
  }
  // 269 is block 3's first data byte (block 3 starts at 5 + 131*2 = 267, then two header bytes),
  // and 397 = 267 + 130 is its checksum; nothing in block 2 changes.
  EXPECT_EQ(changed, (std::vector<std::size_t>{269, 397}));
  // Byte 5 of patch 25 falls in block 2 and byte 6 in block 3: the patch straddles their edge.
  EXPECT_EQ(BlockOfPatchByte(25, 6), 3);
  EXPECT_EQ(BlockOfPatchByte(25, 5), 2);
  EXPECT_EQ(BlockOfPatchByte(64, 0), 6);
  EXPECT_EQ(BlockOfPatchByte(99, 7), 8);
}

TEST_F(Dump, ChannelCodes) {
  struct Case {
    uint8_t channel;
    int16_t bassShift;
    uint8_t code;
  };
  // Channels 0 to 3 with kOn or kOff give eight distinct codes. A shift of 1 is coded as kOff is,
  // and channels 4 and 200 give 0.
  for (const Case c : {Case{0, kOn, 8}, Case{0, kOff, 10}, Case{1, kOn, 4}, Case{1, kOff, 6},
                       Case{2, kOn, 9}, Case{2, kOff, 11}, Case{3, kOn, 5}, Case{3, kOff, 7},
                       Case{0, 1, 10}, Case{4, kOn, 0}, Case{200, kOff, 0}}) {
    EXPECT_EQ(ChannelCode(c.channel, c.bassShift), c.code) << int(c.channel) << " " << c.bassShift;
  }
  // Both start at 9, a value no decode below should leave, so each decode must overwrite them.
  uint8_t channel = 9;
  int16_t shift = 9;
  // Decoding each of the eight codes and encoding again gives the code back, even with bits 0x70
  // set on the decoded byte.
  for (uint8_t code : {8, 10, 4, 6, 9, 11, 5, 7}) {
    DecodeChannelCode(code, channel, shift);
    EXPECT_EQ(ChannelCode(channel, shift), code);
    DecodeChannelCode(static_cast<uint8_t>(code | 0x70), channel, shift);
    EXPECT_EQ(ChannelCode(channel, shift), code) << "upper bits are ignored";
  }
  // Code 0 decodes as channel 1 with kOn.
  DecodeChannelCode(0, channel, shift);
  EXPECT_EQ(channel, 1);
  EXPECT_EQ(shift, kOn);
}

TEST_F(Dump, OutOfRangeValuesAreHeldToTheirRangeSoNoDataByteReaches0x80) {
  for (PatchRecord& p : library) {
    // Values far beyond every range, high or low, in every patch and mapping entry.
    p.bytVolume = p.bytGain = p.bytEffect = p.bytBass = 255;
    p.bytMiddle = p.bytTreble = p.bytPresence = 0;
  }
  for (MappingEntry& m : mapping) m = {200, 255};
  const SysExBytes d = BuildSysEx(library, mapping, 0);
  // Skips the first and last bytes; every byte between them must stay below 0x80.
  for (std::size_t i = 1; i + 1 < d.size(); ++i) EXPECT_LT(d[i], 0x80) << "offset " << i;
  PatchLibraryTable back;
  MappingTableTable backMap;
  ASSERT_TRUE(TakeSysEx(text(d), back, backMap));
  // Read back, each value sits at its range's edge: 255 becomes 20 for volume and gain, 12 for
  // effect and 13 for bass, 0 becomes 1 for middle, and {200, 255} becomes {99, 127}.
  EXPECT_EQ(back[0].bytVolume, 20);
  EXPECT_EQ(back[0].bytGain, 20);
  EXPECT_EQ(back[0].bytEffect, 12);
  EXPECT_EQ(back[0].bytBass, 13);
  EXPECT_EQ(back[0].bytMiddle, 1);
  EXPECT_EQ(backMap[5], (MappingEntry{99, 127}));
}

TEST_F(Dump, RoundTripGivesTheSameBytesAndGeneratedNames) {
  // Values stay inside the ranges the clamping test shows (volume and gain 0 to 20, tone 1 to 13,
  // effect 0 to 12), with all four channels and both shifts, so nothing is clamped.
  for (int p = 0; p < kPatchCount; ++p) {
    PatchRecord& r = library[p];
    r.setName("Custom");
    r.bytChannel = static_cast<uint8_t>(p % 4);
    r.bolBassShift = p % 3 ? kOn : kOff;
    r.bytVolume = static_cast<uint8_t>(p % 21);
    r.bytGain = static_cast<uint8_t>((p * 7) % 21);
    r.bytBass = static_cast<uint8_t>(1 + p % 13);
    r.bytMiddle = static_cast<uint8_t>(1 + (p * 3) % 13);
    r.bytTreble = static_cast<uint8_t>(1 + (p * 5) % 13);
    r.bytPresence = static_cast<uint8_t>(1 + (p * 11) % 13);
    r.bytEffect = static_cast<uint8_t>(p % 13);
  }
  // To stays below 100 and Out counts down from 127, so each entry differs.
  for (int m = 0; m < kMappingCount; ++m) mapping[m] = {uint8_t((m * 37) % 100), uint8_t(127 - m)};
  const SysExBytes d = BuildSysEx(library, mapping, 0);
  PatchLibraryTable back;
  MappingTableTable backMap;
  ASSERT_TRUE(TakeSysEx(text(d), back, backMap));
  // Rebuilding from what was read gives the same bytes: no value is lost on the way.
  EXPECT_EQ(BuildSysEx(back, backMap, 0), d);
  EXPECT_EQ(backMap, mapping);
  // No block holds names, so taking a dump gives generated names "Patch N", padded to 15
  // characters.
  EXPECT_EQ(back[7].strName, "Patch 7        ");
  EXPECT_EQ(back[99].strName, "Patch 99       ");
  // Apart from the name, every field of patch 42 must come back as it was set.
  PatchRecord expected = library[42];
  expected.strName = back[42].strName;
  EXPECT_EQ(back[42], expected);
}

TEST_F(Dump, KeptNamesStayInTheirSlotsWhileEveryValueAndTheMappingAreReplaced) {
  // preamp is the dump's source, with gains, channels and one mapping entry that differ; the
  // document's library gets names of its own.
  PatchLibraryTable preamp = library;
  MappingTableTable preampMap = mapping;
  for (int p = 0; p < kPatchCount; ++p) {
    preamp[p].bytGain = static_cast<uint8_t>(p % 21);
    preamp[p].bytChannel = static_cast<uint8_t>(p % 4);
    library[p].setName("Song " + std::to_string(p));
  }
  preampMap[7] = {42, 99};
  const std::string d = text(BuildSysEx(preamp, preampMap, 0));

  LibraryDocument doc;
  doc.replace(library, mapping, QStringLiteral("named"));
  // The "Song N" names must count as the user's own before the dump is taken.
  ASSERT_TRUE(HoldsOwnNames(doc.PatchLibrary()));
  // With KeepNames::Yes the values and the mapping come from the dump and each slot's name from
  // the document.
  ASSERT_TRUE(SyxToVQX(doc, d, QStringLiteral("Receive Dump"), KeepNames::Yes));
  for (int p = 0; p < kPatchCount; ++p) {
    PatchRecord expected = preamp[p];
    expected.strName = library[p].strName;
    EXPECT_EQ(doc.patch(p), expected) << p;
  }
  EXPECT_EQ(doc.MappingTable(), preampMap);
  EXPECT_EQ(doc.undoText(), QStringLiteral("Receive Dump"));
  // A single undo restores the whole library, names and values alike.
  doc.undo();
  EXPECT_EQ(doc.PatchLibrary(), library) << "one step, taken back whole";

  // Without the choice the dump's generated names come, as they always did.
  ASSERT_TRUE(SyxToVQX(doc, d));
  // The generated name replaces the user's name.
  EXPECT_EQ(doc.patch(42).strName, "Patch 42       ");
  EXPECT_FALSE(HoldsOwnNames(doc.PatchLibrary()));
}

TEST_F(Dump, OnlyNamesThatNeitherADumpNorTheStartGaveCountAsTheUsersOwn) {
  struct Case {
    int patch;
    const char* name;
    bool own;
  };
  // Only "Patch N" or "Patch Number N" with the slot's own number count as given; "Patch 13" in
  // slot 12 or any other text is the user's.
  const Case cases[] = {
      {12, "Patch 12", false},      {12, "Patch Number 12", false}, {12, "Patch 13", true},
      {12, "Patch Number 3", true}, {0, "Clean Lead", true},        {99, "Patch 99", false},
  };
  for (const Case& c : cases) {
    PatchLibraryTable named = library;
    named[c.patch].setName(c.name);
    EXPECT_EQ(HoldsOwnNames(named), c.own) << c.patch << " \"" << c.name << '"';
  }
  // SetDefaults names hold no name of the user's.
  EXPECT_FALSE(HoldsOwnNames(library)) << "the start-up names";
}

TEST_F(Dump, TakingInChecksOnlyTheFixedBytes) {
  SysExBytes d = BuildSysEx(library, mapping, 0);
  // A wrong checksum, a wrong block number and a changed data byte are all accepted, and patch 0's
  // effect reads the new 5.
  d[135] ^= 0x11;  // checksum of block 1
  d[6] = 9;        // block number
  d[7] = 5;        // effect of patch 0
  PatchLibraryTable back;
  MappingTableTable backMap;
  EXPECT_TRUE(TakeSysEx(text(d), back, backMap));
  EXPECT_EQ(back[0].bytEffect, 5);

  // A flipped bit in any of the five header bytes or the end byte at 1315 refuses the dump, with
  // this message, and leaves the library as it was.
  for (const std::size_t offset : {0u, 1u, 2u, 3u, 4u, 1315u}) {
    SysExBytes bad = BuildSysEx(library, mapping, 0);
    bad[offset] ^= 0x01;
    PatchLibraryTable untouched = library;
    const Outcome r = TakeSysEx(text(bad), untouched, backMap);
    EXPECT_FALSE(r.ok) << offset;
    EXPECT_EQ(r.message, "SysEx-File is incorrupt!");
    EXPECT_EQ(untouched, library);
  }
}

TEST_F(Dump, SharedLibraryEntryPointsLogWhatTheyRefuse) {
  LibraryDocument doc;
  test::ClearLog();
  // A new LibraryDocument holds the same defaults as the fixture, so its whole dump matches.
  const SysExBytes d = VQXToSysEx(doc, 0);
  EXPECT_EQ(d, BuildSysEx(library, mapping, 0));
  // Block 11 gives an empty result and logs error 5.
  EXPECT_TRUE(VQXToSysEx(doc, 11).empty());
  EXPECT_TRUE(test::LogText().contains("modFileHandling.VQXToSysEx: Error: 5"));
  // The mapping blocks travel only inside the whole dump.
  EXPECT_TRUE(VQXToSysEx(doc, 9).empty());
  EXPECT_TRUE(VQXToSysEx(doc, 10).empty());
  // A patch block such as 8 still goes alone and matches BuildSysEx.
  EXPECT_EQ(VQXToSysEx(doc, 8), BuildSysEx(library, mapping, 8));

  doc.setName(0, "Mine");
  // One byte short of 1316: refused and logged, and the user's name "Mine" stays.
  const Outcome shortDump = SyxToVQX(doc, text(d).substr(0, 1315));
  EXPECT_FALSE(shortDump.ok);
  EXPECT_TRUE(
      test::LogText().contains("modFileHandling.SyxToVQX: Error: 5 - The dump is too short"));
  EXPECT_EQ(doc.patch(0).strName, "Mine           ");

  std::string longer = text(d) + "trailing";
  // Taking the longer text replaces "Mine" with the generated name.
  EXPECT_TRUE(SyxToVQX(doc, longer)) << "only the first 1316 bytes count";
  EXPECT_EQ(doc.patch(0).strName, "Patch 0        ");
  // The dump is one step: undo gives the name back.
  doc.undo();
  EXPECT_EQ(doc.patch(0).strName, "Mine           ");
}
