/*
 * Builds the controls of one patch on a strip laid out in twips from a Layout, then stands between
 * them and the owner. setValues pushes a PatchRecord into the displays, lamps and bars, with the
 * bars' signals blocked; what the user does comes back out as signals. Each bar column pairs a
 * SkinBar with a DigitalDisplay through its index in kPatchParams, and that index also keys
 * barLeft, m_bars and m_displays. The name is a LiquidDisplay with a hidden QLineEdit laid over
 * it. The event filter and the box's two signals decide when an edit is reported and when it is
 * dropped.
 */
#include "ui/windows/PatchStrip.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "ui/common/Caption.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/ImageLamp.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"

namespace vqx::ui {

namespace {

// The key's bytes are read as Latin-1 with their explicit size, so the key need not end in a null.
QString keyText(const PatchParam& p) {
  return QString::fromLatin1(p.key.data(), static_cast<int>(p.key.size()));
}

// A linear search of the parameter table for the column that shows field. A field with no column
// throws VqxError(kSubscript), so bar() and display() never return a pointer for it.
std::size_t columnOf(PatchField field) {
  for (std::size_t k = 0; k < kPatchParams.size(); ++k) {
    if (kPatchParams[k].field == field) return k;
  }
  throw VqxError(err::kSubscript);
}

}  // namespace

PatchStrip::PatchStrip(QWidget* parent, const Layout& layout, const char* module)
    : QWidget(parent), m_layout(layout), m_module(module) {
  setObjectName(QStringLiteral("PatchStrip"));
  const qreal points = m_layout.captionPoints;
  // The caption starts 150 twips left of the 645-twip display and is 945 wide, so it overhangs
  // both sides equally: 150 + 645 + 150 = 945.
  caption(QStringLiteral("Patch"), TwRect(m_layout.patchLeft - 150, m_layout.captionTop, 945, 210),
          m_layout.patchTitled ? art::kTitle : art::kLabel, points);
  m_patch = new DigitalDisplay(this, 2);
  m_patch->setObjectName(QStringLiteral("digPatch"));
  m_patch->setGeometry(TwRect(m_layout.patchLeft, m_layout.displayTop, 645, 435));
  if (m_layout.keyboard) m_patch->setCaption(QStringLiteral("Patch"));
  buildName();
  buildLamps();
  buildBars();
}

QLabel* PatchStrip::caption(const QString& text, const QRect& rect, const QColor& color,
                            qreal points) {
  return Caption(this, text, rect, color, points);
}

void PatchStrip::buildName() {
  // The name takes the width up to the lamps' right end; the text box opens over it.
  caption(QStringLiteral("Patch Name"),
          TwRect(m_layout.nameLeft - 150, m_layout.captionTop, 3015, 210), art::kLabel,
          m_layout.captionPoints);
  m_name = new LiquidDisplay(this, 15, 1);
  m_name->setObjectName(QStringLiteral("liqName"));
  m_name->setGeometry(TwRect(m_layout.nameLeft, m_layout.displayTop, 2715, 435));
  m_nameBox = new QLineEdit(this);
  m_nameBox->setObjectName(QStringLiteral("txtName"));
  m_nameBox->setMaxLength(static_cast<int>(kNameLength));
  // The box takes the display's geometry, so when shown it covers the display exactly.
  m_nameBox->setGeometry(m_name->geometry());
  m_nameBox->setFont(art::CaptionFont(11));
  // The filter sees the box's keys first, which lets Escape give the edit up before QLineEdit acts
  // on it.
  m_nameBox->installEventFilter(this);
  m_nameBox->hide();
  if (m_layout.keyboard) {
    m_name->setCaption(QStringLiteral("Patch Name"));
    m_nameBox->setAccessibleName(QStringLiteral("Patch Name"));
    m_name->setFocusPolicy(Qt::StrongFocus);
    m_name->installEventFilter(this);
  }

  // A click, or Enter, F2 or Space relayed by the filter as Click, opens the box under an
  // ErrorTrap named by the layout's procedure and the module.
  connect(m_name, &LiquidDisplay::Click, this,
          [this] { ErrorTrap(m_layout.nameClickProcedure, m_module, [&] { openName(); }); });
  // Enter hides the box before it tells; the focus then leaving a hidden box is no edit.
  connect(m_nameBox, &QLineEdit::returnPressed, this, [this] {
    m_nameBox->hide();
    emit nameEdited(m_nameBox->text(), true);
  });
  connect(m_nameBox, &QLineEdit::editingFinished, this, [this] {
    // Both Enter and Escape hide the box before the focus leaves it. This check therefore lets
    // only a focus change on a still-open box report an edit, with byKey false.
    if (!m_nameBox->isVisible()) return;
    m_nameBox->hide();
    emit nameEdited(m_nameBox->text(), false);
  });
}

void PatchStrip::openName() {
  // The box starts from what the display shows, not from any patch record, and raise keeps it
  // above the display it covers.
  m_nameBox->setText(m_name->text());
  m_nameBox->show();
  m_nameBox->raise();
  m_nameBox->setFocus();
}

void PatchStrip::buildLamps() {
  for (int i = 0; i < 4; ++i) {
    const int left = m_layout.lampLeft[i];
    const QString text = QString::fromLatin1(m_layout.lampText[i]);
    auto* lamp = new ImageLamp(this);
    lamp->setObjectName(QStringLiteral("imgChannel%1").arg(i));
    lamp->setGeometry(TwRect(left, m_layout.lampTop, 330, 300));
    lamp->setPicture(art::Lamp(false));
    if (m_layout.keyboard) {
      lamp->setCaption(text);
      lamp->setFocusPolicy(Qt::StrongFocus);
    }
    m_channels[i] = lamp;
    // The caption starts 195 twips left of the 330-twip lamp and is 720 wide, which centres it:
    // 195 + 330 + 195 = 720.
    m_channelCaptions[i] =
        caption(text, TwRect(left - 195, m_layout.lampCaptionTop, 720, m_layout.lampCaptionHeight),
                art::kLabel, 6.5);
    m_channelCaptions[i]->setObjectName(QStringLiteral("lblChannel%1").arg(i));
    connect(lamp, &ImageLamp::Click, this, [this, i] { emit channelClicked(i); });
  }

  caption(QStringLiteral("Bass\nShift"),
          TwRect(m_layout.bassShiftLeft - 150, m_layout.captionTop, 630, 420), art::kLabel,
          m_layout.captionPoints);
  m_bassShift = new ImageLamp(this);
  m_bassShift->setObjectName(QStringLiteral("imgBassShift"));
  m_bassShift->setGeometry(TwRect(m_layout.bassShiftLeft, m_layout.lampTop, 330, 300));
  m_bassShift->setPicture(art::Lamp(false));
  if (m_layout.keyboard) {
    m_bassShift->setCaption(QStringLiteral("Bass Shift"));
    m_bassShift->setFocusPolicy(Qt::StrongFocus);
  }
  // The click passes straight on; the lamp's picture changes only when setValues shows a patch.
  connect(m_bassShift, &ImageLamp::Click, this, &PatchStrip::bassShiftClicked);
}

void PatchStrip::buildBars() {
  for (std::size_t k = 0; k < kPatchParams.size(); ++k) {
    const PatchParam& param = kPatchParams[k];
    const QString key = keyText(param);
    const int left = m_layout.barLeft[k];
    caption(key, TwRect(left - 150, m_layout.captionTop, 945, 210),
            k == 0 && m_layout.firstBarTitled ? art::kTitle : art::kLabel, m_layout.captionPoints);
    auto* display = new DigitalDisplay(this, 2);
    display->setObjectName(QStringLiteral("dig") + key);
    if (m_layout.keyboard) display->setCaption(key);
    display->setGeometry(TwRect(left, m_layout.displayTop, 645, 435));
    auto* bar = new SkinBar(Qt::Horizontal, this);
    bar->setObjectName(QStringLiteral("scr") + key);
    bar->setAccessibleName(key);
    bar->setGeometry(TwRect(left, m_layout.barTop, 645, 255));
    // The bar works in stored values from lo to hi, and the display shows stored minus offset:
    // with an offset of 5, a stored 3 reads -2.
    bar->setRange(param.lo, param.hi);
    bar->setShownOffset(param.offset);
    bar->setPageStep(1);
    // Each bar starts at its lowest value, so that showing the first patch moves it.
    display->setValue(bar->value() - param.offset);
    m_displays[k] = display;
    m_bars[k] = bar;
    const PatchField field = param.field;
    // Fires for user moves and for setValue from code, but not for place, which blocks the bar's
    // signals. The display is refreshed before owners hear of the move.
    connect(bar, &SkinBar::valueChanged, this, [this, k, field](int value) {
      m_displays[k]->setValue(value - kPatchParams[k].offset);
      emit valueMoved(field, value);
    });
    connect(bar, &SkinBar::sliderPressed, this, [this, field] { emit barPressed(field); });
    connect(bar, &SkinBar::sliderReleased, this, [this, field] { emit barReleased(field); });
  }
}

SkinBar* PatchStrip::bar(PatchField field) const {
  return m_bars[columnOf(field)];
}

DigitalDisplay* PatchStrip::display(PatchField field) const {
  return m_displays[columnOf(field)];
}

QList<QWidget*> PatchStrip::tabChain() const {
  // The Bass Shift lamp goes between the second and third bars, where setValues also shows it. The
  // name, the patch number and the channel lamps are not in the chain.
  QList<QWidget*> chain = {m_bars[0], m_bars[1], m_bassShift};
  for (std::size_t k = 2; k < m_bars.size(); ++k) chain << m_bars[k];
  return chain;
}

void PatchStrip::setValues(int n, const PatchRecord& patch,
                           const std::function<void(PatchField, Placed)>& placed) {
  // First, since whoever hears of a bar reads the patch number from it.
  m_patch->setValue(n);
  m_name->setText(FromAnsi(patch.strName));
  // A channel the preamp does not have lights no lamp.
  for (int i = 0; i < 4; ++i) m_channels[i]->setPicture(art::Lamp(patch.bytChannel == i));
  // Left to right, so that a bar that ends the showing leaves the ones after it as they were.
  const auto column = [&](std::size_t k) {
    // Each table entry names its record member through a pointer-to-member, so one lambda reads
    // every numeric field.
    const Placed how = place(k, patch.*(kPatchParams[k].member));
    if (placed) placed(kPatchParams[k].field, how);
  };
  column(0);
  column(1);
  // This is set after columns 0 and 1, so if placed throws for either of them, bassShift() still
  // reports the patch shown before.
  m_shownBassShift = patch.bolBassShift;
  m_bassShift->setPicture(art::Lamp(m_shownBassShift != kOff));
  for (std::size_t k = 2; k < kPatchParams.size(); ++k) column(k);
}

// The display shows the stored value even when the bar cannot take it: the user sees what is
// wrong, and the bar, which would clamp it silently, stays where it was.
PatchStrip::Placed PatchStrip::place(std::size_t column, int stored) {
  const PatchParam& param = kPatchParams[column];
  m_displays[column]->setValue(stored - param.offset);
  SkinBar* bar = m_bars[column];
  // Out of range leaves the bar untouched: with a range of 0 to 10 and a stored 12, the display
  // reads 12 minus offset and Outside is returned.
  if (stored < bar->minimum() || stored > bar->maximum()) return Placed::Outside;
  if (bar->value() == stored) return Placed::Stayed;
  // Blocking the signals keeps valueChanged, and with it valueMoved, from firing for a shown
  // patch; the display was already set above.
  const QSignalBlocker quiet(bar);
  bar->setValue(stored);
  return Placed::Moved;
}

void PatchStrip::setLampsEnabled(bool enabled) {
  for (ImageLamp* lamp : m_channels) lamp->setEnabled(enabled);
  m_bassShift->setEnabled(enabled);
}

bool PatchStrip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (watched == m_nameBox && key == Qt::Key_Escape) {
    // Escape gives the edit up: the box goes before it loses the focus, which is no edit then,
    // and the display never showed the text typed.
    m_nameBox->hide();
    // The display takes the focus only in the keyboard layout, which is the only one that set its
    // focus policy.
    if (m_layout.keyboard) m_name->setFocus();
    return true;
  }
  // The filter is installed on m_name only in the keyboard layout, so these keys arrive only
  // there.
  if (watched == m_name && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2 ||
                            key == Qt::Key_Space)) {
    // Emitting the display's own Click sends the keys down the same handler as a mouse click.
    emit m_name->Click();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vqx::ui
