#include "ui/frmVQXEdit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "core/modMain.h"
#include "protocol/MidiPort.h"
#include "protocol/RealTimeSender.h"
#include "protocol/SysExDump.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"
#include "ui/Artwork.h"
#include "ui/ButtonEx.h"
#include "ui/DigitalDisplay.h"
#include "ui/ImageLamp.h"
#include "ui/LiquidDisplay.h"
#include "ui/Twips.h"
#include "ui/frmPatches.h"
#include "ui/mdiMain.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmVQXEdit";
// The classic number for a device that would not take the data; the sender hands over only
// the reason, and a missing output is the same trouble seen earlier.
constexpr int kDeviceUnavailable = 68;

// Rows of the strip, in twips from the window's top edge.
constexpr int kCaptionTop = 120;
constexpr int kDisplayTop = 330;
constexpr int kBarTop = 915;
// The lamps sit on the bars' row as in the main window's strip, with their captions under them.
constexpr int kLampTop = 900;
constexpr int kLampCaptionTop = 1200;

// One bar with the display above it. The tone bars run 1 to 13 for -6 to 6.
struct Column {
  const char* title;
  int left;
  DigitalDisplay* frmVQXEdit::*display;
  QScrollBar* frmVQXEdit::*bar;
  int lo, hi, start, offset;
  const char* displayName;
  const char* barName;
  const char* change;
  const char* parameter;
  uint8_t PatchRecord::*field;
  bool highlight;
};

// In the order a loaded patch moves them.
const Column kColumns[] = {
    {"Volume", 4200, &frmVQXEdit::digVolume, &frmVQXEdit::scrVolume, 0, 20, 0, 0, "digVolume",
     "scrVolume", "scrVolume.Change", "Volume", &PatchRecord::bytVolume, true},
    {"Gain", 4920, &frmVQXEdit::digGain, &frmVQXEdit::scrGain, 0, 20, 0, 0, "digGain", "scrGain",
     "scrGain.Change", "Gain", &PatchRecord::bytGain, false},
    {"Bass", 6240, &frmVQXEdit::digBass, &frmVQXEdit::scrBass, 1, 13, 1, 7, "digBass", "scrBass",
     "scrBass.Change", "Bass", &PatchRecord::bytBass, false},
    {"Middle", 6960, &frmVQXEdit::digMiddle, &frmVQXEdit::scrMiddle, 1, 13, 1, 7, "digMiddle",
     "scrMiddle", "scrMiddle.Change", "Middle", &PatchRecord::bytMiddle, false},
    {"Treble", 7680, &frmVQXEdit::digTreble, &frmVQXEdit::scrTreble, 1, 13, 1, 7, "digTreble",
     "scrTreble", "scrTreble.Change", "Treble", &PatchRecord::bytTreble, false},
    {"Presence", 8400, &frmVQXEdit::digPresence, &frmVQXEdit::scrPresence, 1, 13, 1, 7,
     "digPresence", "scrPresence", "scrPresence.Change", "Presence", &PatchRecord::bytPresence,
     false},
    {"Effect", 9120, &frmVQXEdit::digEffect, &frmVQXEdit::scrEffect, 0, 12, 1, 0, "digEffect",
     "scrEffect", "scrEffect.Change", "Effect", &PatchRecord::bytEffect, false},
};

