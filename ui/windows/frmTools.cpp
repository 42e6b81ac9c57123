/*
 * Builds the frameless tool window that holds two bands. The command band is a two-row grid of
 * picture buttons with captions, laid out from a table, plus two import/export pop-up panels and a
 * recent-files menu. The Options band shows below it only while the window is grown to its open
 * height. Every command button is wired through trigger() to a QAction from Commands, so clicks
 * run the action and enabled states follow it. Opening the band fills its lists from the context's
 * MIDI ports and settings, and Store writes them back. The window filters its own events so that a
 * press or Escape closes the pop-ups.
 */
#include "ui/windows/frmTools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "context/DevicePacing.h"
#include "context/EditorContext.h"
#include "core/RecentFiles.h"
#include "core/Startup.h"
#include "protocol/BlockSender.h"
#include "support/FileName.h"
#include "support/VqxError.h"
#include "ui/common/Caption.h"
#include "ui/common/Commands.h"
#include "ui/common/Messages.h"
#include "ui/common/UiScale.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/DumpWindowLayout.h"

namespace vqx::ui {

namespace {

// Module name handed to SkinnedWindow and to every ErrorTrap call in this file.
constexpr const char* kModule = "frmTools";
// Nine columns of commands, the last two the librarian's and the monitor's.
constexpr int kColumns = 9;
// Horizontal step between command columns, in twips.
constexpr int kColumnWidth = 1155;
// The window widens by one column for each column past seven: with nine columns, 8415 + 2 * 1155 =
// 10725 twips.
constexpr int kWidth = 8415 + (kColumns - 7) * kColumnWidth;
// Leaves 120 twips on each side, since both bands start at left 120.
constexpr int kBandWidth = kWidth - 240;

const QString kRecentStyle = QStringLiteral(
    "QMenu { background: #0e0e0e; border: 1px solid #ffc080; border-radius: 5px; padding: 4px; }"
    "QMenu::item { color: #ffffff; padding: 3px 18px 3px 10px; border-radius: 3px; }"
    "QMenu::item:selected { background: #6a3a10; color: #ffc080; }"
    "QMenu::item:disabled { color: #8a8a8a; }"
    "QMenu::separator { height: 1px; background: #4a4a4a; margin: 4px 6px; }");

// A framed band of the window.
class Band : public QWidget {
 public:
  // Draws nothing but its framed panel; the buttons and captions are children of the window and
  // only lie over it.
  explicit Band(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The panel is inset by one pixel on every side and drawn with corner radius 7.
    art::Panel(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 7);
  }
};

// Captions stand at the left beside their controls and wrap onto a second line. A press on one
// is a press on the window: it drags and closes the pop-ups.
constexpr Qt::Alignment kBeside = Qt::AlignLeft | Qt::AlignVCenter;

const QString kSelectedListStyle = QStringLiteral(
    "QComboBox { background: #3a0606; color: #ff3a28; border: 1px solid #000000;"
    " border-radius: 3px; padding: 1px 4px; font-weight: bold; font-size: 7.5pt; }"
    "QComboBox:disabled { background: #1c0404; color: #6a2018; }"
    "QComboBox QAbstractItemView { background: #2a0404; color: #ff3a28;"
    " selection-background-color: #ff3a28; selection-color: #200000; }");

const QString kSpinStyle = QStringLiteral(
    "QSpinBox { background: #3a0606; color: #ff3a28; border: 1px solid #000000;"
    " border-radius: 3px; padding: 1px 4px; font-weight: bold; font-size: 7.5pt; }"
    "QSpinBox:disabled { background: #1c0404; color: #6a2018; }"
    "QSpinBox:focus { border: 1px solid #ffc080; }"
    "QSpinBox::up-button, QSpinBox::down-button { background: #2a0404; border: none; width: 12px; }"
    "QSpinBox::up-arrow { image: url(:/skin/arrow-up.svg); width: 8px; height: 8px; }"
    "QSpinBox::down-arrow { image: url(:/skin/arrow-down.svg); width: 8px; height: 8px; }");

}  // namespace

// The constructor builds every widget, places the window, then records which MIDI directions have
// devices.
frmTools::frmTools(QWidget* owner, EditorContext& context, Commands& commands)
    : SkinnedWindow(owner, kModule, Qt::Tool | Qt::FramelessWindowHint), m_context(context) {
  setObjectName(QStringLiteral("frmTools"));
  setWindowTitle(QStringLiteral("VQX-Editor Tools"));
  setPanel(false);
  ErrorTrap("Form.Load", kModule, [&] {
    // Starts collapsed; options() switches between kClosedHeight and kOpenHeight.
    setFixedSize(Tw(kWidth), Tw(kClosedHeight));
    buildCommandBand(commands);
    buildOptionsBand();
    buildPopUps(commands);
    // Installed only after buildPopUps, because eventFilter reads picImport and picExport.
    installEventFilter(this);
    // Below and right of the main window's top left corner.
    move(owner->pos() + QPoint(Tw(5000), Tw(5000)));

    // Works on a copy of the settings and writes it back with setSettings. A direction counts as
    // available only when its port object exists and reports at least one device.
    EditorSettings s = context.settings();
    MidiInputPort* in = context.midiInput();
    MidiOutputPort* out = context.midiOutput();
    s.MidiInAvailable = in && in->deviceCount() > 0;
    s.MidiOutAvailable = out && out->deviceCount() > 0;
    context.setSettings(s);
    btnReceiveSysEx->setVisible(s.MidiInAvailable);
    lblReceiveSysEx->setVisible(s.MidiInAvailable);
    // Real Time needs both directions, so it shows only when input and output are both available.
    btnRealTime->setVisible(s.MidiInAvailable && s.MidiOutAvailable);
    lblRealTime->setVisible(s.MidiInAvailable && s.MidiOutAvailable);
    btnSendSysEx->setVisible(s.MidiOutAvailable);
    lblSendSysEx->setVisible(s.MidiOutAvailable);
    btnMIDIBoard->setVisible(s.MidiOutAvailable);
    lblMIDIBoard->setVisible(s.MidiOutAvailable);
  });
}

// Places the command buttons and their captions from a 2 x kColumns table, filling the member
// pointers as it goes.
void frmTools::buildCommandBand(Commands& commands) {
  auto* band = new Band(this);
  band->setGeometry(TwRect(120, 135, kBandWidth, 1095));
  struct Entry {
    ButtonEx** button;
    QLabel** label;
    const char* name;
    CommandId command;
    const char* procedure;
  };
  using C = CommandId;
  // Row 0 is the top line of buttons and row 1 the bottom. The entry with a null button leaves the
  // slot under Help empty; its CommandId is never read.
  const Entry rows[2][kColumns] = {
      {{&btnMIDIMapping, nullptr, "btnMIDIMapping", C::Mapping, "btnMIDIMApping.Click"},
       {&btnLoad, nullptr, "btnLoad", C::Load, "btnLoad.Click"},
       {&btnImport, nullptr, "btnImport", C::Import, "btnImport.Click"},
       {&btnSendSysEx, &lblSendSysEx, "btnSendSysEx", C::SendSysEx, "btnSendSysEx.Click"},
       {&btnMIDIBoard, &lblMIDIBoard, "btnMIDIBoard", C::MidiBoard, "btnMIDIBoard.Click"},
       {&btnOption, nullptr, "btnOption", C::Options, "btnOption.Click"},
       {&btnHelp, nullptr, "btnHelp", C::Help, "btnHelp.Click"},
       {&btnRecent, nullptr, "btnRecent", C::Recent, "btnRecent.Click"},
       {&btnFind, nullptr, "btnFind", C::Find, "btnFind.Click"}},
      {{&btnSort, nullptr, "btnSort", C::Sort, "btnSort.Click"},
       {&btnSave, nullptr, "btnSave", C::Save, "btnSave.Click"},
       {&btnExport, nullptr, "btnExport", C::Export, "btnExport.Click"},
       {&btnReceiveSysEx, &lblReceiveSysEx, "btnReceiveSysEx", C::ReceiveSysEx,
        "btnReceiveSysEx.Click"},
       {&btnRealTime, &lblRealTime, "btnRealTime", C::RealTime, "btnRealTime.Click"},
       {&btnAbout, nullptr, "btnAbout", C::About, "btnAbout.Click"},
       {nullptr, nullptr, nullptr, C::Load, nullptr},
       {&btnCompare, nullptr, "btnCompare", C::Compare, "btnCompare.Click"},
       {&btnMonitor, nullptr, "btnMonitor", C::Monitor, "btnMonitor.Click"}}};
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const Entry& c = rows[row][col];
      // Empty slots get neither a button, a caption nor a connection.
      if (!c.button) continue;
      const CommandInfo& command = Commands::info(c.command);
      const QString text = QString::fromLatin1(command.text);
      // Column 3, for example, gives left = 225 + 3 * 1155 = 3690, so its caption starts at 4125.
      const int left = 225 + col * kColumnWidth;
      const int top = row == 0 ? 210 : 705;
      auto* button = new ButtonEx(this, command.picture);
      button->setObjectName(QString::fromLatin1(c.name));
      button->setGeometry(TwRect(left, top, 405, 420));
      // The 540-twip caption starts 60 twips higher than the 420-twip button, so both are centred
      // on the same line. For row 0 that is 210..630 against 150..690, centre 420.
      QLabel* label = Caption(this, text, TwRect(left + 435, top - 60, 735, 540), art::kLabel, 7,
                              kBeside, true);
      *c.button = button;
      if (c.label) *c.label = label;
      // From here on the button's enabled state follows the action's.
      trigger(button, c.procedure, commands.action(c.command));
    }
  }
  // The action's toggled signal keeps the latch in step when Options is toggled through the action
  // rather than the button.
  btnOption->setToggle(true);
  connect(commands.action(C::Options), &QAction::toggled, btnOption, &ButtonEx::setChecked);

  // The pictures carry no words: a screen reader reads the captions beside them.
  for (int row = 0; row < 2; ++row) {
    // Runs after every button exists; slots with a null button are skipped as in the first pass.
    for (int col = 0; col < kColumns; ++col) {
      if (rows[row][col].button) {
        (*rows[row][col].button)
            ->setAccessibleName(QString::fromLatin1(Commands::info(rows[row][col].command).text));
      }
    }
  }
}

