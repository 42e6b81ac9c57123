#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/PatchRecord.h"

namespace vqx {

// The state that every window and every file or dump routine shares. There is one instance,
// alive for the whole run; nothing notifies anybody of a change.
struct ModMainState {
  PatchLibraryTable PatchLibrary;
  MappingTableTable MappingTable;
  PatchRecord PatchBuffer;     // a patch read from a single-patch file, before it is shown
  MappingEntry MappingBuffer;  // the entry the mapping dialog edits
  int16_t StorePatchNumber = 0;
  int16_t SelectedMappingIn = 0;
  bool DialogResult = false;
  bool MappingWindowOpen = false;
  bool SortWindowOpen = false;
  QString LibraryPath;
  QString MidiInName;
  QString MidiOutName;
  int16_t MidiChannel = 1;
  std::string ReceivedDump;  // the last system-exclusive message taken from the input
  bool MidiInAvailable = false;
  bool MidiOutAvailable = false;
  bool EditWindowOpen = false;
  uint8_t CurrentProgram = 0;
  bool RealTimeRequested = false;
};

ModMainState& modMain();

// The folder the file dialogs open in before the user chose one.
QString DefaultLibraryPath();

// The channel text of library patch `index`; empty for a channel outside 0 to 3 and, logged,
// for an index outside the library.
std::string PatchToText(int16_t index);
// Exact match against the four channel texts; anything else gives 0.
int16_t TextToPatch(std::string_view text);
// On (-1) for exactly "on", otherwise off (0).
int16_t BassSHiftRead(std::string_view text);
// "on" for -1, "off" for anything else.
std::string_view BassShiftToText(int16_t value);

}  // namespace vqx
