#pragma once

#include <QString>
#include <QStringList>

namespace vqx {

// The libraries and dumps the user worked on lately, newest first, kept with the settings.
inline constexpr int kMostRecentFiles = 10;

QStringList RecentFiles();
// Puts `file` (made absolute) at the top, once, and lets the eleventh go.
void RememberRecentFile(const QString& file);
void ForgetRecentFile(const QString& file);

}  // namespace vqx
