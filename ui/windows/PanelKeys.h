#pragma once

class QKeyEvent;
class QWidget;

namespace vqx::ui {

class ButtonEx;

// Tab and Shift+Tab in a window that lives in the main window's inner area: round its own
// controls, as in a dialog, instead of on into the strip and the list behind it. For a panel's
// focusNextPrevChild.
bool CycleFocus(QWidget* panel, bool next);

// Enter and Escape that no control of a panel took: Enter presses `confirm`, Escape presses
// `cancel`, each only while it is there to press (null: none). Whether the key was used.
bool PanelKey(QKeyEvent* event, ButtonEx* confirm, ButtonEx* cancel);

}  // namespace vqx::ui