// The lambda captures the pointers by value, since it outlives this call. Each click runs under
// ErrorTrap with the given procedure name.
void frmTools::trigger(ButtonEx* button, const char* procedure, QAction* action, QWidget* popUp) {
  // A pop-up closes before the command runs: the command may open a dialog of its own.
  connect(button, &ButtonEx::Click, this, [procedure, action, popUp] {
    ErrorTrap(procedure, kModule, [&] {
      if (popUp) popUp->hide();
      action->trigger();
    });
  });
  // Takes the action's present state now; the changed connection keeps it in step later.
  button->setEnabled(action->isEnabled());
  connect(action, &QAction::changed, button,
          [button, action] { button->setEnabled(action->isEnabled()); });
}

// Only one pop-up shows at a time: the other one is hidden first, then this one is raised above
// the command buttons it overlaps.
void frmTools::showImport() {
  ErrorTrap("btnImport.Click", kModule, [&] {
    picExport->hide();
    picImport->show();
    picImport->raise();
    // By keyboard the choice goes on in the pop-up.
    if (btnImport->hasFocus()) btnSysExImport->setFocus(Qt::TabFocusReason);
  });
}

void frmTools::showExport() {
  ErrorTrap("btnExport.Click", kModule, [&] {
    picImport->hide();
    picExport->show();
    picExport->raise();
    if (btnExport->hasFocus()) btnSysExExport->setFocus(Qt::TabFocusReason);
  });
}

