#include "ui/mdiMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <utility>

#include "core/PatchParams.h"
#include "core/Startup.h"
#include "core/clsRegistry.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "ui/common/Caption.h"
#include "ui/common/Commands.h"
#include "ui/common/FileCommands.h"
#include "ui/common/FirstPaint.h"
#include "ui/common/Messages.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/ImageLamp.h"
#include "ui/skin/Skin.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ActivityLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmAbout.h"
#include "ui/windows/frmCompare.h"
#include "ui/windows/frmFind.h"
#include "ui/windows/frmHelp.h"
#include "ui/windows/frmMIDIBoard.h"
#include "ui/windows/frmMIDIMapping.h"
#include "ui/windows/frmMIDIMonitor.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSort.h"
#include "ui/windows/frmSplashScreen.h"
#include "ui/windows/frmSysExReceive.h"
#include "ui/windows/frmSysExSend.h"
#include "ui/windows/frmTools.h"
#include "ui/windows/frmVQXEdit.h"
#include "ui/windows/frmWarning.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "mdiMain";

constexpr PatchStrip::Layout kStripLayout = {
    .captionPoints = 8,
    .captionTop = 165,
    .displayTop = 375,
    .barTop = 960,
    .lampTop = 975,
    .lampCaptionTop = 1260,
    .lampCaptionHeight = 180,
    .patchLeft = 480,
    .nameLeft = 1920,
    .lampLeft = {2040, 2640, 3240, 3960},
    .lampText = {"OD1", "OD2", "Clean1", "Clean 2"},
    .bassShiftLeft = 6960,
    .barLeft = {5160, 6000, 7560, 8400, 9240, 10080, 10920},
    .patchTitled = false,
    .firstBarTitled = false,
    .keyboard = true,
    .nameClickProcedure = "liqName.Click",
};

// A strip across the top of the frame: the background picture with a dark rounded panel.
class Strip : public QWidget {
 public:
  explicit Strip(QWidget* parent) : QWidget(parent) {}
  QPixmap picture = art::BackgroundPicture();

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TileBackground(painter, picture, size());
    art::Panel(painter, QRectF(rect()).adjusted(4, 4, -4, -4), 10);
  }
};

// The maker's logo, which also calls the Tools panel back once it was closed.
class LogoButton : public QAbstractButton {
 public:
  explicit LogoButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }
  QPixmap picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
    if (hasFocus()) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(art::kTitle, 1.5));
      painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }
};

// Settings of the Tools panel's place, from the main window's top left corner.
const QString kToolsLeft = QStringLiteral("ToolsLeft");
const QString kToolsTop = QStringLiteral("ToolsTop");
constexpr int kWindowGap = 8;

}  // namespace

MdiClient::MdiClient(QWidget* parent) : QWidget(parent), picTile(art::BackgroundPicture()) {}

void MdiClient::paintEvent(QPaintEvent*) {
  ErrorTrap("picHidden.Resize", kModule, [&] {
    QPainter painter(this);
    // Rows, and within each row the columns, each tile at its own size.
    const QSize tile = picTile.deviceIndependentSize().toSize();
    if (tile.isEmpty()) return;
    for (int y = 0; y <= height(); y += tile.height()) {
      for (int x = 0; x <= width(); x += tile.width()) painter.drawPixmap(x, y, picTile);
    }
  });
}

void MdiClient::resizeEvent(QResizeEvent*) {
  update();
}

