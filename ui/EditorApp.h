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
// Calls `done` with the milliseconds since `started` once the first frame of `window` is
// painted whole (its children too) and handed to the window system.
void ReportFirstPaint(QWidget* window, QElapsedTimer started, std::function<void(qint64)> done);
// Runs `work` once the first frame of `window` is painted whole, or after a second when the window
// was not painted by then (a start on a hidden desktop); works for one window run in the order
// given, each once. For what the window's first look does not need: the start is then seen sooner.
void AfterFirstPaint(QWidget* window, std::function<void()> work);
// Runs at once, in order, the work still waiting for the first paint of `window`: for whoever
// needs its result before the window was painted.
void FinishFirstPaintWork(QWidget* window);
// Opens one of the windows by name, for screenshots and for trying a window out.
bool OpenAtStart(mdiMain& main, const QString& name);

}  // namespace vqx::ui
