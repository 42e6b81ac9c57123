#include "ui/windows/frmVQXEdit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

#include "context/EditorContext.h"
#include "protocol/MidiPort.h"
#include "protocol/RealTimeSender.h"
#include "protocol/SysExDump.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/ImageLamp.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/PatchStrip.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmVQXEdit";
// The classic number for a device that would not take the data; the sender hands over only
// the reason, and a missing output is the same trouble seen earlier.
constexpr int kDeviceUnavailable = 68;

// As the main window's strip, a little tighter: the lamps sit on the bars' row with their
// captions under them, and the name takes the width up to Volume.
constexpr PatchStrip::Layout kStripLayout = {
    .captionPoints = 7.5,
    .captionTop = 120,
    .displayTop = 330,
    .barTop = 915,
    .lampTop = 900,
    .lampCaptionTop = 1200,
    .lampCaptionHeight = 210,
    .patchLeft = 360,
    .nameLeft = 1320,
    .lampLeft = {1440, 2040, 2640, 3360},
    .lampText = {"OD 1", "OD 2", "Clean 1", "Clean 2"},
    .bassShiftLeft = 5760,
    .barLeft = {4200, 4920, 6240, 6960, 7680, 8400, 9120},
    .patchTitled = true,
    .firstBarTitled = true,
    .keyboard = false,
    .nameClickProcedure = "liqName.CLick",
};

std::string procedureOf(PatchField field, const char* event) {
  return "scr" + std::string(FindParam(field)->key) + event;
}

}  // namespace

frmVQXEdit::frmVQXEdit(QWidget* owner, EditorContext& context)
    : SkinnedWindow(owner, kModule, Qt::Tool | Qt::FramelessWindowHint), m_context(context) {
  setObjectName(QStringLiteral("frmVQXEdit"));
  setWindowTitle(QStringLiteral("VQX-Editor Real Time"));
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(10065), Tw(1515));
    buildControls();
    // Above the main window's middle, where the strip and the MIDI board below it meet.
    const QRect frame = owner->geometry();
    move(frame.x() + (frame.width() - width()) / 2,
         frame.y() + frame.height() / 2 - (height() + Tw(50)));
    connect(&context, &EditorContext::realTimeBusy, this, &frmVQXEdit::setBusy);
    connect(&context.library(), &LibraryDocument::patchChanged, this, [this](int n, PatchField) {
      if (n == patchNumber()) showPatch();
    });
    connect(&context.library(), &LibraryDocument::libraryReplaced, this, &frmVQXEdit::showPatch);
    context.setRealTime(true);
  });
  EditPatches(0);
}

frmVQXEdit::~frmVQXEdit() {
  // Gone with the main window: the mode ends with the strip.
  if (!m_unloaded) {
    m_unloaded = true;
    leave(this);
    m_context.setRealTime(false);
  }
}

RealTimeSender* frmVQXEdit::sender() const {
  return m_context.sender();
}

