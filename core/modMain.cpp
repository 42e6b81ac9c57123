/*
 * Gives the default folder for the file dialogs and converts a patch's channel and its Bass Shift
 * switch between their stored values and their list texts.
 */
#include "core/modMain.h"

#include <QDir>

namespace vqx {

QString DefaultLibraryPath() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\");
#else
  return QDir::homePath();
#endif
}

std::string PatchToText(const PatchLibraryTable& library, int16_t index) {
  std::string text;
  // An index outside the library throws inside the checked table. ErrorTrap handles it, and the
  // text stays empty.
  ErrorTrap("PatchToText", "modMain", [&] { text = ChannelText(library[index].bytChannel); });
  return text;
}

int16_t TextToPatch(std::string_view text) {
  for (std::size_t i = 0; i < kChannelTexts.size(); ++i) {
    // The match is exact and case-sensitive, so "clean 1" falls through to 0.
    if (text == kChannelTexts[i]) return static_cast<int16_t>(i);
  }
  return 0;
}

int16_t BassSHiftRead(std::string_view text) {
  return text == "on" ? kOn : kOff;
}

std::string_view BassShiftToText(int16_t value) {
  return value == kOn ? "on" : "off";
}

}  // namespace vqx
