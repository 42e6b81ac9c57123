#pragma once

#include <string>

#include "core/PatchRecord.h"

namespace vqx {

// The texts of one row of the patch list, as the patch list and the command line show them.
// "00 Patch Number 00 Clean 1 10 10": number, name, channel, volume, gain (32 characters).
std::string PatchRowText(int number, const PatchRecord& patch);
// "03  00  -3  06   05": bass, middle, treble and presence as shown (-6 to 06), then effect.
std::string PatchToneText(const PatchRecord& patch);

}  // namespace vqx
