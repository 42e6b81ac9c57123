#pragma once

#include <QElapsedTimer>

#include <functional>

class QWidget;

namespace vqx::ui {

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
}  // namespace vqx::ui
