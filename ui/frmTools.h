#pragma once

#include <QPointer>

#include <functional>

#include "files/modFileHandling.h"
#include "ui/Skin.h"

class QComboBox;
class QLabel;

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;
class mdiMain;
class frmAbout;
class frmMIDIMapping;
class frmSort;

// The tool window with every command that is not patch editing, and the Options band with
// the library folder, the MIDI ports and the channel.
class frmTools : public SkinnedWindow {
  Q_OBJECT
 public:
  explicit frmTools(mdiMain* main);

  static constexpr int kClosedHeight = 1365;
  static constexpr int kOpenHeight = 2595;

  // Command band.
  ButtonEx *btnMIDIMapping, *btnLoad, *btnImport, *btnSendSysEx, *btnMIDIBoard, *btnOption,
      *btnHelp;
  ButtonEx *btnSort, *btnSave, *btnExport, *btnReceiveSysEx, *btnRealTime, *btnAbout;
  QLabel *lblSendSysEx, *lblMIDIBoard, *lblReceiveSysEx, *lblRealTime;
  // The pop-ups.
  QWidget *picImport, *picExport;
  ButtonEx *btnSysExImport, *btnImportMapping, *btnPatchImport;
  ButtonEx *btnSysExExport, *btnExcelExport, *btnPatchExport;
  // Options band.
  ButtonEx *btnPath, *btnStore;
  LiquidDisplay* liqPath;
  QComboBox *cboMIDIIn, *cboMIDIOut, *cboMIDIChannel;
  QLabel *lblMIDIIn, *lblMIDIOut, *lblMIDIChannel;

  bool optionsOpen() const;
  void ClosePopUps();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildCommandBand();
  void buildPopUps();
  void buildOptionsBand();
  void options();
  void setPath();
  void storeOptions();
  enum class Dialog { Open, Save };
  // One file command: the dialog, the name completed with the extension, then the action.
  void fileCommand(Dialog dialog, const QString& title, const QString& filter,
                   const QString& extension, const std::function<Outcome(const QString&)>& action);
  void refreshAfterLoad();

  mdiMain* m_main;
  QPointer<frmMIDIMapping> m_mapping;
  QPointer<frmSort> m_sort;
  QPointer<frmAbout> m_about;
};

}  // namespace vqx::ui
