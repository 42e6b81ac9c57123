#include "ui/windows/frmVQXEdit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <vector>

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
#include "ui/widgets/SkinBar.h"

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

// Where each bar of the parameter table stands, where it starts before the first patch (so
// that showing it is a move), and whether its caption is lit.
struct Column {
  int left;
  int start;
  bool highlight;
};
constexpr Column kColumns[] = {
    {4200, 0, true},  {4920, 0, false}, {6240, 1, false}, {6960, 1, false},
    {7680, 1, false}, {8400, 1, false}, {9120, 1, false},
};
static_assert(std::size(kColumns) == kPatchParams.size());

std::string keyText(const PatchParam& p) {
  return std::string(p.key);
}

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

  DigitalDisplay* frmVQXEdit::*displays[7] = {&frmVQXEdit::digVolume, &frmVQXEdit::digGain,
                                              &frmVQXEdit::digBass,   &frmVQXEdit::digMiddle,
                                              &frmVQXEdit::digTreble, &frmVQXEdit::digPresence,
                                              &frmVQXEdit::digEffect};
  SkinBar* frmVQXEdit::*bars[7] = {&frmVQXEdit::scrVolume, &frmVQXEdit::scrGain,
                                   &frmVQXEdit::scrBass,   &frmVQXEdit::scrMiddle,
                                   &frmVQXEdit::scrTreble, &frmVQXEdit::scrPresence,
                                   &frmVQXEdit::scrEffect};
  for (std::size_t k = 0; k < kPatchParams.size(); ++k) {
    const Column& c = kColumns[k];
    const PatchParam& param = kPatchParams[k];
    const QString key = QString::fromStdString(keyText(param));
    column(key, c.left, 645, c.highlight ? art::kTitle : art::kLabel);
    auto* display = new DigitalDisplay(this, 2);
    display->setObjectName(QStringLiteral("dig") + key);
    display->setGeometry(TwRect(c.left, kDisplayTop, 645, 435));
    display->setValue(c.start - param.offset);
    auto* bar = new SkinBar(Qt::Horizontal, this);
    bar->setObjectName(QStringLiteral("scr") + key);
    bar->setAccessibleName(key);
    bar->setGeometry(TwRect(c.left, kBarTop, 645, 255));
    bar->setRange(param.lo, param.hi);
    bar->setShownOffset(param.offset);
    bar->setPageStep(1);
    // Placed before the handler is attached: where the bars stand before the first patch is
    // no edit.
    bar->setValue(c.start);
    this->*displays[k] = display;
    this->*bars[k] = bar;
    m_displays[k] = display;
    m_bars[k] = bar;
    connect(bar, &SkinBar::valueChanged, this, [this, k](int v) { barChanged(k, v); });
    // One drag of the thumb is one step of the library's history.
    connect(bar, &SkinBar::sliderPressed, this, [this, key] {
      m_context.library().beginStep(key + QStringLiteral(" of patch %1").arg(patchNumber()));
    });
    connect(bar, &SkinBar::sliderReleased, this, [this] { m_context.library().endStep(); });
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
  txtName->installEventFilter(this);

  connect(btnClose, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnClose.Click", kModule, [&] { close(); }); });
  orderTabs();
}

// The strip's columns from left to right, each from top to bottom.
void frmVQXEdit::orderTabs() {
  std::vector<QWidget*> order = {btnClose, liqName, txtName};
  order.insert(order.end(), imgChannel.begin(), imgChannel.end());
  order.insert(order.end(), {scrVolume, scrGain, imgBassShift, scrBass, scrMiddle, scrTreble,
                             scrPresence, scrEffect});
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

int16_t frmVQXEdit::patchNumber() const {
  return static_cast<int16_t>(digPatch->value());
}

void frmVQXEdit::EditPatches(int16_t n) {
  ErrorTrap("EditPatches", kModule, [&] {
    if (n < 0 || n >= kPatchCount) throw VqxError(err::kSubscript);
    const PatchRecord& patch = m_context.library().patch(n);
    // First, since every handler below reads the patch number from it.
    digPatch->setValue(n);
    liqName->setText(FromAnsi(patch.strName));
    for (ImageLamp* lamp : imgChannel) lamp->setPicture(art::Lamp(false));
    if (patch.bytChannel <= 3) imgChannel[patch.bytChannel]->setPicture(art::Lamp(true));

    // The display shows the stored value even when the bar cannot take it: the user sees what
    // is wrong, and the bar, which would clamp it silently, stays where it was. A bar that has
    // to move sends its parameter, so that the preamp holds the patch as shown.
    auto place = [&](std::size_t k) {
      const PatchParam& param = kPatchParams[k];
      const int stored = patch.*(param.member);
      m_displays[k]->setValue(stored - param.offset);
      SkinBar* bar = m_bars[k];
      if (stored < bar->minimum() || stored > bar->maximum()) {
        throw VqxError(err::kInvalidProperty);
      }
      if (bar->value() == stored) return;
      {
        const QSignalBlocker quiet(bar);
        bar->setValue(stored);
      }
      ErrorTrap(std::string("scr") + keyText(param) + ".Change", kModule,
                [&] { m_context.SendRealTimeEdit(n, param.field); });
    };
    place(0);
    place(1);
    ShownBassShift = patch.bolBassShift;
    imgBassShift->setPicture(art::Lamp(ShownBassShift != kOff));
    for (std::size_t k = 2; k < kPatchParams.size(); ++k) place(k);
  });
}

void frmVQXEdit::showPatch() {
  ErrorTrap("EditPatches", kModule, [&] {
    const int16_t n = patchNumber();
    const PatchRecord& patch = m_context.library().patch(n);
    liqName->setText(FromAnsi(patch.strName));
    for (int k = 0; k < 4; ++k) imgChannel[k]->setPicture(art::Lamp(patch.bytChannel == k));
    ShownBassShift = patch.bolBassShift;
    imgBassShift->setPicture(art::Lamp(ShownBassShift != kOff));
    for (std::size_t k = 0; k < kPatchParams.size(); ++k) {
      const PatchParam& param = kPatchParams[k];
      const int stored = patch.*(param.member);
      m_displays[k]->setValue(stored - param.offset);
      if (stored < m_bars[k]->minimum() || stored > m_bars[k]->maximum()) continue;
      const QSignalBlocker quiet(m_bars[k]);
      m_bars[k]->setValue(stored);
    }
  });
}

void frmVQXEdit::barChanged(std::size_t column, int value) {
  const PatchParam& param = kPatchParams[column];
  ErrorTrap(std::string("scr") + keyText(param) + ".Change", kModule, [&] {
    m_displays[column]->setValue(value - param.offset);
    // The library tells the sender, which sends the block that holds the value.
    m_context.LiveEdit(patchNumber(), param.field, value);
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

bool frmVQXEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtName && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    ErrorTrap("txtName.KeyPress", kModule, [&] { nameCancelled(); });
    return true;
  }
  return SkinnedWindow::eventFilter(watched, event);
}

void frmVQXEdit::nameCancelled() {
  // A hidden box stores nothing when the focus leaves it, and the display never showed the
  // text typed.
  txtName->hide();
}

void frmVQXEdit::nameEdited() {
  txtName->hide();
  // The preamp has no name to show, so nothing goes out.
  m_context.library().setName(patchNumber(), ToAnsi(txtName->text()));
  liqName->setText(FromAnsi(m_context.library().patch(patchNumber()).strName));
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
    leave(this);
    m_context.setRealTime(false);
  });
  emit closed();
}

}  // namespace vqx::ui