// Sets the latch first, because options() decides from btnOption->isChecked() whether to open or
// close.
void frmTools::setOptionsOpen(bool open) {
  ErrorTrap("btnOption.Click", kModule, [&] {
    btnOption->setChecked(open);
    options();
  });
}

// Builds the two three-button pop-up panels and the empty recent-files menu.
void frmTools::buildPopUps(Commands& commands) {
  struct Item {
    ButtonEx** button;
    const char* name;
    // The mapping table has no import of its own: its button has no command.
    std::optional<CommandId> command;
    const char* procedure;
    ButtonEx::Picture picture;
    const char* text;
  };
  using C = CommandId;
  // Takes the picture and caption text from the command's own info, so pop-up buttons match their
  // commands.
  const auto item = [](ButtonEx** button, const char* name, C command, const char* procedure) {
    const CommandInfo& c = Commands::info(command);
    return Item{button, name, command, procedure, c.picture, c.text};
  };
  // The mapping entry gives its picture and text directly, and it has no procedure. Its button
  // therefore gets no click connection here.
  const Item imports[3] = {
      item(&btnSysExImport, "btnSysExImport", C::ImportSysEx, "btnSysExImport.Click"),
      {&btnImportMapping, "btnImportMapping", std::nullopt, nullptr, ButtonEx::Picture::Midi,
       "MIDI Mapping Table"},
      item(&btnPatchImport, "btnPatchImport", C::ImportPatch, "btnPatchImport.Click")};
  const Item exports[3] = {
      item(&btnSysExExport, "btnSysExExport", C::ExportSysEx, "btnSysExExport.Click"),
      item(&btnExcelExport, "btnExcelExport", C::ExportSpreadsheet, "btnExcelExport.Click"),
      item(&btnPatchExport, "btnPatchExport", C::ExportPatch, "btnPatchExport.Click")};
  // Each panel is 5535 by 470 twips with three buttons 1830 twips apart. The third caption runs
  // from 500 + 2 * 1830 = 4160 to 5480, inside the panel.
  auto build = [this, &commands](const Item(&items)[3], int top, const char* name,
                                 const QString& verb) {
    auto* panel = new QWidget(this);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(TwRect(2640, top, 5535, 380 + 90));
    panel->setAutoFillBackground(false);
    // The selector names this panel only, so the background and border do not cascade to its
    // buttons and captions.
    panel->setStyleSheet(
        QStringLiteral(
            "#%1 { background: #0e0e0e; border: 1px solid #ffc080; border-radius: 5px; }")
            .arg(QString::fromLatin1(name)));
    // A plain QWidget paints a style-sheet background only with this attribute set.
    panel->setAttribute(Qt::WA_StyledBackground);
    for (int i = 0; i < 3; ++i) {
      auto* button = new ButtonEx(panel, items[i].picture);
      button->setObjectName(QString::fromLatin1(items[i].name));
      button->setBackgroundColor(QColor(0x0e, 0x0e, 0x0e));
      button->setGeometry(TwRect(60 + i * 1830, 30, 405, 405));
      Caption(panel, QString::fromLatin1(items[i].text), TwRect(500 + i * 1830, 30, 1320, 405),
              art::kLabel, 7, kBeside, true);
      // The spoken name is verb plus caption, for example "Import " followed by the command's
      // text.
      button->setAccessibleName(verb + QString::fromLatin1(items[i].text));
      *items[i].button = button;
      if (items[i].command) {
        // Passing the panel makes trigger hide it before the action runs.
        trigger(button, items[i].procedure, commands.action(*items[i].command), panel);
      }
    }
    // Hidden until showImport or showExport shows it.
    panel->hide();
    return panel;
  };
  // The panels cover 360..830 and 750..1220 twips, so they overlap; this is why showing one hides
  // the other.
  picImport = build(imports, 360, "picImport", QStringLiteral("Import "));
  picExport = build(exports, 840 - 90, "picExport", QStringLiteral("Export "));

  // Created once here; fillRecent rebuilds its entries every time it is shown.
  mnuRecent = new QMenu(this);
  mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
  mnuRecent->setAccessibleName(QStringLiteral("Recent files"));
  mnuRecent->setStyleSheet(kRecentStyle);
  mnuRecent->setFont(art::CaptionFont(8));
}

