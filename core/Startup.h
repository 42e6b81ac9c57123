#pragma once

#include <QString>

#include <cstdint>

namespace vqx {

// Where the settings live in the per-user store.
inline const QString kSettingsKey = QStringLiteral("Software\\Corvane Amplification\\VQX-Editor");

// The per-user settings as the editor keeps them while it runs, and what the MIDI system
// offers.
struct EditorSettings {
  QString LibraryPath;
  QString MidiInName;
  QString MidiOutName;
  int16_t MidiChannel = 1;
  bool MidiInAvailable = false;
  bool MidiOutAvailable = false;
  bool operator==(const EditorSettings&) const = default;
};

// The program's first steps before any window exists: the four settings read from the store
// (the library starts at its defaults when its document is made).
void Main(EditorSettings& settings);

// What the Options band shows when the user presses Store.
struct StoreSettingsInput {
  QString path;          // the path display
  QString midiIn;        // the input list's text
  QString midiOut;       // the output list's text
  QString channelText;   // the channel list's text, "1" to "16"
  int channelIndex = 0;  // the channel list's selected position
};

// The kinds of file whose dialogs remember the folder they were last used in.
enum class FileKind {
  Library,     // .vqx
  Patch,       // .vqe
  SysEx,       // .syx
  Spreadsheet  // .xls
};
// The folder a file of `kind` was last loaded from or saved to; empty when none is remembered.
QString LastFolder(FileKind kind);
// Keeps `folder` in the settings store as the place of the next dialog for `kind`.
void RememberFolder(FileKind kind, const QString& folder);

// Writes the settings and then applies them to `settings`. A failure is raised to the caller's
// trap; what was written before it stays written.
void StoreSettings(const StoreSettingsInput& input, EditorSettings& settings);

}  // namespace vqx
