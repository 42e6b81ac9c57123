#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <optional>

#include "protocol/SysExDump.h"
#include "ui/Skin.h"

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;
class mdiMain;

// Sends the library to the preamp as one dump, built when the window opens.
class frmSysExSend : public SkinnedWindow {
  Q_OBJECT
 public:
  explicit frmSysExSend(mdiMain* main);

  LiquidDisplay* liqDevice;
  LiquidDisplay* liqDump;
  ButtonEx* btnSend;
  ButtonEx* btnCancel;
  SysExBytes DumpText;
  bool sending() const { return m_progress.isActive(); }
  // The MIDI system went away: whatever was on the wire may not have arrived.
  void deviceLost();
  static constexpr const char* kUnavailable = "Device unavailable";

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void send();
  mdiMain* m_main;
  std::optional<int> m_device;
  QTimer m_progress;
  QElapsedTimer m_started;
  qint64 m_wireMs = 0;
  bool m_lost = false;
};

}  // namespace vqx::ui
