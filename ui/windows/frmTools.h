#pragma once

#include <QPointer>

#include "ui/skin/Skin.h"

namespace vqx {
class EditorContext;
}

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSpinBox;

namespace vqx::ui {

class ButtonEx;
class Commands;
class LiquidDisplay;

// The tool window with every command that is not patch editing, and the Options band with
// the library folder, the MIDI ports and the channel, and how the output takes dumps. Each
// button triggers its command and is enabled while the command is.
class frmTools : public SkinnedWindow {
  Q_OBJECT
 public:
  frmTools(QWidget* owner, EditorContext& context, Commands& commands);

  static constexpr int kClosedHeight = 1365;
  static constexpr int kOpenHeight = 4125;

  // Command band.
  ButtonEx *btnMIDIMapping, *btnLoad, *btnImport, *btnSendSysEx, *btnMIDIBoard, *btnOption,
      *btnHelp;
  ButtonEx *btnSort, *btnSave, *btnExport, *btnReceiveSysEx, *btnRealTime, *btnAbout;
  // The librarian's commands beyond one library, and the monitor.
  ButtonEx *btnRecent, *btnCompare, *btnFind, *btnMonitor;
  QLabel *lblSendSysEx, *lblMIDIBoard, *lblReceiveSysEx, *lblRealTime;
  // The pop-ups.
  QWidget *picImport, *picExport;
  // The recent files, newest first; a file that has gone is marked and may be taken off.
  QMenu* mnuRecent;
  ButtonEx *btnSysExImport, *btnImportMapping, *btnPatchImport;
  ButtonEx *btnSysExExport, *btnExcelExport, *btnPatchExport;
  // Options band.
  ButtonEx *btnPath, *btnStore;
  LiquidDisplay* liqPath;
  QComboBox *cboMIDIIn, *cboMIDIOut, *cboMIDIChannel;
  QLabel *lblMIDIIn, *lblMIDIOut, *lblMIDIChannel;
  // The size of the user interface, taken at the next start.
  QComboBox* cboScale;
  QLabel* lblScaleNote;
  // How the chosen MIDI output takes dumps: whole, or block by block with a pause.
  QCheckBox* chkPaced;
  QSpinBox* spnPause;
  QLabel* lblPause;
  // Quiet time after a program change before the next block, for the chosen output.
  QSpinBox* spnProgramPause;
  QLabel* lblProgramPause;
  // Which device "Default MIDI Output" stands for.
  QLabel* lblDefaultOut;

  bool optionsOpen() const;
  // Opens or closes the Options band, its button latched down while it is open.
  void setOptionsOpen(bool open);
  void ClosePopUps();
  // The import and export choices, under their buttons.
  void showImport();
  void showExport();
  // Opens the recent files under their button, the first one chosen for the keyboard.
  void showRecent();

 signals:
  // A recent file was chosen.
  void fileRequested(const QString& file);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildCommandBand(Commands& commands);
  void buildPopUps(Commands& commands);
  // `button` triggers `action` (closing `popUp` first) and is enabled while the action is.
  void trigger(ButtonEx* button, const char* procedure, QAction* action, QWidget* popUp = nullptr);
  void fillRecent();
  void buildOptionsBand();
  void options();
  void setPath();
  void storeOptions();
  void showPacing(const QString& device);

  EditorContext& m_context;
};

}  // namespace vqx::ui