mdiMain::mdiMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_context(new EditorContext(this)) {
  setObjectName(QStringLiteral("mdiMain"));
  setWindowTitle(QStringLiteral("VQX-Editor"));
  // Files from the file manager open where they drop.
  setAcceptDrops(true);
  // The program's icon is drawn once the frame has been seen; the windows all take it then.
  AfterFirstPaint(this, [] { QApplication::setWindowIcon(art::AppIcon()); });
  setFixedSize(Tw(11670), Tw(8100));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setAutoFillBackground(true);

  buildTitleStrip();
  buildPatchStrip();
  m_client = new MdiClient(this);
  m_client->setObjectName(QStringLiteral("picHidden"));
  m_client->setGeometry(0, picBottom->height() + picTop->height(), width(),
                        height() - picBottom->height() - picTop->height());

  showStoreDialog = [](mdiMain& main) -> std::optional<int> {
    frmPatchStore dialog(&main, main.context());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.StorePatchNumber;
  };
  showReceiveDialog = [](mdiMain& main) { main.showReceive(); };
  showSendDialog = [](mdiMain& main) { main.showSend(); };
  showMidiBoard = [](mdiMain& main) { main.showBoard(); };

  DragWindow::Attach(this, this, "MDIForm.MouseDown", kModule);
  DragWindow::Attach(picBottom, this, "picBottom.MouseDown", kModule);
  DragWindow::Attach(picTop, this, "MDIForm.MouseDown", kModule);
  DragWindow::Attach(m_client, this, "MDIForm.MouseDown", kModule);

  EditorContext& c = *m_context;
  connect(&c.strip(), &WorkingPatch::changed, this, &mdiMain::showStrip);
  connect(&c.strip(), &WorkingPatch::pendingChanged, this, &mdiMain::showTitle);
  connect(&c.library(), &LibraryDocument::modifiedChanged, this, &mdiMain::showTitle);
  connect(&c.library(), &LibraryDocument::fileNameChanged, this, &mdiMain::showTitle);
  connect(&c.library(), &LibraryDocument::historyChanged, this, &mdiMain::showTitle);
  connect(&c, &EditorContext::midiError, this,
          [this](const QString& text) { ShowMessage(this, MessageKind::Critical, text); });
  // Told once (the context does not repeat it until a copy was written again), after the write
  // that failed has ended rather than in the middle of it.
  connect(
      &c, &EditorContext::recoveryFailed, this,
      [this](const QString& text) {
        if (!m_unloading) ShowMessage(this, MessageKind::Critical, text);
      },
      Qt::QueuedConnection);
  connect(&c, &EditorContext::preampBehind, this, &mdiMain::preampBehind);
  connect(&c, &EditorContext::preampDiffersChanged, this, &mdiMain::showPreampState);
  connect(&c, &EditorContext::wholeLibrarySent, this, [this] {
    m_sentNote->start();
    showPreampState();
  });
  showStrip();
  showTitle();
}