QLabel* caption(QWidget* parent, const QString& text, const QRect& rect,
                const QColor& color = art::kLabel, qreal points = 7.5) {
  auto* label = new QLabel(text, parent);
  label->setFont(art::CaptionFont(points));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setGeometry(rect);
  // A press on a caption drags the strip.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

frmVQXEdit* frmVQXEdit::Open() {
  return s_open && !s_open->m_unloaded ? s_open.data() : nullptr;
}

frmVQXEdit::frmVQXEdit(mdiMain* main)
    : SkinnedWindow(main, kModule, Qt::Tool | Qt::FramelessWindowHint), m_main(main) {
  setObjectName(QStringLiteral("frmVQXEdit"));
  setWindowTitle(QStringLiteral("VQX-Editor Real Time"));
  setAttribute(Qt::WA_DeleteOnClose);
  s_open = this;
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(10065), Tw(1515));
    buildControls();
    // Above the main window's middle, where the strip and the MIDI board below it meet.
    const QRect frame = main->geometry();
    move(frame.x() + (frame.width() - width()) / 2,
         frame.y() + frame.height() / 2 - (height() + Tw(50)));

    modMain().EditWindowOpen = true;
    openOutput();
    if (MidiOutputPort* out = m_main->midiOutput()) {
      m_sender = new RealTimeSender(
          *out, [](int block) { return VQXToSysEx(static_cast<uint8_t>(block)); },
          // Read when the block has gone out, so that the program the MIDI board chose in the
          // meantime is the one the preamp comes back to.
          [] { return ProgramChange(modMain().MidiChannel, modMain().CurrentProgram); }, this);
      connect(m_sender, &RealTimeSender::busyChanged, this, &frmVQXEdit::setBusy);
      connect(m_sender, &RealTimeSender::failed, this, [this](const QString& reason) {
        oError().SimpleError(kDeviceUnavailable, reason.toStdString(), "SendRealTimeEdit", kModule);
        setBusy(false);
      });
    }
    EditPatches(0);
  });
}

frmVQXEdit::~frmVQXEdit() {
  // Gone with the main window, whose port is already gone: only the shared flag is left to set.
  if (!m_unloaded) {
    m_unloaded = true;
    modMain().EditWindowOpen = false;
  }
}

