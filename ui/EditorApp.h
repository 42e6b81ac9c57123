#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QApplication;
class QWidget;

namespace vqx::ui {

class mdiMain;

// The application-wide look: fonts, palette and the style of the standard controls.
void ApplySkin(QApplication& app);
// Calls `done` with the milliseconds since `started` once `window` has painted for the first time.
void ReportFirstPaint(QWidget* window, QElapsedTimer started, std::function<void(qint64)> done);
// Opens one of the windows by name, for screenshots and for trying a window out.
bool OpenAtStart(mdiMain& main, const QString& name);

}  // namespace vqx::ui
