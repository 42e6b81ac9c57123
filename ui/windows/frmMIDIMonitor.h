#pragma once

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QCheckBox;
class QLabel;
class QTableView;

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;
class MonitorModel;

// Every MIDI message the editor sends and receives, as it happens: when, which way, how long
// on the wire and what it is, the preamp's dumps and blocks with their checksums judged. For
// the question "does anything reach the preamp, and does it answer?". The list keeps to the
// newest message unless the user scrolled away from it; selected system-exclusive messages
// can be saved as a .syx file.
class frmMIDIMonitor : public SkinnedWindow, public SingleWindow<frmMIDIMonitor> {
  Q_OBJECT
 public:
  // The one monitor window, made on first use and raised on every later one.
  static frmMIDIMonitor* Open(EditorContext& context, QWidget* owner);

  frmMIDIMonitor(QWidget* owner, EditorContext& context);
  ~frmMIDIMonitor() override;

  // The list catches up with what the monitor kept. It does so by itself a moment after
  // each message, so that a burst is shown in one step: each step repaints the list and the
  // status display, which a flood of messages must not do a hundred times a second.
  void refresh();
  static constexpr int kRefreshMs = 100;
  // The monitor's numbers of the selected rows, oldest first.
  std::vector<uint64_t> selectedNumbers() const;

  LiquidDisplay* liqStatus = nullptr;
  LiquidDisplay* liqIn = nullptr;
  LiquidDisplay* liqOut = nullptr;
  QLabel* lblListening = nullptr;
  QTableView* tblMessages = nullptr;
  QCheckBox* chkClock = nullptr;
  ButtonEx* btnPause = nullptr;
  ButtonEx* btnClear = nullptr;
  ButtonEx* btnSave = nullptr;
  ButtonEx* btnClose = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void buildControls();
  void showStatus();
  void showPorts();
  void saveSysEx();

  EditorContext& m_context;
  MonitorModel* m_model = nullptr;
  QTimer m_refresh;
  // The ports tell nobody when they open or close; their state is looked at now and then
  // while the window shows.
  QTimer m_ports;
};

}  // namespace vqx::ui
