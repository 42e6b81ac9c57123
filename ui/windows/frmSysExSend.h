#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <optional>

#include "context/OutputLease.h"
#include "protocol/SysExDump.h"
#include "ui/skin/Skin.h"

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;

// Sends the library to the preamp as one dump, built from the library as it is when Send is
// pressed, after the user confirmed that it replaces the preamp's memory.
class frmSysExSend : public SkinnedWindow {
  Q_OBJECT
 public:
  frmSysExSend(QWidget* area, EditorContext& context);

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
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void send();
  EditorContext& m_context;
  OutputLease m_lease;
  std::optional<int> m_device;
  QTimer m_progress;
  QElapsedTimer m_started;
  qint64 m_wireMs = 0;
  bool m_lost = false;
};

}  // namespace vqx::ui
