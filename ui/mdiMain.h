#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <optional>

#include "context/EditorContext.h"
#include "core/PatchParams.h"
#include "core/PatchRecord.h"
#include "protocol/MidiPort.h"
#include "ui/common/Commands.h"
#include "ui/windows/frmTools.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace vqx::ui {

class ActivityLamp;
class ButtonEx;
class DigitalDisplay;
class ImageLamp;
class LiquidDisplay;
class PatchStrip;
class frmPatches;
class frmSplashScreen;

// The inner area of the main window: the background tiled to its size, and the child windows.
class MdiClient : public QWidget {
 public:
  explicit MdiClient(QWidget* parent);
  QPixmap picTile;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// The frame of the editor: the title strip, the patch strip that shows the working copy of one
// patch, and the inner area that holds the other windows. It owns the context the windows share
// and opens the windows that the Tools panel asks for.
class mdiMain : public QWidget {
  Q_OBJECT
 public:
  explicit mdiMain(QWidget* parent = nullptr);
  ~mdiMain() override;

  // The strip's patch, beyond what its displays hold.
  int16_t Channel = 0;
  int16_t BassShift = kOff;

  EditorContext& context() { return *m_context; }
  // The editor's commands: the Tools panel's buttons and the keys trigger them.
  Commands& commands() { return *m_commands; }

  void subPatchLoad(const std::string& strName, uint8_t bytChannel, uint8_t bytVolume,
                    uint8_t bytGain, int16_t bolBassShift, uint8_t bytBass, uint8_t bytMiddle,
                    uint8_t bytTreble, uint8_t bytPresence, uint8_t bytEffect, uint8_t index);
  void subPatchLoad(const PatchRecord& patch, uint8_t index);
  // The strip's patch as a record, the name as the name display shows it.
  PatchRecord stripPatch() const;

  // The MIDI ports; the program hands them over before the window shows.
  void setPorts(std::unique_ptr<MidiInputPort> input, std::unique_ptr<MidiOutputPort> output);
  MidiInputPort* midiInput() const { return m_context->midiInput(); }
  MidiOutputPort* midiOutput() const { return m_context->midiOutput(); }

  // The place where the child windows live.
  MdiClient* client() const { return m_client; }
  frmPatches* patchList() const { return m_patches; }
  // The windows that other parts of the program open from here. A window that is not there
  // (null) is simply not opened.
  // The store dialog by default, answering the number stored to (nothing: cancelled); tests put
  // their own answer here.
  std::function<std::optional<int>(mdiMain&)> showStoreDialog;
  std::function<void(mdiMain&)> showReceiveDialog;
  std::function<void(mdiMain&)> showSendDialog;
  std::function<void(mdiMain&)> showMidiBoard;
  // Built once the frame is on the screen; asked for sooner, it is built then.
  QWidget* toolsPanel();
  // Brings the Tools panel back after the window manager closed it, and raises it.
  void showTools();
  // The Tools panel closes the splash at the end of its load.
  void closeSplash();
  // Whether the window set starts with the splash; tests go without it.
  static inline bool ShowSplash = true;

  // The dump windows and real-time mode.
  void showReceive();
  void showSend();
  void showBoard();
  void showSort();
  void showMapping();
  void showAbout();
  void showWarning();
  // The patch list and the patch strip give way to the edit strip and the board.
  void EnterRealTime();
  // Library patch `n` into the strip, after asking when the strip holds edits never stored.
  void LoadIntoStrip(int n);
  // Files from outside (the command line, a later start, a drop, the recent files), each opened
  // by its kind after the question about unsaved work; then the window comes to the front.
  void openFiles(const QStringList& files);
  // At start: the recovery copies of editors that did not end properly, each asked about
  // (OfferRecoveryCopies). True when one was restored.
  bool offerRecoveryCopies();
  // Undo and redo of the library's last step.
  void Undo();
  void Redo();
  // The patch before or after the strip's one into the strip (-1 or +1).
  void StepStrip(int step);

  // The strip's controls, for the windows that read them and for tests.
  PatchStrip* patchStrip() const { return m_strip; }
  ButtonEx *btnStore, *btnStandby, *btnExit, *btnUndo, *btnRedo;
  // The logo in the title strip: a click brings the Tools panel back.
  QAbstractButton* btnLogo;
  // The MIDI activity lamps in the title strip.
  ActivityLamp* lampActivity;
  // The library's name in the title strip, marked while it is modified.
  QLabel* lblFile;
  // Under the title: what the program is, or, in real-time mode, that the preamp no longer holds
  // the library.
  QLabel* lblSubtitle;
  QWidget* picTop;
  QWidget* picBottom;

  // The Store command: the store dialog, then the patch list scrolled to the stored patch.
  void Store();
  // Builds the window set; runs once, when the window is first shown.
  void Load();
  void setVisible(bool visible) override;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildTitleStrip();
  void buildPatchStrip();
  void buildTools();
  void connectTools(frmTools* tools);
  void runCommand(CommandId command);
  void showHelp();
  void showStrip();
  void barMoved(PatchField field, int value);
  void editStrip(const PatchRecord& patch);
  void nameEdited(const QString& name);
  void showTitle();
  // In real-time mode the library changed beyond the strip: asks whether the whole library goes.
  void preampBehind();
  void showPreampState();
  void buildShortcuts();
  void orderTabs();
  void placeTools();
  void followFrame();
  void moveTools(const QPoint& to);

  MdiClient* m_client;
  bool m_askingToSend = false;
  QTimer* m_sentNote = nullptr;
  frmPatches* m_patches = nullptr;
  QPointer<QWidget> m_tools;
  QPointer<frmSplashScreen> m_splash;
  PatchStrip* m_strip = nullptr;
  EditorContext* m_context;
  Commands* m_commands = nullptr;
  bool m_realTimeRequested = false;
  bool m_loaded = false;
  bool m_toolsBuilt = false;
  bool m_unloading = false;
  // Where the Tools panel stands, from the frame's top left corner; it follows the frame.
  std::optional<QPoint> m_toolsOffset;
  bool m_movingTools = false;
};

}  // namespace vqx::ui
