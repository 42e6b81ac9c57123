#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/PatchRecord.h"

namespace vqx {

// The folder the file dialogs open in before the user chose one.
QString DefaultLibraryPath();

// The channel text of patch `index` of `library`; empty for a channel outside 0 to 3 and,
// logged, for an index outside the library.
std::string PatchToText(const PatchLibraryTable& library, int16_t index);
// Exact match against the four channel texts; anything else gives 0.
int16_t TextToPatch(std::string_view text);
// On (-1) for exactly "on", otherwise off (0).
int16_t BassSHiftRead(std::string_view text);
// "on" for -1, "off" for anything else.
std::string_view BassShiftToText(int16_t value);

}  // namespace vqx
