#pragma once

#include <QString>

namespace vqx {

// How dumps and blocks go to one MIDI output: as one message, or block by block with a pause
// between the blocks, for an interface that drops or mangles a whole dump sent at once.
struct DevicePacing {
  bool blocks = false;
  int pauseMs = 0;
  // Quiet time after a program change before the next block, for a preamp that needs a moment
  // to recall the patch (real-time edits, and program changes asked for after a send).
  int programPauseMs = 0;
  bool operator==(const DevicePacing&) const = default;
};

// The pacing stored for the output named `device`; the whole dump at once when none is.
DevicePacing StoredPacing(const QString& device);
// Keeps `pacing` for `device`. A failure is raised to the caller's trap.
void StorePacing(const QString& device, const DevicePacing& pacing);

}  // namespace vqx