namespace {

// Whether a recent file is still there, asked by its bytes: a name that is no UTF-8 is found too.
bool stillThere(const QString& file) {
#ifdef Q_OS_UNIX
  // S_ISREG makes a directory or other non-regular file count as gone, just as QFileInfo::isFile
  // does on the other branch.
  struct stat s {};
  return ::stat(NameBytes(file).constData(), &s) == 0 && S_ISREG(s.st_mode);
#else
  // Names are Unicode here, and Qt asks the system by the name itself.
  return QFileInfo(file).isFile();
#endif
}

}  // namespace

// Rebuilds the menu from RecentFiles(). Each entry's handlers capture the file and its gone state
// as they stand at this moment.
void frmTools::fillRecent() {
  mnuRecent->clear();
  const QStringList files = RecentFiles();
  // An empty list gets one disabled line and returns early, with no prune or clear entries.
  if (files.isEmpty()) {
    mnuRecent->addAction(QStringLiteral("No recent files"))->setEnabled(false);
    return;
  }
  bool missing = false;
  int number = 0;
  for (const QString& file : files) {
    const QFileInfo info(file);
    const bool gone = !stillThere(file);
    missing = missing || gone;
    // The name first, for the eye; its folder after, to tell two of one name apart.
    QString text = QStringLiteral("&%1  %2").arg(++number % 10).arg(DisplayName(info.fileName()));
    if (gone) text += QStringLiteral("  (missing)");
    text += QStringLiteral("   ") + DisplayName(info.absolutePath());
    QAction* action = mnuRecent->addAction(text);
    // The tooltip carries the full name, while the text splits it into file name and folder.
    action->setToolTip(DisplayName(file));
    if (gone) {
      QFont font = mnuRecent->font();
      font.setItalic(true);
      action->setFont(font);
    }
    // A file found missing when the menu was filled is never opened from this entry; the user is
    // asked about removing it instead.
    connect(action, &QAction::triggered, this, [this, file, gone] {
      ErrorTrap("mnuRecent.Click", kModule, [&] {
        if (!gone) {
          emit fileRequested(file);
          return;
        }
        if (Ask(this, Question::Confirm,
                QStringLiteral("%1 is no longer there. Take it off the recent files?")
                    .arg(DisplayName(file))) == Answer::Yes) {
          ForgetRecentFile(file);
        }
      });
    });
  }
  mnuRecent->addSeparator();
  // Enabled only if some entry was missing at fill time, but it checks each file again when
  // triggered.
  QAction* prune = mnuRecent->addAction(QStringLiteral("Remove Missing Files"));
  prune->setEnabled(missing);
  connect(prune, &QAction::triggered, this, [] {
    for (const QString& file : RecentFiles()) {
      if (!stillThere(file)) ForgetRecentFile(file);
    }
  });
  QAction* clear = mnuRecent->addAction(QStringLiteral("Clear List"));
  // Forgets every file one at a time; no confirmation is asked.
  connect(clear, &QAction::triggered, this, [] {
    for (const QString& file : RecentFiles()) ForgetRecentFile(file);
  });
}

