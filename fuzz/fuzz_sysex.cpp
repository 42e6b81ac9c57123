// A dump as it comes in from the preamp or from a .syx file: arbitrary bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/LibraryDocument.h"
#include "files/modFileHandling.h"
#include "fuzz/FuzzSupport.h"
#include "protocol/SysExDump.h"

using namespace vqx;
using vqxfuzz::Memory;
using vqxfuzz::Untouched;

namespace {

constexpr uint8_t kHeader[] = {0xF0, 0x00, 0x20, 0x16, 0x01};

// The reader checks only the fixed bytes; the rest is taken as it is.
bool Acceptable(std::string_view dump) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(dump[i]); };
  if (dump.size() < kDumpSize || byte(kDumpSize - 1) != 0xF7) return false;
  return std::equal(std::begin(kHeader), std::end(kHeader), dump.begin(),
                    [](uint8_t h, char c) { return h == static_cast<uint8_t>(c); });
}

std::string_view View(const SysExBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whatever a dump put into the library, sending it back must give the preamp a dump it takes.
void CheckSendable(const Memory& memory) {
  const SysExBytes dump = BuildSysEx(memory.library, memory.mapping, 0);
  FUZZ_REQUIRE(dump.size() == kDumpSize);
  FUZZ_REQUIRE(std::equal(std::begin(kHeader), std::end(kHeader), dump.begin()));
  FUZZ_REQUIRE(dump.back() == 0xF7);
  FUZZ_REQUIRE(std::all_of(dump.begin() + 5, dump.end() - 1, [](uint8_t b) { return b < 0x80; }));
  for (std::size_t k = 0; k < 10; ++k) {
    const uint8_t* block = dump.data() + 5 + kBlockSize * k;
    FUZZ_REQUIRE(block[0] == 0x01 && block[1] == k + 1);
    unsigned sum = 0;
    for (std::size_t j = 0; j < kBlockData; ++j) sum += block[2 + j];
    FUZZ_REQUIRE(block[2 + kBlockData] == sum % 128);
  }
  // A single block message must agree with the same block of the whole dump.
  for (int n = 1; n <= kPatchBlocks; ++n) {
    const SysExBytes single = BuildSysEx(memory.library, memory.mapping, n);
    const auto block = dump.begin() + 5 + static_cast<std::ptrdiff_t>(kBlockSize) * (n - 1);
    FUZZ_REQUIRE(single.size() == kBlockMessageSize);
    FUZZ_REQUIRE(std::equal(single.begin(), single.begin() + 5, dump.begin()));
    FUZZ_REQUIRE(std::equal(single.begin() + 5, single.end() - 1, block));
    FUZZ_REQUIRE(single.back() == 0xF7);
  }
  // What we send must read back as itself, or a library would drift on every exchange.
  Memory again = Untouched();
  FUZZ_REQUIRE(TakeSysEx(View(dump), again.library, again.mapping).ok);
  FUZZ_REQUIRE(BuildSysEx(again.library, again.mapping, 0) == dump);
}

// The editor's library holding the untouched memory, as one step of its history.
struct Editor {
  Editor() { library.replace(Untouched().library, Untouched().mapping, QStringLiteral("setup")); }
  bool holds(const Memory& memory) const {
    return library.PatchLibrary() == memory.library && library.MappingTable() == memory.mapping;
  }
  LibraryDocument library;
};

// A dump taken into the library is one step that undo takes back whole and redo brings back;
// a refused one leaves the history alone.
void CheckHistory(Editor& editor, bool taken, const Memory& memory) {
  FUZZ_REQUIRE(editor.library.historySize() == (taken ? 2u : 1u));
  FUZZ_REQUIRE(!editor.library.canRedo());
  if (!taken) return;
  editor.library.undo();
  FUZZ_REQUIRE(editor.holds(Untouched()));
  editor.library.redo();
  FUZZ_REQUIRE(editor.holds(memory));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vqxfuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view dump(reinterpret_cast<const char*>(data), size);
  const bool acceptable = Acceptable(dump);

  Memory taken = Untouched();
  const Outcome outcome = TakeSysEx(dump, taken.library, taken.mapping);
  FUZZ_REQUIRE(outcome.ok == acceptable);
  if (outcome.ok) {
    CheckSendable(taken);
  } else {
    FUZZ_REQUIRE(taken == Untouched());
    FUZZ_REQUIRE(!outcome.message.isEmpty());
  }

  {
    Editor editor;
    FUZZ_REQUIRE(SyxToVQX(editor.library, dump).ok == acceptable);
    FUZZ_REQUIRE(editor.holds(taken));
    CheckHistory(editor, acceptable, taken);
    if (acceptable) {
      FUZZ_REQUIRE(VQXToSysEx(editor.library, 0) == BuildSysEx(taken.library, taken.mapping, 0));
    }
  }

  // A file is taken only when it holds exactly one dump.
  Editor editor;
  const Outcome read =
      ReadSYX(editor.library, vqxfuzz::WriteInput(QStringLiteral("dump.syx"), dump));
  const bool whole = size == kDumpSize;
  FUZZ_REQUIRE(read.ok == (whole && acceptable));
  FUZZ_REQUIRE(editor.holds(read.ok ? taken : Untouched()));
  FUZZ_REQUIRE(editor.library.fileName().isEmpty());
  CheckHistory(editor, read.ok, taken);
  if (!whole) FUZZ_REQUIRE(read.message == QString::fromLatin1(kSyxSizeMessage));

  vqxfuzz::TrimLogNowAndThen();
  return 0;
}