void frmVQXEdit::buildControls() {
  auto column = [&](const QString& text, int left, int width = 645,
                    const QColor& color = art::kLabel) {
    caption(this, text, TwRect(left - 150, kCaptionTop, width + 300, 210), color);
  };

  column(QStringLiteral("Patch"), 360, 645, art::kTitle);
  digPatch = new DigitalDisplay(this, 2);
  digPatch->setObjectName(QStringLiteral("digPatch"));
  digPatch->setGeometry(TwRect(360, kDisplayTop, 645, 435));

  btnClose = new ButtonEx(this, ButtonEx::Picture::Close);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(TwRect(420, 840, 435, 480));
  auto* closeCaption = caption(this, QStringLiteral("Close"), TwRect(870, 840, 540, 480));
  closeCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // The name takes the width up to Volume, as wide as the main window's; the four channel
  // lamps stand under it at the same places.
  column(QStringLiteral("Patch Name"), 1320, 2715);
  liqName = new LiquidDisplay(this, 15, 1);
  liqName->setObjectName(QStringLiteral("liqName"));
  liqName->setGeometry(TwRect(1320, kDisplayTop, 2715, 435));
  txtName = new QLineEdit(this);
  txtName->setObjectName(QStringLiteral("txtName"));
  txtName->setMaxLength(static_cast<int>(kNameLength));
  txtName->setGeometry(liqName->geometry());
  txtName->setFont(art::CaptionFont(11));
  txtName->hide();

  const int lampLeft[4] = {1440, 2040, 2640, 3360};
  const char* lampText[4] = {"OD 1", "OD 2", "Clean 1", "Clean 2"};
  for (int i = 0; i < 4; ++i) {
    imgChannel[i] = new ImageLamp(this);
    imgChannel[i]->setObjectName(QStringLiteral("imgChannel%1").arg(i));
    imgChannel[i]->setGeometry(TwRect(lampLeft[i], kLampTop, 330, 300));
    imgChannel[i]->setPicture(art::Lamp(false));
    lblChannel[i] = caption(this, QString::fromLatin1(lampText[i]),
                            TwRect(lampLeft[i] - 195, kLampCaptionTop, 720, 210), art::kLabel, 6.5);
    lblChannel[i]->setObjectName(QStringLiteral("lblChannel%1").arg(i));
    connect(imgChannel[i], &ImageLamp::Click, this,
            [this, i] { ErrorTrap("imgChannel.Click", kModule, [&] { channelClicked(i); }); });
  }

  caption(this, QStringLiteral("Bass\nShift"), TwRect(5610, kCaptionTop, 630, 420));
  imgBassShift = new ImageLamp(this);
  imgBassShift->setObjectName(QStringLiteral("imgBassShift"));
  imgBassShift->setGeometry(TwRect(5760, kLampTop, 330, 300));
  imgBassShift->setPicture(art::Lamp(false));
  connect(imgBassShift, &ImageLamp::Click, this,
          [this] { ErrorTrap("imgBassShift.Click", kModule, [&] { bassShiftClicked(); }); });

  for (std::size_t k = 0; k < std::size(kColumns); ++k) {
    const Column& c = kColumns[k];
    column(QString::fromLatin1(c.title), c.left, 645, c.highlight ? art::kTitle : art::kLabel);
    auto* display = new DigitalDisplay(this, 2);
    display->setObjectName(QString::fromLatin1(c.displayName));
    display->setGeometry(TwRect(c.left, kDisplayTop, 645, 435));
    display->setValue(c.start - c.offset);
    auto* bar = new QScrollBar(Qt::Horizontal, this);
    bar->setObjectName(QString::fromLatin1(c.barName));
    bar->setGeometry(TwRect(c.left, kBarTop, 645, 255));
    bar->setRange(c.lo, c.hi);
    bar->setPageStep(1);
    // Placed before the handler is attached: where the bars stand before the first patch is
    // no edit.
    bar->setValue(c.start);
    this->*c.display = display;
    this->*c.bar = bar;
    connect(bar, &QScrollBar::valueChanged, this, [this, k](int v) { barChanged(k, v); });
  }

  connect(liqName, &LiquidDisplay::Click, this, [this] {
    ErrorTrap("liqName.CLick", kModule, [&] {
      txtName->setText(liqName->text());
      txtName->show();
      txtName->raise();
      txtName->setFocus();
    });
  });
  connect(txtName, &QLineEdit::returnPressed, this,
          [this] { ErrorTrap("txtName.KeyPress", kModule, [&] { nameEdited(); }); });
  // Enter ends the edit and hides the box first; the focus leaving a hidden box is no edit.
  connect(txtName, &QLineEdit::editingFinished, this, [this] {
    if (txtName->isVisible()) ErrorTrap("txtName.LostFocus", kModule, [&] { nameEdited(); });
  });

  connect(btnClose, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnClose.Click", kModule, [&] {
      if (frmPatches* list = m_main->patchList()) list->show();
      m_main->picTop->show();
      close();
    });
  });
}

void frmVQXEdit::openOutput() {
  ErrorTrap("Form.Load", kModule, [&] {
    MidiOutputPort* out = m_main->midiOutput();
    if (!out) throw VqxError(kDeviceUnavailable, "There is no MIDI output");
    // The MIDI board may have opened it already, and may be sending on it.
    if (out->isOpen()) return;
    const QString& name = modMain().MidiOutName;
    const std::optional<int> device = FindOutputDevice(*out, name);
    if (!device) {
      throw VqxError(kDeviceUnavailable, "MIDI output not found: " + name.toStdString());
    }
    out->open(*device);
  });
}

int16_t frmVQXEdit::patchNumber() const {
  return static_cast<int16_t>(digPatch->value());
}