// Closes the pop-ups first, then refills the menu so that missing marks are current at each
// opening.
void frmTools::showRecent() {
  ClosePopUps();
  fillRecent();
  // fillRecent always adds at least one entry, so the guard only protects against an empty menu.
  if (!mnuRecent->actions().isEmpty()) mnuRecent->setActiveAction(mnuRecent->actions().first());
  // Opens just below the button's bottom edge, in global coordinates.
  mnuRecent->popup(btnRecent->mapToGlobal(QPoint(0, btnRecent->height())));
}

void frmTools::buildOptionsBand() {
  auto* band = new Band(this);
  // The band runs from 1365 down to 135 twips above the open height: 4125 - 1365 - 135 = 2625
  // twips tall.
  band->setGeometry(TwRect(120, 1365, kBandWidth, kOpenHeight - 1365 - 135));

  btnPath = new ButtonEx(this, ButtonEx::Picture::Path);
  btnPath->setObjectName(QStringLiteral("btnPath"));
  btnPath->setGeometry(TwRect(240, 1470, 420, 435));
  Caption(this, QStringLiteral("Set Path"), TwRect(705, 1470, 900, 435), art::kLabel, 7.5, kBeside,
          true);
  liqPath = new LiquidDisplay(this, 36, 1);
  liqPath->setObjectName(QStringLiteral("liqPath"));
  liqPath->setGeometry(TwRect(1560, 1500, 5200, 375));
  btnStore = new ButtonEx(this, ButtonEx::Picture::Store);
  btnStore->setObjectName(QStringLiteral("btnStore"));
  btnStore->setGeometry(TwRect(6960, 1470, 420, 435));
  Caption(this, QStringLiteral("Store"), TwRect(7425, 1470, 800, 435), art::kLabel, 7.5, kBeside,
          true);

  // Makes a caption and a styled combo box on one row (top 2010 unless given). The caption is
  // returned through label, and each list starts disabled until options() opens the band.
  auto list = [this](const char* name, const QString& text, int labelLeft, int labelWidth, int left,
                     int width, QLabel*& label, int top = 2010) {
    label = Caption(this, text, TwRect(labelLeft, top, labelWidth, 345), art::kLabel, 7.5, kBeside,
                    true);
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setStyleSheet(kSelectedListStyle);
    box->setGeometry(TwRect(left, top, width, 345));
    // On Linux a list is read by its choice; the caption reaches screen readers as its label.
    label->setBuddy(box);
    box->setEnabled(false);
    return box;
  };
  cboMIDIIn = list("cboMIDIIn", QStringLiteral("MIDI In"), 240, 720, 945, 2160, lblMIDIIn);
  cboMIDIOut = list("cboMIDIOut", QStringLiteral("MIDI Out"), 3210, 810, 4020, 2160, lblMIDIOut);
  cboMIDIChannel =
      list("cboMIDIChannel", QStringLiteral("MIDI Channel"), 6300, 1170, 7470, 720, lblMIDIChannel);
  // The scale caption is not kept as a member, so it is never hidden.
  QLabel* scaleLabel = nullptr;
  cboScale = list("cboScale", QStringLiteral("UI Scale"), 240, 720, 945, 1200, scaleLabel, 2550);
  // Each item's data is the scale as an int; storeOptions reads it back with currentData().
  for (const int scale : kUiScales) cboScale->addItem(QStringLiteral("%1 %").arg(scale), scale);
  cboScale->setAccessibleName(QStringLiteral("UI Scale"));
  lblScaleNote = Caption(this, QStringLiteral("Takes effect at the next start"),
                         TwRect(2280, 2550, 4500, 345), art::kLabel, 7.5, kBeside, true);
  // Starts disabled like the other controls; options() enables it only when there is an output
  // device.
  chkPaced = new QCheckBox(QStringLiteral("Send the dump in blocks"), this);
  chkPaced->setObjectName(QStringLiteral("chkPaced"));
  chkPaced->setStyleSheet(LampCheckStyle());
  chkPaced->setGeometry(TwRect(240, 3090, 3300, 345));
  chkPaced->setAccessibleName(QStringLiteral("Send the dump in blocks"));
  chkPaced->setToolTip(QStringLiteral("Kept for the MIDI Out device chosen above"));
  chkPaced->setEnabled(false);
  lblPause = Caption(this, QStringLiteral("Pause between blocks"), TwRect(3705, 3090, 2400, 345),
                     art::kLabel, 7.5, kBeside, true);
  spnPause = new QSpinBox(this);
  spnPause->setObjectName(QStringLiteral("spnPause"));
  spnPause->setStyleSheet(kSpinStyle);
  spnPause->setGeometry(TwRect(6135, 3090, 1335, 345));
  // Both pause boxes share the range 0..BlockSender::kMaxPauseMs in steps of 10 ms.
  spnPause->setRange(0, BlockSender::kMaxPauseMs);
  spnPause->setSingleStep(10);
  spnPause->setSuffix(QStringLiteral(" ms"));
  spnPause->setAccessibleName(QStringLiteral("Pause between blocks"));
  lblPause->setBuddy(spnPause);
  spnPause->setEnabled(false);
  // The pause box is usable only while blocks are on and the check box itself is enabled.
  connect(chkPaced, &QCheckBox::toggled, this,
          [this](bool on) { spnPause->setEnabled(on && chkPaced->isEnabled()); });
  lblProgramPause = Caption(this, QStringLiteral("Pause after program change"),
                            TwRect(240, 3540, 3400, 345), art::kLabel, 7.5, kBeside, true);
  spnProgramPause = new QSpinBox(this);
  spnProgramPause->setObjectName(QStringLiteral("spnProgramPause"));
  spnProgramPause->setStyleSheet(kSpinStyle);
  spnProgramPause->setGeometry(TwRect(3705, 3540, 1335, 345));
  spnProgramPause->setRange(0, BlockSender::kMaxPauseMs);
  spnProgramPause->setSingleStep(10);
  spnProgramPause->setSuffix(QStringLiteral(" ms"));
  spnProgramPause->setAccessibleName(QStringLiteral("Pause after program change"));
  spnProgramPause->setToolTip(
      QStringLiteral("Kept for the MIDI Out device chosen above: quiet time after each program "
                     "change before the next block goes out"));
  lblProgramPause->setBuddy(spnProgramPause);
  spnProgramPause->setEnabled(false);
  // Runs from 5280 to the band's right edge: 10485 - 5280 = 5205 twips wide.
  lblDefaultOut = Caption(this, QString(), TwRect(5280, 3540, kBandWidth - 5280, 345), art::kLabel,
                          7.5, kBeside, true);
  lblDefaultOut->setObjectName(QStringLiteral("lblDefaultOut"));
  // Each output keeps its own pacing: choosing another shows what is kept for it.
  connect(cboMIDIOut, &QComboBox::currentTextChanged, this, [this](const QString& device) {
    ErrorTrap("cboMIDIOut.Click", kModule, [&] { showPacing(device); });
  });
  // Path and Store stay disabled until the band opens.
  btnPath->setEnabled(false);
  btnStore->setEnabled(false);
  btnPath->setAccessibleName(QStringLiteral("Set Path"));
  btnStore->setAccessibleName(QStringLiteral("Store Options"));
  liqPath->setAccessibleName(QStringLiteral("Library folder"));
  cboMIDIIn->setAccessibleName(QStringLiteral("MIDI In"));
  cboMIDIOut->setAccessibleName(QStringLiteral("MIDI Out"));
  cboMIDIChannel->setAccessibleName(QStringLiteral("MIDI Channel"));

  connect(btnPath, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnPath.Click", kModule, [&] { setPath(); }); });
  connect(btnStore, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnStore.Click", kModule, [&] { storeOptions(); }); });
}

// The band counts as open exactly when the window has its open height.
bool frmTools::optionsOpen() const {
  return height() == Tw(kOpenHeight);
}

// Grows or shrinks the window to match the latch. Opening also loads the band's controls from the
// settings and the MIDI ports.
void frmTools::options() {
  // The button latches down to open the band and comes up to close it.
  if (!btnOption->isChecked()) {
    // Closing disables every band control. Controls hidden earlier for a missing port are not
    // shown again by this method.
    setFixedHeight(Tw(kClosedHeight));
    btnPath->setEnabled(false);
    btnStore->setEnabled(false);
    cboMIDIIn->setEnabled(false);
    cboMIDIOut->setEnabled(false);
    cboMIDIChannel->setEnabled(false);
    cboScale->setEnabled(false);
    chkPaced->setEnabled(false);
    spnPause->setEnabled(false);
    spnProgramPause->setEnabled(false);
    return;
  }
  setFixedHeight(Tw(kOpenHeight));
  btnPath->setEnabled(true);
  btnStore->setEnabled(true);
  // The band shows the settings as stored; nothing is written back until Store.
  const EditorSettings& s = m_context.settings();
  MidiInputPort* in = m_context.midiInput();
  MidiOutputPort* out = m_context.midiOutput();
  // A missing port object counts as zero devices.
  const int ni = in ? in->deviceCount() : 0;
  const int no = out ? out->deviceCount() : 0;
  if (ni > 0) {
    cboMIDIIn->setEnabled(true);
    cboMIDIIn->clear();
    for (int i = 0; i < ni; ++i) cboMIDIIn->addItem(in->deviceName(i));
    // An empty stored name skips the search. A name not found falls back to the first device.
    const int at = s.MidiInName.isEmpty() ? -1 : cboMIDIIn->findText(s.MidiInName);
    cboMIDIIn->setCurrentIndex(at >= 0 ? at : 0);
  } else {
    cboMIDIIn->setEnabled(false);
    cboMIDIIn->hide();
    lblMIDIIn->hide();
  }
  if (no > 0) {
    cboMIDIOut->setEnabled(true);
    cboMIDIChannel->setEnabled(true);
    chkPaced->setEnabled(true);
    spnProgramPause->setEnabled(true);
    cboMIDIOut->clear();
    cboMIDIChannel->clear();
    // The list begins with the system's default output.
    for (int i = kDefaultOutputIndex; i < no; ++i) cboMIDIOut->addItem(out->deviceName(i));
    // Items are channels 1..16, so the index is the channel minus one.
    for (int c = 1; c <= 16; ++c) cboMIDIChannel->addItem(QString::number(c));
    const int at = s.MidiOutName.isEmpty() ? -1 : cboMIDIOut->findText(s.MidiOutName);
    cboMIDIOut->setCurrentIndex(at >= 0 ? at : 0);
    // A stored channel of 0 or 17 throws here. The pacing, the default-output line, the path and
    // the scale below are then left unset for this opening.
    if (s.MidiChannel < 1 || s.MidiChannel > 16) throw VqxError(err::kInvalidProperty);
    cboMIDIChannel->setCurrentIndex(s.MidiChannel - 1);
    showPacing(cboMIDIOut->currentText());
    // A thru port passes everything on to nobody in particular: the default is never one.
    const std::optional<int> chosen = out->defaultDevice();
    lblDefaultOut->setText(
        chosen ? QStringLiteral("%1: %2").arg(QString::fromLatin1(kDefaultOutputName),
                                              out->deviceName(*chosen))
               : QStringLiteral("%1: none (every output is a thru port)")
                     .arg(QString::fromLatin1(kDefaultOutputName)));
  } else {
    cboMIDIOut->setEnabled(false);
    cboMIDIChannel->setEnabled(false);
    cboMIDIOut->hide();
    cboMIDIChannel->hide();
    lblMIDIOut->hide();
    lblMIDIChannel->hide();
    chkPaced->setEnabled(false);
    spnPause->setEnabled(false);
    chkPaced->hide();
    spnPause->hide();
    lblPause->hide();
    spnProgramPause->setEnabled(false);
    spnProgramPause->hide();
    lblProgramPause->hide();
    lblDefaultOut->hide();
  }
  liqPath->setText(s.LibraryPath);
  cboScale->setEnabled(true);
  // A stored scale of 0 means none was chosen, so the entry nearest the screen's pixel ratio is
  // shown. An indexOf of -1 is clamped to the first entry.
  const int scale = StoredUiScale();
  cboScale->setCurrentIndex(std::max<qsizetype>(
      0, kUiScales.indexOf(scale ? scale : NearestUiScale(devicePixelRatioF()))));
}

// InitDir is cleared before the dialog and read after it as the chosen folder; SelDir gives the
// folder the dialog starts in.
void frmTools::setPath() {
  clsCommonDlg dialog;
  dialog.hOwner = this;
  dialog.DialogPrompt = QStringLiteral("Choose folder for ...");
  dialog.InitDir = QString();
  dialog.SelDir = m_context.settings().LibraryPath;
  dialog.ShowFolder();
  // A cancelled choice keeps the folder shown, so that Store cannot wipe the setting.
  if (!dialog.InitDir.isEmpty()) liqPath->setText(dialog.InitDir);
}

// Gathers the band's values, lets StoreSettings apply them to a copy of the settings, and writes
// the copy back. Pacing is stored under the chosen output's name.
void frmTools::storeOptions() {
  StoreSettingsInput input;
  input.path = liqPath->text();
  input.midiIn = cboMIDIIn->currentText();
  input.midiOut = cboMIDIOut->currentText();
  input.channelText = cboMIDIChannel->currentText();
  input.channelIndex = cboMIDIChannel->currentIndex();
  EditorSettings settings = m_context.settings();
  StoreSettings(input, settings);
  m_context.setSettings(settings);
  // Pacing is stored only when an output exists, since the pacing controls are hidden otherwise.
  if (m_context.settings().MidiOutAvailable) {
    StorePacing(input.midiOut,
                DevicePacing{chkPaced->isChecked(), spnPause->value(), spnProgramPause->value()});
  }
  // The scale is compared with the one in effect, stored or derived. Example: with nothing stored
  // and a nearest scale of 150, choosing 150 stores nothing, so the scale keeps following the
  // screen. Choosing 125 stores it and tells the user.
  const int scale = cboScale->currentData().toInt();
  const int before = StoredUiScale();
  if (scale != (before ? before : NearestUiScale(devicePixelRatioF()))) {
    StoreUiScale(scale);
    ShowMessage(this, MessageKind::Information,
                QStringLiteral("The user interface shows at %1 % when VQX-Editor starts again.")
                    .arg(scale));
  } else if (before) {
    StoreUiScale(scale);
  }
}

// Loads the pacing kept for one output name into the three pacing controls.
void frmTools::showPacing(const QString& device) {
  const DevicePacing pacing = StoredPacing(device);
  chkPaced->setChecked(pacing.blocks);
  spnPause->setValue(pacing.pauseMs);
  // The same rule as the check box's toggled handler, applied here because setChecked emits no
  // toggled when the state does not change.
  spnPause->setEnabled(pacing.blocks && chkPaced->isEnabled());
  spnProgramPause->setValue(pacing.programPauseMs);
}

// ErrorTrap guards the hide calls against a failure, since this also runs from event filtering and
// showRecent.
void frmTools::ClosePopUps() {
  ErrorTrap("ClosePopUps", kModule, [&] {
    picImport->hide();
    picExport->hide();
  });
}

// The window watches its own events; everything not consumed here goes on to SkinnedWindow's
// filter.
bool frmTools::eventFilter(QObject* watched, QEvent* event) {
  // A press on the surface (or on a caption, which passes it on) closes the pop-ups; the
  // drag that the same press starts is handled after this.
  if (watched == this && event->type() == QEvent::MouseButtonPress) ClosePopUps();
  // Escape from anywhere in the panel takes an open pop-up away.
  if (watched == this && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      (picImport->isVisible() || picExport->isVisible())) {
    // Records which pop-up was open before hiding both, so focus returns to the button that opened
    // it.
    const bool fromImport = picImport->isVisible();
    ClosePopUps();
    (fromImport ? btnImport : btnExport)->setFocus(Qt::TabFocusReason);
    // Consumes the Escape, so SkinnedWindow never sees a key that only closed a pop-up.
    return true;
  }
  return SkinnedWindow::eventFilter(watched, event);
}

}  // namespace vqx::ui
