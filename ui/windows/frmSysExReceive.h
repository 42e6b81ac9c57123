#pragma once

#include <optional>

#include "context/InputLease.h"
#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QCheckBox;
class QLabel;

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;

// Waits for the dump that the user starts on the preamp and takes it into the library on OK.
// The dump holds no names: the library's own stay unless the user lets them go, and before OK
// the window says which patches the dump would change.
class frmSysExReceive : public SkinnedWindow, public SingleWindow<frmSysExReceive> {
  Q_OBJECT
 public:
  frmSysExReceive(QWidget* area, EditorContext& context);

  // Opened from the Warning's Proceed: the dump it takes starts real-time mode.
  bool RealTimeRequested = false;
  ~frmSysExReceive() override;

  LiquidDisplay* liqDevice;
  LiquidDisplay* liqStatus;
  QCheckBox* chkKeepNames;
  // How the dump that OK would take differs from the library.
  QLabel* lblDifferences;
  ButtonEx* btnReceive;
  ButtonEx* btnOK;
  ButtonEx* btnClose;
  QWidget* lblOK;

  // What the main window's input handler found in a batch of messages.
  void showReception();
  // The MIDI system went away: nothing will come, and Start Dump may be pressed again.
  void deviceLost();
  static constexpr const char* kUnavailable = "Device unavailable";

 signals:
  // OK took the dump into the library; `realTime`: real-time mode was asked for.
  void dumpTaken(bool realTime);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void receive();
  void ok();
  void showDifferences();
  EditorContext& m_context;
  InputLease m_input;
};

}  // namespace vqx::ui
