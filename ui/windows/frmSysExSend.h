#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

#include "context/OutputLease.h"
#include "protocol/MidiPort.h"
#include "protocol/SysExDump.h"
#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QCheckBox;
class QLabel;
class QProgressBar;

namespace vqx {
class BlockSender;
class EditorContext;
}  // namespace vqx

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;

// Sends the library to the preamp as one dump, built from the library as it is when Send is
// pressed, after the user confirmed that it replaces the preamp's memory. It can also send only
// the patch blocks that differ from what the preamp is known to hold, and, for an output set to
// take dumps in blocks, the eight patch blocks one by one with a pause; then a progress bar
// shows the blocks and Close becomes Cancel. The mapping table travels only in the whole dump:
// when it may differ from the preamp's, the whole dump goes instead, and the report says why.
// Verify then has the preamp's own dump compared with the library.
class frmSysExSend : public SkinnedWindow, public SingleWindow<frmSysExSend> {
  Q_OBJECT
 public:
  frmSysExSend(QWidget* area, EditorContext& context);

  LiquidDisplay* liqDevice;
  LiquidDisplay* liqDump;
  QCheckBox* chkChanged;
  // What "changed" is measured against: the dump sent or received last.
  QLabel* lblSince;
  // A program change after the send, for the program last chosen.
  QCheckBox* chkProgram;
  QProgressBar* prgBlocks;
  // What the last block-wise send sent, and what that saved.
  QLabel* lblReport;
  ButtonEx* btnSend;
  ButtonEx* btnCancel;
  // After a send: asks for the preamp's dump and compares it with the library.
  ButtonEx* btnVerify;
  SysExBytes DumpText;
  bool sending() const;
  // The MIDI system went away: whatever was on the wire may not have arrived.
  void deviceLost();
  static constexpr const char* kUnavailable = "Device unavailable";
  static constexpr const char* kNoImage = "No dump was sent or received since the program started";

 signals:
  // The user wants the preamp's memory compared with the library.
  void verifyRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void send();
  void sendWhole(const QString& why);
  void sendBlocks(const std::vector<int>& blocks, bool changedOnly);
  std::optional<MidiMessage> followingProgram() const;
  void blocksFinished(bool complete, const QString& problem);
  void updateChoice();
  void setBlockMode(bool running);
  // The blocks of this run that the preamp surely has, into what is known of its memory.
  void recordSentBlocks(std::size_t count);

  EditorContext& m_context;
  OutputLease m_lease;
  std::optional<int> m_device;
  QTimer m_progress;
  QElapsedTimer m_started;
  qint64 m_wireMs = 0;
  bool m_lost = false;
  QLabel* m_cancelCaption = nullptr;
  QLabel* m_verifyCaption = nullptr;

  // The block-wise send in hand.
  BlockSender* m_blocks = nullptr;
  std::vector<std::pair<int, SysExBytes>> m_messages;
  SysExBytes m_whole;
  bool m_changedOnly = false;
  std::vector<int> m_changedPatches;
  // Blocks counted before the device went away; those after it may not have arrived.
  std::optional<std::size_t> m_sentBeforeLoss;
};

}  // namespace vqx::ui
