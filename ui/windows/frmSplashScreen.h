#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "ui/skin/Skin.h"

namespace vqx::ui {

class LiquidDisplay;

// Shown while the main window builds itself: a text display and a gradient bar that moves.
class frmSplashScreen : public SkinnedWindow {
  Q_OBJECT
 public:
  explicit frmSplashScreen(QWidget* area);
  // Closes the splash, but not before it has been seen for a moment: the window set builds
  // faster than the eye can read the splash.
  void CloseWhenSeen();
  static constexpr int kShownAtLeastMs = 900;

  PictureBox* picGrad;
  QTimer Timer1;
  clsPicBar bar;

 private:
  LiquidDisplay* m_text;
  QElapsedTimer m_shown;
};

}  // namespace vqx::ui
