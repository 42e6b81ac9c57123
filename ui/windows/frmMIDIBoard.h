#pragma once

#include <QPointer>

#include <array>
#include <optional>

#include "context/OutputLease.h"
#include "protocol/MidiBoard.h"
#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QCloseEvent;
class QLabel;

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

class ButtonEx;
class DigitalDisplay;
class LiquidDisplay;

// A row of program buttons, like a MIDI foot controller, in thirteen banks of ten for the
// programs 0 to 127. Each button sends its program change to the preamp; while the patch edit
// strip is open it also brings up the patch the program recalls.
class frmMIDIBoard : public SkinnedWindow, public SingleWindow<frmMIDIBoard> {
  Q_OBJECT
 public:
  frmMIDIBoard(QWidget* owner, EditorContext& context);

  int CurrentBank() const { return m_banks.bank(); }
  // Changes the captions and the buttons shown to the current bank.
  void UpdateBank();
  // The output device the program changes go to, as found when the board opened.
  std::optional<int> device() const { return m_device; }

  // 0 to 4 in the lower row, 5 to 9 above them.
  std::array<ButtonEx*, MidiBoardBanks::kButtons> btnProgramChange{};
  std::array<QLabel*, MidiBoardBanks::kButtons> lblProgramChange{};
  ButtonEx* btnBankUp = nullptr;
  ButtonEx* btnBankDown = nullptr;
  ButtonEx* btnClose = nullptr;
  DigitalDisplay* digPatch = nullptr;
  LiquidDisplay* liqDevice = nullptr;
  QLabel* lblMIDIBoard = nullptr;
  QWidget* picBoard = nullptr;

 signals:
  // A program button was pressed, before its program change goes out: `patch` is the patch
  // the mapping table recalls for `program`.
  void programChosen(int program, int patch);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildControls();
  void findDevice();
  void programChange(int button);

  EditorContext& m_context;
  OutputLease m_lease;
  MidiBoardBanks m_banks;
  std::optional<int> m_device;
  bool m_unloaded = false;
};

}  // namespace vqx::ui
