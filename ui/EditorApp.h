#pragma once

#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace vqx::ui {

class mdiMain;

// The application-wide look: fonts, palette and the style of the standard controls.
void ApplySkin(QApplication& app);
// Opens one of the windows by name, for screenshots and for trying a window out; false for a
// name that is none of StartWindowNames().
bool OpenAtStart(mdiMain& main, const QString& name);
QStringList StartWindowNames();
// The windows `--walk` opens one after another, by the names above.
QStringList WalkWindowNames();

}  // namespace vqx::ui
