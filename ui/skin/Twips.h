#pragma once

#include <QRect>

namespace vqx::ui {

// The window layouts are given in twips; 15 twips are one logical pixel (96 dpi). Qt scales
// logical pixels to the screen, so this is the only conversion.
constexpr int Tw(int twips) {
  return twips >= 0 ? (twips + 7) / 15 : -((-twips + 7) / 15);
}

inline QRect TwRect(int left, int top, int width, int height) {
  return QRect(Tw(left), Tw(top), Tw(width), Tw(height));
}

}  // namespace vqx::ui
