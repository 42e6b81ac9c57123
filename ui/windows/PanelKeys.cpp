/*
 * Keyboard helpers for a panel inside a larger window. CycleFocus moves Tab focus among the
 * panel's own controls, wrapping round; PanelKey turns Enter/Return and Escape into presses of the
 * confirm and cancel buttons. Each returns whether it took the key, so the caller can pass it on
 * otherwise.
 */
#include "ui/windows/PanelKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "ui/widgets/ButtonEx.h"

namespace vqx::ui {

namespace {

bool takesTab(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
}

bool pressable(const ButtonEx* button) {
  return button && !button->isHidden() && button->isEnabled();
}

}  // namespace

bool CycleFocus(QWidget* panel, bool next) {
  QWidget* start = QApplication::focusWidget();
  // Focus outside the panel starts the search from the panel itself.
  if (!start || (start != panel && !panel->isAncestorOf(start))) start = panel;
  // The focus chain runs round the whole top-level window; the panel's controls are the ones
  // on it that the panel holds.
  QWidget* w = start;
  do {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w != panel && panel->isAncestorOf(w) && takesTab(w)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  } while (w != start);
  return false;
}

bool PanelKey(QKeyEvent* event, ButtonEx* confirm, ButtonEx* cancel) {
  // With Ctrl, Alt or Meta held the key is left unhandled.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    return false;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A missing, hidden or disabled button does not take the key.
      if (!pressable(confirm)) return false;
      confirm->click();
      return true;
    case Qt::Key_Escape:
      if (!pressable(cancel)) return false;
      cancel->click();
      return true;
    default:
      return false;
  }
}

}  // namespace vqx::ui