mdiMain::~mdiMain() {
  // Nothing is shown again from here on, not even by a splash that goes with the windows.
  m_unloading = true;
  // The windows go before the context they were given, which Qt, going by age, would delete
  // first.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void mdiMain::buildTitleStrip() {
  auto* strip = new Strip(this);
  picBottom = strip;
  picBottom->setObjectName(QStringLiteral("picBottom"));
  picBottom->setGeometry(0, 0, Tw(11670), Tw(975));

  auto* logo = new LogoButton(picBottom);
  logo->setObjectName(QStringLiteral("btnLogo"));
  logo->setGeometry(TwRect(240, 180, 1260, 615));
  logo->picture = art::Logo(logo->size());
  logo->setAccessibleName(QStringLiteral("Show Tools panel"));
  logo->setToolTip(QStringLiteral("Show the Tools panel (Ctrl+T)"));
  btnLogo = logo;
  connect(btnLogo, &QAbstractButton::clicked, this, &mdiMain::showTools);
  Caption(picBottom, QStringLiteral("VQX-EDITOR"), TwRect(1740, 180, 5000, 300), art::kTitle, 9.75,
          Qt::AlignLeft | Qt::AlignVCenter);
  lblSubtitle = Caption(picBottom, QString(), TwRect(1740, 495, 4900, 300), art::kLabel, 9.75,
                        Qt::AlignLeft | Qt::AlignVCenter);
  lblSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
  m_sentNote = new QTimer(this);
  m_sentNote->setSingleShot(true);
  m_sentNote->setInterval(4000);
  connect(m_sentNote, &QTimer::timeout, this, &mdiMain::showPreampState);
  showPreampState();

  btnStandby = new ButtonEx(picBottom, ButtonEx::Picture::Standby);
  btnStandby->setObjectName(QStringLiteral("btnStandby"));
  btnStandby->setBackgroundColor(art::kPanel);
  btnStandby->setGeometry(TwRect(9360, 165, 570, 645));
  btnExit = new ButtonEx(picBottom, ButtonEx::Picture::Exit);
  btnExit->setObjectName(QStringLiteral("btnExit"));
  btnExit->setBackgroundColor(art::kPanel);
  btnExit->setGeometry(TwRect(10920, 165, 570, 645));
  // Undo and redo, small, between the titles and Standby; the library's name under them.
  btnUndo = new ButtonEx(picBottom, ButtonEx::Picture::Undo);
  btnUndo->setObjectName(QStringLiteral("btnUndo"));
  btnUndo->setBackgroundColor(art::kPanel);
  btnUndo->setGeometry(TwRect(6540, 150, 390, 390));
  btnRedo = new ButtonEx(picBottom, ButtonEx::Picture::Redo);
  btnRedo->setObjectName(QStringLiteral("btnRedo"));
  btnRedo->setBackgroundColor(art::kPanel);
  btnRedo->setGeometry(TwRect(7020, 150, 390, 390));
  lblFile = Caption(picBottom, QString(), TwRect(5400, 585, 3300, 270), art::kTitle, 7.5,
                    Qt::AlignHCenter | Qt::AlignVCenter);
  lblFile->setObjectName(QStringLiteral("lblFile"));
  // Whether MIDI moves at all, in and out, beside undo and redo.
  lampActivity = new ActivityLamp(picBottom);
  lampActivity->move(Tw(7440), Tw(345) - lampActivity->height() / 2);
  connect(&m_context->monitor(), &MidiMonitor::inActivity, lampActivity, &ActivityLamp::pulseIn);
  connect(&m_context->monitor(), &MidiMonitor::outActivity, lampActivity, &ActivityLamp::pulseOut);
  Caption(picBottom, QStringLiteral("Standby"), TwRect(8160, 330, 1140, 300), art::kLabel, 8,
          Qt::AlignRight | Qt::AlignVCenter);
  Caption(picBottom, QStringLiteral("Exit"), TwRect(10020, 330, 840, 300), art::kLabel, 8,
          Qt::AlignRight | Qt::AlignVCenter);

  connect(btnStandby, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnStandby.Click", kModule, [&] { showMinimized(); }); });
  connect(btnExit, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnExit.Click", kModule, [&] { close(); }); });
  btnStandby->setAccessibleName(QStringLiteral("Standby"));
  btnExit->setAccessibleName(QStringLiteral("Exit"));
  btnUndo->setAccessibleName(QStringLiteral("Undo"));
  btnRedo->setAccessibleName(QStringLiteral("Redo"));
  buildShortcuts();
}

void mdiMain::buildShortcuts() {
  // The commands' keys work from every window of the editor; a text box that is being edited
  // keeps its own undo.
  m_commands = new Commands(this);
  connect(m_commands, &Commands::triggered, this, &mdiMain::runCommand);
  // Undo and Redo in the title strip are the commands' buttons, enabled while there is a step.
  for (const auto& [button, id] :
       {std::pair{btnUndo, CommandId::Undo}, std::pair{btnRedo, CommandId::Redo}}) {
    QAction* action = m_commands->action(id);
    connect(button, &ButtonEx::Click, action, &QAction::trigger);
    connect(action, &QAction::changed, button,
            [button = button, action] { button->setEnabled(action->isEnabled()); });
  }
}

void mdiMain::buildPatchStrip() {
  auto* strip = new Strip(this);
  picTop = strip;
  picTop->setObjectName(QStringLiteral("picTop"));
  picTop->setGeometry(0, Tw(975), Tw(11670), Tw(1455));
  // The title strip wears the patch strip's picture.
  static_cast<Strip*>(picBottom)->picture = strip->picture;

  btnStore = new ButtonEx(picTop, ButtonEx::Picture::Store);
  btnStore->setObjectName(QStringLiteral("btnStore"));
  btnStore->setGeometry(TwRect(540, 870, 435, 480));
  btnStore->setAccessibleName(QStringLiteral("Store"));
  QLabel* storeCaption = Caption(picTop, QStringLiteral("Store"), TwRect(990, 990, 800, 240),
                                 art::kLabel, 8, Qt::AlignLeft | Qt::AlignVCenter);
  m_strip = new PatchStrip(picTop, kStripLayout, kModule);
  m_strip->setGeometry(picTop->rect());
  // Over the strip, which would take the presses meant for the button.
  btnStore->raise();
  storeCaption->raise();

  connect(m_strip, &PatchStrip::channelClicked, this, [this](int channel) {
    ErrorTrap("imgChannel.Click", kModule, [&] {
      PatchRecord p = m_context->strip().patch();
      p.bytChannel = static_cast<uint8_t>(channel);
      editStrip(p);
    });
  });
  connect(m_strip, &PatchStrip::bassShiftClicked, this, [this] {
    ErrorTrap("imgBassShift.Click", kModule, [&] {
      PatchRecord p = m_context->strip().patch();
      p.bolBassShift = p.bolBassShift == kOn ? kOff : kOn;
      editStrip(p);
    });
  });
  connect(m_strip, &PatchStrip::valueMoved, this, &mdiMain::barMoved);
  connect(m_strip, &PatchStrip::nameEdited, this, [this](const QString& name, bool byKey) {
    ErrorTrap(byKey ? "txtName.KeyPress" : "txtName.LostFocus", kModule, [&] { nameEdited(name); });
  });
  connect(btnStore, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnStore.Click", kModule, [&] { Store(); }); });
}

void mdiMain::barMoved(PatchField field, int value) {
  const PatchParam& param = *FindParam(field);
  const std::string procedure = "scr" + std::string(param.key) + ".Change";
  ErrorTrap(procedure, kModule, [&] {
    PatchRecord p = m_context->strip().patch();
    p.*(param.member) = static_cast<uint8_t>(value);
    editStrip(p);
  });
}

void mdiMain::editStrip(const PatchRecord& patch) {
  m_context->strip().edit(patch);
}

void mdiMain::nameEdited(const QString& name) {
  PatchRecord p = m_context->strip().patch();
  p.setName(ToAnsi(name));
  editStrip(p);
}

void mdiMain::showStrip() {
  const WorkingPatch& strip = m_context->strip();
  const PatchRecord& p = strip.patch();
  Channel = p.bytChannel;
  BassShift = p.bolBassShift;
  // A value from a file may lie outside the bar; the bar keeps its place and the display
  // its value, and the log says which.
  m_strip->setValues(strip.number(), p, [](PatchField field, PatchStrip::Placed placed) {
    if (placed != PatchStrip::Placed::Outside) return;
    ReportFailure(VqxError(err::kInvalidProperty),
                  "dig" + std::string(FindParam(field)->key) + ".Change", kModule);
  });
}

void mdiMain::subPatchLoad(const std::string& strName, uint8_t bytChannel, uint8_t bytVolume,
                           uint8_t bytGain, int16_t bolBassShift, uint8_t bytBass,
                           uint8_t bytMiddle, uint8_t bytTreble, uint8_t bytPresence,
                           uint8_t bytEffect, uint8_t index) {
  PatchRecord p;
  p.setName(strName);
  p.bytChannel = bytChannel;
  p.bytVolume = bytVolume;
  p.bytGain = bytGain;
  p.bolBassShift = bolBassShift;
  p.bytBass = bytBass;
  p.bytMiddle = bytMiddle;
  p.bytTreble = bytTreble;
  p.bytPresence = bytPresence;
  p.bytEffect = bytEffect;
  subPatchLoad(p, index);
}

void mdiMain::subPatchLoad(const PatchRecord& p, uint8_t index) {
  m_context->strip().take(index, p);
}

PatchRecord mdiMain::stripPatch() const {
  return m_context->strip().patch();
}

bool mdiMain::offerRecoveryCopies() {
  return OfferRecoveryCopies(this, *m_context);
}

void mdiMain::LoadIntoStrip(int n) {
  if (n == m_context->strip().number() && !m_context->strip().pending()) return;
  if (m_context->strip().pending() && !MayDropStripEdits(this, *m_context)) return;
  m_context->strip().show(n);
}

void mdiMain::showTitle() {
  const LibraryDocument& library = m_context->library();
  const bool marked = m_context->unsaved();
  const QString name = library.displayName();
  lblFile->setText(marked ? name + QStringLiteral(" *") : name);
  setWindowTitle(
      QStringLiteral("%1%2 - VQX-Editor").arg(name, marked ? QStringLiteral(" *") : QString()));
  m_commands->action(CommandId::Undo)->setEnabled(library.canUndo());
  m_commands->action(CommandId::Redo)->setEnabled(library.canRedo());
  btnUndo->setToolTip(library.canUndo() ? QStringLiteral("Undo %1").arg(library.undoText())
                                        : QStringLiteral("Undo"));
  btnRedo->setToolTip(library.canRedo() ? QStringLiteral("Redo %1").arg(library.redoText())
                                        : QStringLiteral("Redo"));
}

void mdiMain::showPreampState() {
  const bool differs = m_context->preampDiffers();
  const bool justSent = m_sentNote->isActive() && !differs;
  QPalette palette = lblSubtitle->palette();
  palette.setColor(QPalette::WindowText, differs    ? QColor(255, 80, 64)
                                         : justSent ? art::kTitle
                                                    : art::kLabel);
  lblSubtitle->setPalette(palette);
  lblSubtitle->setText(differs    ? QStringLiteral("The VQX-1 differs from the library")
                       : justSent ? QStringLiteral("SysEx sent: the VQX-1 holds the library")
                                  : QStringLiteral("Patch Editor and Librarian for the VQX-1"));
  lblSubtitle->setToolTip(differs ? QStringLiteral("Real-time mode sends only the edits of the "
                                                   "patch in the strip. Send SysEx sends the "
                                                   "whole library.")
                                  : QString());
  lblSubtitle->setAccessibleName(lblSubtitle->text());
}

void mdiMain::preampBehind() {
  // One question at a time; its answer covers every change made while it is open.
  if (m_askingToSend || m_unloading) return;
  ErrorTrap("SendRealTimeEdit", kModule, [&] {
    if (!m_context->realTime() || !m_context->preampDiffers()) return;
    m_askingToSend = true;
    const Answer answer =
        Ask(this, Question::Confirm,
            QStringLiteral("Send the whole library to the VQX-1?\n\nReal-time mode sends only the "
                           "edits of the patch in the strip; this change has not reached the "
                           "preamp. The whole dump replaces all 100 patches and the MIDI mapping "
                           "table in the preamp's memory."));
    m_askingToSend = false;
    // The mode may have ended while the question was open.
    if (answer == Answer::Yes && m_context->realTime()) m_context->SendWholeLibrary();
  });
  m_askingToSend = false;
}

void mdiMain::Undo() {
  ErrorTrap("btnUndo.Click", kModule, [&] { m_context->library().undo(); });
}

void mdiMain::Redo() {
  ErrorTrap("btnRedo.Click", kModule, [&] { m_context->library().redo(); });
}

void mdiMain::setPorts(std::unique_ptr<MidiInputPort> input,
                       std::unique_ptr<MidiOutputPort> output) {
  m_context->setPorts(std::move(input), std::move(output));
}

void mdiMain::showReceive() {
  using Keyboard = frmSysExReceive::Keyboard;
  frmSysExReceive* receive = frmSysExReceive::OpenOrRaise(
      [this] {
        auto* made = new frmSysExReceive(m_client, *m_context);
        connect(made, &frmSysExReceive::dumpTaken, this, [this](bool forRealTime) {
          if (m_patches) m_patches->UpdatePatch(0);
          if (forRealTime) EnterRealTime();
        });
        return made;
      },
      Keyboard::Stays);
  receive->RealTimeRequested = std::exchange(m_realTimeRequested, false);
}

void mdiMain::showSend() {
  frmSysExSend::OpenOrRaise(
      [this] {
        auto* made = new frmSysExSend(m_client, *m_context);
        connect(made, &frmSysExSend::verifyRequested, this, [this] {
          ErrorTrap("btnVerify.Click", "frmSysExSend",
                    [&] { frmCompare::Open(*m_context, this)->verify(); });
        });
        return made;
      },
      frmSysExSend::Keyboard::Stays);
}

void mdiMain::showBoard() {
  frmMIDIBoard::OpenOrRaise(
      [this] {
        auto* made = new frmMIDIBoard(this, *m_context);
        connect(made, &frmMIDIBoard::programChosen, this, [](int, int patch) {
          if (frmVQXEdit* strip = frmVQXEdit::Current()) {
            strip->EditPatches(static_cast<int16_t>(patch));
          }
        });
        return made;
      },
      frmMIDIBoard::Keyboard::Stays);
  // The board opens over the main window; the Tools panel stays in sight above it.
  if (m_tools && m_tools->isVisible()) m_tools->raise();
}

void mdiMain::showSort() {
  frmSort::OpenOrRaise(
      [this] {
        auto* made = new frmSort(m_client, *m_context);
        connect(made, &frmSort::sorted, this, [this](int selection) {
          // The list lowers the number it is given to its last page; the selection itself stays
          // where the patch is, for the next sort.
          if (m_patches) m_patches->UpdatePatch(selection);
        });
        return made;
      },
      frmSort::Keyboard::ToWindow);
}

void mdiMain::showMapping() {
  frmMIDIMapping::OpenOrRaise([this] { return new frmMIDIMapping(m_client, *m_context); },
                              frmMIDIMapping::Keyboard::ToWindow);
}

void mdiMain::showAbout() {
  frmAbout::OpenOrRaise([this] { return new frmAbout(this); }, frmAbout::Keyboard::ToWindow);
}

void mdiMain::showWarning() {
  frmWarning warning(this);
  if (warning.exec() != QDialog::Accepted) return;
  // The receive window learns it when it opens: the dump it takes starts real-time mode.
  m_realTimeRequested = true;
  if (showReceiveDialog) showReceiveDialog(*this);
  m_realTimeRequested = false;
}

void mdiMain::EnterRealTime() {
  if (m_patches) m_patches->hide();
  picTop->hide();
  if (!frmVQXEdit::Current()) {
    auto* strip = new frmVQXEdit(this, *m_context);
    connect(strip, &frmVQXEdit::closed, this, [this] {
      if (m_patches) m_patches->show();
      picTop->show();
    });
    strip->show();
  }
  showBoard();
}

void mdiMain::Store() {
  if (!showStoreDialog) return;
  const std::optional<int> stored = showStoreDialog(*this);
  if (!stored || !m_patches) return;
  const int n = *stored;
  // Moving away first makes the list redraw even when it already stands at the target.
  int16_t away = static_cast<int16_t>(n == 0 ? 1 : (n <= 90 ? n - 1 : 89));
  m_patches->scrPatches()->setValue(away);
  m_patches->scrPatches()->setValue(n <= 90 ? n : 90);
}

void mdiMain::Load() {
  if (m_loaded) return;
  m_loaded = true;
  ErrorTrap("MDIForm.Load", kModule, [&] {
    if (ShowSplash) {
      m_splash = new frmSplashScreen(m_client);
      // The Tools panel waits for the splash: no window of the editor covers it.
      connect(m_splash, &QObject::destroyed, this, &mdiMain::showTools);
      m_splash->show();
    }
    m_patches = new frmPatches(m_client, *m_context);
    connect(m_patches, &frmPatches::patchChosen, this, &mdiMain::LoadIntoStrip);
    // After the drop has ended: opening may ask a question first.
    connect(m_patches, &frmPatches::filesDropped, this, &mdiMain::openFiles, Qt::QueuedConnection);
    m_patches->show();
    if (m_splash) m_splash->raise();
    // The Tools panel waits for the splash anyway: built after the frame's first paint, it
    // keeps out of the time until the editor is seen.
    if (m_splash) {
      AfterFirstPaint(this, [this] { buildTools(); });
    } else {
      buildTools();
    }
    orderTabs();
    closeSplash();
  });
}

void mdiMain::buildTools() {
  if (m_toolsBuilt || !m_loaded) return;
  m_toolsBuilt = true;
  // What else waits for the first paint comes first: the MIDI devices the panel shows.
  FinishFirstPaintWork(this);
  ErrorTrap("MDIForm.Load", kModule, [&] {
    auto* tools = new frmTools(this, *m_context, *m_commands);
    connectTools(tools);
    m_tools = tools;
  });
}

QWidget* mdiMain::toolsPanel() {
  buildTools();
  return m_tools;
}

void mdiMain::paintEvent(QPaintEvent*) {
  // The frame's own surface shows where the patch strip stands aside in real-time mode.
  QPainter painter(this);
  TileBackground(painter, art::BackgroundPicture(), size());
}

void mdiMain::closeSplash() {
  if (m_splash) {
    m_splash->CloseWhenSeen();
  } else {
    showTools();
  }
}

void mdiMain::showTools() {
  if (m_unloading || !toolsPanel()) return;
  ErrorTrap("picLogo.Click", kModule, [&] {
    if (!m_toolsOffset) placeTools();
    followFrame();
    m_tools->show();
    m_tools->raise();
  });
}

void mdiMain::placeTools() {
  const QSize size = m_tools->size();
  const QRect frame = frameGeometry();
  const QScreen* screen = this->screen();
  const QRect room = screen ? screen->availableGeometry() : QRect(frame.topLeft(), size);
  // The last place the user gave it, while it is still on the screen.
  const clsRegistry registry;
  constexpr int kNone = std::numeric_limits<int32_t>::min();
  const int left =
      registry.GetLongValue(RegistryRoot::CurrentUser, kSettingsKey, kToolsLeft, kNone);
  const int top = registry.GetLongValue(RegistryRoot::CurrentUser, kSettingsKey, kToolsTop, kNone);
  if (left != kNone && top != kNone && room.contains(QRect(pos() + QPoint(left, top), size))) {
    m_toolsOffset = QPoint(left, top);
    return;
  }
  // Otherwise clear of the main window and of the other windows around it: beside it, below
  // them all, above or to its left, whichever the screen has room for first.
  QList<QRect> taken = {frame};
  int lowest = frame.bottom();
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w == m_tools || !w->isWindow() || !w->isVisible()) continue;
    taken << w->frameGeometry();
    lowest = std::max(lowest, w->frameGeometry().bottom());
  }
  const QPoint candidates[] = {
      {frame.right() + 1 + kWindowGap, frame.top()},
      {frame.left(), lowest + 1 + kWindowGap},
      {frame.left(), frame.top() - kWindowGap - size.height()},
      {frame.left() - kWindowGap - size.width(), frame.top()},
  };
  for (const QPoint& at : candidates) {
    const QRect place(at, size);
    if (!room.contains(place)) continue;
    if (std::any_of(taken.begin(), taken.end(),
                    [&](const QRect& r) { return r.intersects(place); })) {
      continue;
    }
    m_toolsOffset = at - pos();
    return;
  }
  // A screen too small for both: the panel's corner of the screen, over the main window's
  // lower right where the list has its least.
  m_toolsOffset =
      QPoint(room.right() + 1 - size.width(), room.bottom() + 1 - size.height()) - pos();
}

void mdiMain::moveTools(const QPoint& to) {
  m_movingTools = true;
  m_tools->move(to);
  m_movingTools = false;
}

void mdiMain::followFrame() {
  // Its place beside the frame, kept on the screen: the Options band grows the panel
  // downwards, near the screen's foot it grows upwards, and closed it goes back.
  QRect place(pos() + *m_toolsOffset, m_tools->frameGeometry().size());
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    if (place.bottom() > room.bottom()) place.moveBottom(room.bottom());
    if (place.top() < room.top()) place.moveTop(room.top());
  }
  moveTools(place.topLeft());
}

void mdiMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (m_tools && m_toolsOffset && m_tools->isVisible()) followFrame();
}

bool mdiMain::eventFilter(QObject* watched, QEvent* event) {
  if (m_tools && watched == m_tools.data()) {
    if (event->type() == QEvent::Move && !m_movingTools && m_tools->isVisible()) {
      // The user moved it: that is its place beside the main window from now on.
      m_toolsOffset = m_tools->pos() - pos();
    } else if (event->type() == QEvent::Resize && m_toolsOffset) {
      followFrame();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void mdiMain::orderTabs() {
  // Left to right along the title strip, then the patch strip, then the list.
  QList<QWidget*> chain = {
      btnLogo, btnUndo, btnRedo, btnStandby, btnExit, btnStore, m_strip->nameDisplay()};
  for (int i = 0; i < 4; ++i) chain << m_strip->channelLamp(i);
  chain << m_strip->tabChain();
  if (m_patches) chain << m_patches;
  for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  // The first key press lands on the library, never on Exit.
  QWidget* first = m_patches && m_patches->focusPolicy() != Qt::NoFocus
                       ? static_cast<QWidget*>(m_patches)
                       : m_strip->tabChain().front();
  first->setFocus();
}

void mdiMain::StepStrip(int step) {
  ErrorTrap("StepStrip", kModule, [&] {
    // A name being typed belongs to the patch it was typed for: it ends first, and the step
    // then asks about it like any other edit of the strip.
    if (QLineEdit* box = m_strip->nameBox(); box->isVisible()) {
      box->hide();
      nameEdited(box->text());
    }
    const int n = std::clamp(m_context->strip().number() + step, 0, kPatchCount - 1);
    LoadIntoStrip(n);
    if (!m_patches || m_context->strip().number() != n) return;
    // The list follows, so that the strip's patch stays in sight.
    QScrollBar* list = m_patches->scrPatches();
    if (n < list->value()) list->setValue(n);
    if (n >= list->value() + frmPatches::kRows) list->setValue(n - frmPatches::kRows + 1);
  });
}

void mdiMain::showHelp() {
  frmHelp::Open(this);
}

void mdiMain::setVisible(bool visible) {
  // The windows this one owns appear once it is on the screen: a window manager that meets an
  // owned window before its owner treats it as a window of its own, and the main window then
  // covers the Tools panel.
  QWidget::setVisible(visible);
  if (visible) Load();
}

void mdiMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    ErrorTrap("MDIForm.Activate", kModule, [&] { m_client->update(); });
  }
}

void mdiMain::connectTools(frmTools* tools) {
  connect(tools, &frmTools::fileRequested, this,
          [this](const QString& file) { openFiles({file}); });
  tools->installEventFilter(this);
}

void mdiMain::runCommand(CommandId command) {
  // A dialog waiting for its answer keeps the keys to itself.
  if (QApplication::activeModalWidget()) return;
  using C = CommandId;
  EditorContext& c = *m_context;
  const auto run = [](std::function<void()> body) { ErrorTrap("frmTools.Command", kModule, body); };
  frmTools* tools = nullptr;
  switch (command) {
    case C::Load:
      // A new library is seen from its first patch.
      run([&] {
        if (LoadLibrary(this, c) && m_patches) m_patches->UpdatePatch(0);
      });
      break;
    case C::Save:
      run([&] { SaveLibrary(this, c, SaveMode::Ask); });
      break;
    case C::SaveToFile:
      ErrorTrap("mnuSave.Click", kModule, [&] { SaveLibrary(this, c, SaveMode::ToItsFile); });
      break;
    case C::ImportSysEx:
      run([&] {
        if (ImportSysExFile(this, c) && m_patches) m_patches->UpdatePatch(0);
      });
      break;
    case C::ImportPatch:
      // The list shows where the imported patch would go.
      run([&] {
        if (ImportPatchFile(this, c) && m_patches) m_patches->UpdatePatch(c.strip().number());
      });
      break;
    case C::ExportSysEx:
      run([&] { ExportSysExFile(this, c); });
      break;
    case C::ExportSpreadsheet:
      run([&] { ExportSpreadsheetFile(this, c); });
      break;
    case C::ExportPatch:
      run([&] { ExportPatchFile(this, c); });
      break;
    case C::Import:
    case C::Export:
    case C::Options:
      // The Tools panel's own pop-ups and band.
      tools = qobject_cast<frmTools*>(toolsPanel());
      if (!tools) break;
      if (command == C::Import) tools->showImport();
      if (command == C::Export) tools->showExport();
      if (command == C::Options) tools->setOptionsOpen(m_commands->action(C::Options)->isChecked());
      break;
    case C::Recent:
      showTools();
      if ((tools = qobject_cast<frmTools*>(m_tools.data()))) tools->showRecent();
      break;
    case C::Mapping:
      run([&] { showMapping(); });
      break;
    case C::Sort:
      run([&] { showSort(); });
      break;
    case C::SendSysEx:
      run([&] {
        if (showSendDialog) showSendDialog(*this);
      });
      break;
    case C::ReceiveSysEx:
      run([&] {
        if (showReceiveDialog) showReceiveDialog(*this);
      });
      break;
    case C::MidiBoard:
      run([&] {
        if (showMidiBoard) showMidiBoard(*this);
      });
      break;
    case C::RealTime:
      run([&] { showWarning(); });
      break;
    case C::About:
      run([&] { showAbout(); });
      break;
    case C::Help:
      run([&] { showHelp(); });
      break;
    case C::Compare:
      run([&] { frmCompare::Open(c, this); });
      break;
    case C::Find:
      run([&] { frmFind::Open(c, this); });
      break;
    case C::Monitor:
      run([&] { frmMIDIMonitor::Open(c, this); });
      break;
    case C::Undo:
      Undo();
      break;
    case C::Redo:
      Redo();
      break;
    case C::Quit:
      close();
      break;
    case C::ShowTools:
      showTools();
      break;
    case C::PreviousPatch:
    case C::PreviousPatchHere:
      StepStrip(-1);
      break;
    case C::NextPatch:
    case C::NextPatchHere:
      StepStrip(+1);
      break;
  }
}

void mdiMain::openFiles(const QStringList& files) {
  if (m_unloading) return;
  // A question of another window is still waiting for its answer: the files wait for it.
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(250, this, [this, files] { openFiles(files); });
    return;
  }
  ErrorTrap("MDIForm.OpenFiles", kModule, [&] {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    for (const QString& file : files) {
      switch (OpenFile(this, *m_context, file)) {
        case OpenedAs::Library:
          // A new library is seen from its first patch.
          if (m_patches) m_patches->UpdatePatch(0);
          break;
        case OpenedAs::Patch:
          if (m_patches) m_patches->UpdatePatch(m_context->strip().number());
          break;
        case OpenedAs::Nothing:
          break;
      }
    }
  });
}

