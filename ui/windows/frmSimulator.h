#pragma once

#include <array>

#include "core/PatchParams.h"
#include "ui/skin/Skin.h"

namespace vqx {
class SimulatorHost;
}

namespace vqx::ui {

class ButtonEx;
class DigitalDisplay;
class ImageLamp;
class LiquidDisplay;

// The front panel of the simulated VQX-1: what the preamp shows after each message, and its
// "Dump" button, which makes it send its memory as a user does on the real preamp.
class frmSimulator : public SkinnedWindow {
  Q_OBJECT
 public:
  frmSimulator(QWidget* owner, SimulatorHost& host);

  DigitalDisplay* digProgram;
  DigitalDisplay* digPatch;
  LiquidDisplay* liqName;
  std::array<ImageLamp*, 4> imgChannel;
  ImageLamp* imgBassShift;
  // The numbers of the patch, as the strips show them.
  std::array<DigitalDisplay*, kPatchParamCount> digValues;
  LiquidDisplay* liqCounters;
  ButtonEx* btnDump;

  // Shows what the preamp holds now.
  void refresh();

 private:
  SimulatorHost& m_host;
  int m_program = 0;
};

}  // namespace vqx::ui
