#pragma once

#include <QString>

namespace vqx {

// Where the settings live in the per-user store.
inline const QString kSettingsKey = QStringLiteral("Software\\Corvane Amplification\\VQX-Editor");

// The program's first steps before any window exists: the library and the mapping table at
// their defaults, the four settings read from the store, the window flags cleared.
void Main();

// What the Options band shows when the user presses Store.
struct StoreSettingsInput {
  QString path;          // the path display
  QString midiIn;        // the input list's text
  QString midiOut;       // the output list's text
  QString channelText;   // the channel list's text, "1" to "16"
  int channelIndex = 0;  // the channel list's selected position
};

// Writes the settings and then applies them to the shared state. A failure is raised to the
// caller's trap; what was written before it stays written.
void StoreSettings(const StoreSettingsInput& input);

}  // namespace vqx
