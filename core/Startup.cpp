/*
 * Reads and writes the editor's per-user settings through clsRegistry under kSettingsKey. These
 * are the start-up values loaded into EditorSettings, the last folder of each kind of file dialog,
 * and what the Options band stores. Main runs its work inside ErrorTrap, so a failure there is
 * handled by the trap, while StoreSettings lets failures reach its caller.
 */
#include "core/Startup.h"

#include <limits>

#include "Version.h"
#include "core/clsRegistry.h"
#include "core/modMain.h"
#include "support/NumberText.h"
#include "support/VqxError.h"

namespace vqx {

namespace {

constexpr RegistryRoot kRoot = RegistryRoot::CurrentUser;

QString folderValueName(FileKind kind) {
  switch (kind) {
    case FileKind::Library:
      return QStringLiteral("Last Library Folder");
    case FileKind::Patch:
      return QStringLiteral("Last Patch Folder");
    case FileKind::SysEx:
      return QStringLiteral("Last SysEx Folder");
    case FileKind::Spreadsheet:
      return QStringLiteral("Last Spreadsheet Folder");
  }
  // Only a value outside the four enumerators gets here.
  return {};
}

}  // namespace

QString LastFolder(FileKind kind) {
  // With no value stored, the empty default comes back, meaning no folder is remembered.
  return clsRegistry().GetStringValue(kRoot, kSettingsKey, folderValueName(kind), {});
}

void RememberFolder(FileKind kind, const QString& folder) {
  const clsRegistry registry;
  // The Set operations refuse a missing key, so the key is created first.
  if (!registry.ExistKey(kRoot, kSettingsKey)) registry.CreateKey(kRoot, kSettingsKey);
  registry.SetStringValue(kRoot, kSettingsKey, folderValueName(kind), folder);
}

void Main(EditorSettings& s) {
  ErrorTrap("Main", "modMain", [&] {
    const clsRegistry registry;
    // When the settings key is missing, only the path and the channel are set, and the MIDI names
    // keep whatever s already held.
    if (!registry.ExistKey(kRoot, kSettingsKey)) {
      s.LibraryPath = DefaultLibraryPath();
      s.MidiChannel = 1;
    } else {
      s.LibraryPath = registry.GetStringValue(kRoot, kSettingsKey, QStringLiteral("Path"),
                                              DefaultLibraryPath());
      s.MidiInName = registry.GetStringValue(kRoot, kSettingsKey, QStringLiteral("MIDI In"), {});
      // A missing value, or a text longer than the registry's limit, reads as the empty name.
      s.MidiOutName = registry.GetStringValue(kRoot, kSettingsKey, QStringLiteral("MIDI Out"), {});
      const int32_t channel =
          registry.GetLongValue(kRoot, kSettingsKey, QStringLiteral("MIDI Channel"), 1);
      // A value that does not fit the 16-bit channel leaves the channel as it was.
      if (channel >= std::numeric_limits<int16_t>::min() &&
          channel <= std::numeric_limits<int16_t>::max()) {
        s.MidiChannel = static_cast<int16_t>(channel);
      }
    }
  });
}

void StoreSettings(const StoreSettingsInput& input, EditorSettings& s) {
  const clsRegistry registry;
  // The key is created first for the same reason as in RememberFolder, since the Set calls below
  // would otherwise fail.
  if (!registry.ExistKey(kRoot, kSettingsKey)) registry.CreateKey(kRoot, kSettingsKey);
  registry.SetStringValue(kRoot, kSettingsKey, QStringLiteral("Version"),
                          QString::fromLatin1(kVersionText));
  registry.SetStringValue(kRoot, kSettingsKey, QStringLiteral("Path"), input.path);
  if (s.MidiInAvailable) {
    registry.SetStringValue(kRoot, kSettingsKey, QStringLiteral("MIDI In"), input.midiIn);
  }
  if (s.MidiOutAvailable) {
    registry.SetStringValue(kRoot, kSettingsKey, QStringLiteral("MIDI Out"), input.midiOut);
    const auto channel = ParseNumber(input.channelText.toStdString());
    // A channel text that is not a number fails with a type mismatch, and a rounded value beyond
    // 32 bits fails with overflow. Either way, the Version, Path and MIDI In already written stay
    // in the store and s is left unchanged.
    if (!channel) throw VqxError(err::kTypeMismatch);
    const double rounded = RoundHalfEven(*channel);
    if (rounded < INT32_MIN || rounded > INT32_MAX) throw VqxError(err::kOverflow);
    registry.SetLongValue(kRoot, kSettingsKey, QStringLiteral("MIDI Channel"),
                          static_cast<int32_t>(rounded));
  }
  s.LibraryPath = input.path;
  if (s.MidiInAvailable) s.MidiInName = input.midiIn;
  if (s.MidiOutAvailable) {
    s.MidiOutName = input.midiOut;
    // The channel applied here comes from the list position, not from the text that was stored:
    // position 0 gives channel 1.
    s.MidiChannel = static_cast<int16_t>(input.channelIndex + 1);
  }
}

}  // namespace vqx
