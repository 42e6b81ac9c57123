#pragma once

#include <optional>

#include "ui/Skin.h"

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;
class mdiMain;

// Waits for the dump that the user starts on the preamp and takes it into the library on OK.
class frmSysExReceive : public SkinnedWindow {
  Q_OBJECT
 public:
  explicit frmSysExReceive(mdiMain* main);
  ~frmSysExReceive() override;

  LiquidDisplay* liqDevice;
  LiquidDisplay* liqStatus;
  ButtonEx* btnReceive;
  ButtonEx* btnOK;
  ButtonEx* btnClose;
  QWidget* lblOK;

  // What the main window's input handler found in a batch of messages.
  void showReception();
  // The MIDI system went away: nothing will come, and Start Dump may be pressed again.
  void deviceLost();
  static constexpr const char* kUnavailable = "Device unavailable";

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void receive();
  void ok();
  mdiMain* m_main;
  std::optional<int> m_device;
};

}  // namespace vqx::ui