void mdiMain::dragEnterEvent(QDragEnterEvent* event) {
  if (OpenableFiles(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void mdiMain::dragMoveEvent(QDragMoveEvent* event) {
  if (OpenableFiles(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void mdiMain::dropEvent(QDropEvent* event) {
  const QStringList files = OpenableFiles(event->mimeData());
  if (files.isEmpty()) return event->ignore();
  event->acceptProposedAction();
  // After the drop has ended: the file manager is not kept waiting for a question's answer.
  QTimer::singleShot(0, this, [this, files] { openFiles(files); });
}

void mdiMain::closeEvent(QCloseEvent* event) {
  if (m_unloading) return;
  // Work that was never saved is the user's to give up, not the window's.
  if (!MaySetLibraryAside(this, *m_context)) {
    event->ignore();
    return;
  }
  m_unloading = true;
  ErrorTrap("MDIForm.Unload", kModule, [&] {
    if (m_toolsOffset) {
      const clsRegistry registry;
      registry.CreateKey(RegistryRoot::CurrentUser, kSettingsKey);
      registry.SetLongValue(RegistryRoot::CurrentUser, kSettingsKey, kToolsLeft,
                            m_toolsOffset->x());
      registry.SetLongValue(RegistryRoot::CurrentUser, kSettingsKey, kToolsTop, m_toolsOffset->y());
    }
    // Real-time mode ends with its windows, which give the output back.
    if (frmVQXEdit* strip = frmVQXEdit::Current()) strip->close();
    if (frmMIDIBoard* board = frmMIDIBoard::Current()) board->close();
    m_context->closePorts();
    if (m_tools) m_tools->close();
  });
  event->accept();
  // Nothing else gets a say once the frame goes.
  QApplication::quit();
}

}  // namespace vqx::ui
