/*
 * Keeps each MIDI output's pacing in the current user's settings store, under one key per device
 * name below kSettingsKey. StoredPacing reads the three values and falls back to whole dumps with
 * no pauses when a value is missing. StorePacing writes them under the same value names. Both
 * clamp the pauses to 0..BlockSender::kMaxPauseMs.
 */
#include "context/DevicePacing.h"

#include <QUrl>

#include <algorithm>

#include "core/Startup.h"
#include "core/clsRegistry.h"
#include "protocol/BlockSender.h"
#include "support/VqxError.h"

namespace vqx {

namespace {

constexpr RegistryRoot kRoot = RegistryRoot::CurrentUser;

// One key per device. Device names are the MIDI system's and may hold the store's path
// separators ("USB MIDI 1/2"), so the name is escaped before it becomes part of a key.
QString deviceKey(const QString& device) {
  // The characters listed stay as they are and every other one is percent-encoded: "USB MIDI 1/2"
  // becomes "USB MIDI 1%2F2", and a backslash becomes %5C.
  return kSettingsKey + QStringLiteral("\\Device Pacing\\") +
         QString::fromLatin1(QUrl::toPercentEncoding(device, " -_.:()[]#,+"));
}

}  // namespace

DevicePacing StoredPacing(const QString& device) {
  DevicePacing pacing;
  // With no device name the store is not touched and the defaults are returned.
  if (device.isEmpty()) return pacing;
  const clsRegistry registry;
  const QString key = deviceKey(device);
  pacing.blocks = registry.GetBoolValue(kRoot, key, QStringLiteral("Send In Blocks"), false);
  // A stored value out of range, such as -5, is pulled to the nearest end, here 0.
  pacing.pauseMs = std::clamp<int>(registry.GetLongValue(kRoot, key, QStringLiteral("Pause"), 0), 0,
                                   BlockSender::kMaxPauseMs);
  pacing.programPauseMs = std::clamp<int>(
      registry.GetLongValue(kRoot, key, QStringLiteral("Pause After Program Change"), 0), 0,
      BlockSender::kMaxPauseMs);
  return pacing;
}

void StorePacing(const QString& device, const DevicePacing& pacing) {
  if (device.isEmpty()) return;
  const clsRegistry registry;
  const QString key = deviceKey(device);
  // The key is made only when it is missing; a failure to make it raises the same error as a
  // failed write.
  if (!registry.ExistKey(kRoot, key) && !registry.CreateKey(kRoot, key)) {
    throw VqxError(err::kPathFileAccess, "The settings could not be written");
  }
  const int pause = std::clamp(pacing.pauseMs, 0, BlockSender::kMaxPauseMs);
  // The writes stop at the first one that fails, and values already written stay in the store.
  if (!registry.SetBoolValue(kRoot, key, QStringLiteral("Send In Blocks"), pacing.blocks) ||
      !registry.SetLongValue(kRoot, key, QStringLiteral("Pause"), pause) ||
      !registry.SetLongValue(kRoot, key, QStringLiteral("Pause After Program Change"),
                             std::clamp(pacing.programPauseMs, 0, BlockSender::kMaxPauseMs))) {
    throw VqxError(err::kPathFileAccess, "The settings could not be written");
  }
}

}  // namespace vqx
