#pragma once

#include <QAccessible>

namespace vqx::ui {

// Tells a screen reader that `control` changed what it reads from it. Nothing is built while
// no assistive technology listens: the patch list rewrites twenty displays on every scroll.
inline void Announce(QObject* control, QAccessible::Event what) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(control, what);
  QAccessible::updateAccessibility(&event);
}

}  // namespace vqx::ui