void frmVQXEdit::EditPatches(int16_t n) {
  ErrorTrap("EditPatches", kModule, [&] {
    if (n < 0 || n >= kPatchCount) throw VqxError(err::kSubscript);
    // A copy: the bars write their positions back into the library as they move.
    const PatchRecord patch = modMain().PatchLibrary[n];
    // First, since every handler below reads the patch number from it.
    digPatch->setValue(n);
    liqName->setText(FromAnsi(patch.strName));
    for (ImageLamp* lamp : imgChannel) lamp->setPicture(art::Lamp(false));
    if (patch.bytChannel <= 3) imgChannel[patch.bytChannel]->setPicture(art::Lamp(true));

    // The display shows the stored value even when the bar cannot take it: the user sees what
    // is wrong, and the bar, which would clamp it silently, stays where it was.
    auto place = [&](std::size_t k) {
      const Column& c = kColumns[k];
      const int stored = patch.*c.field;
      (this->*c.display)->setValue(stored - c.offset);
      QScrollBar* bar = this->*c.bar;
      if (stored < bar->minimum() || stored > bar->maximum()) {
        throw VqxError(err::kInvalidProperty);
      }
      bar->setValue(stored);
    };
    place(0);
    place(1);
    ShownBassShift = patch.bolBassShift;
    imgBassShift->setPicture(art::Lamp(ShownBassShift != kOff));
    for (std::size_t k = 2; k < std::size(kColumns); ++k) place(k);
  });
}

void frmVQXEdit::barChanged(std::size_t column, int value) {
  const Column& c = kColumns[column];
  ErrorTrap(c.change, kModule, [&] {
    (this->*c.display)->setValue(value - c.offset);
    const int16_t p = patchNumber();
    modMain().PatchLibrary[p].*c.field = static_cast<uint8_t>(value);
    SendRealTimeEdit(static_cast<uint8_t>(p), c.parameter);
  });
}

void frmVQXEdit::channelClicked(int channel) {
  const int16_t p = patchNumber();
  modMain().PatchLibrary[p].bytChannel = static_cast<uint8_t>(channel);
  for (int k = 0; k < 4; ++k) imgChannel[k]->setPicture(art::Lamp(k == channel));
  // Also for the lamp that was lit: the click is how the user puts the preamp right again.
  SendRealTimeEdit(static_cast<uint8_t>(p), "Channel");
}

void frmVQXEdit::bassShiftClicked() {
  const int16_t p = patchNumber();
  ShownBassShift = ShownBassShift != kOff ? kOff : kOn;
  imgBassShift->setPicture(art::Lamp(ShownBassShift != kOff));
  modMain().PatchLibrary[p].bolBassShift = ShownBassShift;
  // The preamp keeps the switch in the channel byte.
  SendRealTimeEdit(static_cast<uint8_t>(p), "Channel");
}

void frmVQXEdit::nameEdited() {
  liqName->setText(txtName->text());
  // The preamp has no name to show, so nothing goes out.
  modMain().PatchLibrary[patchNumber()].setName(ToAnsi(txtName->text()));
  txtName->hide();
}

void frmVQXEdit::SendRealTimeEdit(uint8_t patch, std::string_view parameter) {
  ErrorTrap("SendRealTimeEdit", kModule, [&] {
    if (!m_sender) throw VqxError(kDeviceUnavailable, "There is no MIDI output");
    m_sender->edit(patch, parameter);
  });
}

// The lamps wait while a block is on the wire; the bars never do. A bar disabled under the
// mouse would end the user's drag, and the sender needs no help with bars: whatever they send
// meanwhile only marks the block, which goes out once with the last position.
void frmVQXEdit::setBusy(bool busy) {
  for (ImageLamp* lamp : imgChannel) lamp->setEnabled(!busy);
  imgBassShift->setEnabled(!busy);
}

void frmVQXEdit::closeEvent(QCloseEvent* event) {
  unload();
  event->accept();
}

void frmVQXEdit::unload() {
  if (m_unloaded) return;
  m_unloaded = true;
  ErrorTrap("Form.Unload", kModule, [&] {
    modMain().EditWindowOpen = false;
    s_open = nullptr;
    // Edits still waiting would only fail on the closed port.
    delete m_sender;
    m_sender = nullptr;
    MidiOutputPort* out = m_main->midiOutput();
    if (out && out->isOpen()) out->close();
  });
}

}  // namespace vqx::ui