void frmVQXEdit::buildControls() {
  btnClose = new ButtonEx(this, ButtonEx::Picture::Close);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(TwRect(420, 840, 435, 480));
  auto* closeCaption = new QLabel(QStringLiteral("Close"), this);
  closeCaption->setFont(art::CaptionFont(7.5));
  QPalette palette = closeCaption->palette();
  palette.setColor(QPalette::WindowText, art::kLabel);
  closeCaption->setPalette(palette);
  closeCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  closeCaption->setGeometry(TwRect(870, 840, 540, 480));
  closeCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_strip = new PatchStrip(this, kStripLayout, kModule);
  m_strip->setGeometry(rect());
  // Over the strip, which would take the presses meant for the button.
  btnClose->raise();
  closeCaption->raise();

  connect(m_strip, &PatchStrip::channelClicked, this,
          [this](int i) { ErrorTrap("imgChannel.Click", kModule, [&] { channelClicked(i); }); });
  connect(m_strip, &PatchStrip::bassShiftClicked, this,
          [this] { ErrorTrap("imgBassShift.Click", kModule, [&] { bassShiftClicked(); }); });
  connect(m_strip, &PatchStrip::valueMoved, this, &frmVQXEdit::barChanged);
  // One drag of the thumb is one step of the library's history.
  connect(m_strip, &PatchStrip::barPressed, this, [this](PatchField field) {
    const std::string_view key = FindParam(field)->key;
    m_context.library().beginStep(QString::fromLatin1(key.data(), static_cast<int>(key.size())) +
                                  QStringLiteral(" of patch %1").arg(patchNumber()));
  });
  connect(m_strip, &PatchStrip::barReleased, this, [this] { m_context.library().endStep(); });
  connect(m_strip, &PatchStrip::nameEdited, this, [this](const QString& name, bool byKey) {
    ErrorTrap(byKey ? "txtName.KeyPress" : "txtName.LostFocus", kModule, [&] { nameEdited(name); });
  });
  connect(btnClose, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnClose.Click", kModule, [&] { close(); }); });
  orderTabs();
}

// The strip's columns from left to right, each from top to bottom.
void frmVQXEdit::orderTabs() {
  QList<QWidget*> order = {btnClose, m_strip->nameDisplay(), m_strip->nameBox()};
  for (int i = 0; i < 4; ++i) order << m_strip->channelLamp(i);
  order << m_strip->tabChain();
  for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

int16_t frmVQXEdit::patchNumber() const {
  return static_cast<int16_t>(m_strip->patchDisplay()->value());
}

void frmVQXEdit::EditPatches(int16_t n) {
  ErrorTrap("EditPatches", kModule, [&] {
    if (n < 0 || n >= kPatchCount) throw VqxError(err::kSubscript);
    const auto shown = qScopeGuard([this] { ShownBassShift = m_strip->bassShift(); });
    // A bar that cannot take its value ends the showing; a bar that has to move sends its
    // parameter, so that the preamp holds the patch as shown.
    m_strip->setValues(n, m_context.library().patch(n),
                       [&](PatchField field, PatchStrip::Placed placed) {
                         if (placed == PatchStrip::Placed::Outside) {
                           throw VqxError(err::kInvalidProperty);
                         }
                         if (placed != PatchStrip::Placed::Moved) return;
                         ErrorTrap(procedureOf(field, ".Change"), kModule,
                                   [&] { m_context.SendRealTimeEdit(n, field); });
                       });
  });
}

void frmVQXEdit::showPatch() {
  ErrorTrap("EditPatches", kModule, [&] {
    const int16_t n = patchNumber();
    m_strip->setValues(n, m_context.library().patch(n));
    ShownBassShift = m_strip->bassShift();
  });
}

void frmVQXEdit::barChanged(PatchField field, int value) {
  ErrorTrap(procedureOf(field, ".Change"), kModule, [&] {
    // The library tells the sender, which sends the block that holds the value.
    m_context.LiveEdit(patchNumber(), field, value);
  });
}

void frmVQXEdit::channelClicked(int channel) {
  const int16_t p = patchNumber();
  if (m_context.library().patch(p).bytChannel == channel) {
    // The lamp that was lit: the click is how the user puts the preamp right again.
    m_context.SendRealTimeEdit(p, PatchField::Channel);
    return;
  }
  m_context.LiveEdit(p, PatchField::Channel, channel);
}

void frmVQXEdit::bassShiftClicked() {
  const int16_t p = patchNumber();
  // The preamp keeps the switch in the channel byte; the library's change sends it.
  m_context.LiveEdit(p, PatchField::BassShift, ShownBassShift != kOff ? kOff : kOn);
}

void frmVQXEdit::nameEdited(const QString& name) {
  // The preamp has no name to show, so nothing goes out.
  m_context.library().setName(patchNumber(), ToAnsi(name));
  m_strip->nameDisplay()->setText(FromAnsi(m_context.library().patch(patchNumber()).strName));
}

// The lamps wait while a block is on the wire; the bars never do. A bar disabled under the
// mouse would end the user's drag, and the sender needs no help with bars: whatever they send
// meanwhile only marks the block, which goes out once with the last position.
void frmVQXEdit::setBusy(bool busy) {
  m_strip->setLampsEnabled(!busy);
}

void frmVQXEdit::closeEvent(QCloseEvent* event) {
  unload();
  event->accept();
}

void frmVQXEdit::unload() {
  if (m_unloaded) return;
  m_unloaded = true;
  ErrorTrap("Form.Unload", kModule, [&] {
    leave(this);
    m_context.setRealTime(false);
  });
  emit closed();
}

}  // namespace vqx::ui
