/*
 * Builds the modal, frameless dialog that edits one mapping entry, laid out in twips: a display of
 * the incoming program number, and a display with a vertical bar each for the To and Out numbers.
 * Each bar's change is mirrored into its display, and the displays and bars are filled from the
 * entry on load. Store copies the displays into MappingBuffer and then accepts, so the caller
 * reads the edited entry only after acceptance; Cancel leaves the buffer as the entry passed in.
 */
#include "ui/windows/frmMappingStore.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "support/VqxError.h"
#include "ui/common/Caption.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Skin.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/SkinBar.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmMappingStore";

// Captions sit over their controls along the top of the panel, as on the preamp's front.
constexpr int kCaptionTop = 150;
constexpr int kCaptionHeight = 225;
// The bars take the full height below the captions; displays and buttons sit in its middle.
constexpr int kBarTop = 420;
constexpr int kBarHeight = 870;
constexpr int kDisplayHeight = 435;
// Centres the display in the bar's height: 420 + (870 − 435) / 2 = 637 twips, the division
// rounding down.
constexpr int kDisplayTop = kBarTop + (kBarHeight - kDisplayHeight) / 2;

DigitalDisplay* display(QWidget* parent, const char* name, int digits, int left, int width) {
  auto* d = new DigitalDisplay(parent, digits);
  d->setObjectName(QString::fromLatin1(name));
  d->setGeometry(TwRect(left, kDisplayTop, width, kDisplayHeight));
  return d;
}

// The bar steps by 1 on its arrows and by pageStep on a page. It shows no text, so its accessible
// name is the caption over it.
SkinBar* bar(QWidget* parent, const char* name, const QString& caption, int maximum, int pageStep,
             int left) {
  auto* b = new SkinBar(Qt::Vertical, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAccessibleName(caption);
  b->setRange(0, maximum);
  b->setPageStep(pageStep);
  b->setSingleStep(1);
  b->setGeometry(TwRect(left, kBarTop, 255, kBarHeight));
  return b;
}

ButtonEx* button(QWidget* parent, const char* name, ButtonEx::Picture picture, int left) {
  auto* b = new ButtonEx(parent, picture);
  b->setObjectName(QString::fromLatin1(name));
  // Centres the 480-twip button in the bar's height: 420 + (870 − 480) / 2 = 615 twips.
  b->setGeometry(TwRect(left, kBarTop + (kBarHeight - 480) / 2, 435, 480));
  return b;
}

// Puts a bar at a value from the table. A damaged file can hold a number the bar cannot
// show: the load fails there, and the display keeps the number.
void position(SkinBar* bar, int value) {
  if (value < bar->minimum() || value > bar->maximum()) throw VqxError(err::kInvalidProperty);
  bar->setValue(value);
}

}  // namespace

frmMappingStore::frmMappingStore(QWidget* owner, int16_t selectedMappingIn,
                                 const MappingEntry& entry)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      SelectedMappingIn(selectedMappingIn),
      MappingBuffer(entry) {
  setObjectName(QStringLiteral("frmMappingStore"));
  setModal(true);
  DragWindow::Attach(this, this, "Form.MouseDown", kModule);
  setFixedSize(Tw(4410), Tw(1425));

  // Each caption is centred over its display, or its display and bar together.
  Caption(this, QStringLiteral("MIDI In"), TwRect(60, kCaptionTop, 900, kCaptionHeight),
          art::kLabel, 8, Qt::AlignCenter);
  digIn = display(this, "digIn", 3, 150, 720);
  const QString to = QStringLiteral("MIDI To");
  Caption(this, to, TwRect(960, kCaptionTop, 900, kCaptionHeight), art::kLabel, 8, Qt::AlignCenter);
  digTo = display(this, "digTo", 2, 1005, 540);
  // To runs from 0 to 99, paging by 10, and Out from 0 to 127, paging by 8; both ranges fit the
  // uint8_t fields that Store writes.
  scrTo = bar(this, "scrTo", to, 99, 10, 1560);
  const QString out = QStringLiteral("MIDI Out");
  Caption(this, out, TwRect(1965, kCaptionTop, 990, kCaptionHeight), art::kLabel, 8,
          Qt::AlignCenter);
  digOut = display(this, "digOut", 3, 1965, 720);
  scrOut = bar(this, "scrOut", out, 127, 8, 2700);
  Caption(this, QStringLiteral("Store"), TwRect(3015, kCaptionTop, 600, kCaptionHeight),
          art::kLabel, 8, Qt::AlignCenter);
  btnOK = button(this, "btnOK", ButtonEx::Picture::Store, 3097);
  Caption(this, QStringLiteral("Cancel"), TwRect(3615, kCaptionTop, 720, kCaptionHeight),
          art::kLabel, 8, Qt::AlignCenter);
  btnCancel = button(this, "btnCancel", ButtonEx::Picture::Cancel, 3757);

  // These links are made before the load below, so when the load positions a bar, its display is
  // rewritten with the same number.
  connect(scrTo, &SkinBar::valueChanged, this, [this](int value) {
    ErrorTrap("scrTo.Change", kModule, [&] { digTo->setValue(value); });
  });
  connect(scrOut, &SkinBar::valueChanged, this, [this](int value) {
    ErrorTrap("scrOut.Change", kModule, [&] { digOut->setValue(value); });
  });
  connect(btnOK, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnOK.Click", kModule, [&] {
      // The entry takes what the displays show, not the bars' positions; the two agree unless the
      // load stopped before moving a bar.
      MappingBuffer.To = static_cast<uint8_t>(digTo->value());
      MappingBuffer.Out = static_cast<uint8_t>(digOut->value());
      accept();
    });
  });
  connect(btnCancel, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnCancel.Click", kModule, [&] { reject(); }); });
  // Tab runs To bar, Out bar, Store, Cancel, and focus starts on the To bar so its keys work at
  // once.
  QWidget::setTabOrder(scrTo, scrOut);
  QWidget::setTabOrder(scrOut, btnOK);
  QWidget::setTabOrder(btnOK, btnCancel);
  scrTo->setFocus();

  ErrorTrap("Form.Load", kModule, [&] {
    // The displays are set directly first, because a bar already at the entry's value emits no
    // change. A throw from position skips every later step, including the move.
    digIn->setValue(SelectedMappingIn);
    digTo->setValue(MappingBuffer.To);
    digOut->setValue(MappingBuffer.Out);
    position(scrTo, MappingBuffer.To);
    position(scrOut, MappingBuffer.Out);
    // Over the middle of the main window.
    const QWidget* top = owner ? owner->window() : nullptr;
    const QRect frame = top ? top->geometry() : QRect();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  });
}

void frmMappingStore::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // When the focus is on anything other than a button, Enter presses Store.
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    (focused ? focused : btnOK)->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmMappingStore::paintEvent(QPaintEvent*) {
  ErrorTrap("Form.Paint", kModule, [&] {
    QPainter painter(this);
    TileBackground(painter, art::BackgroundPicture(), size());
    art::Panel(painter, QRectF(rect()).adjusted(5, 5, -5, -5));
  });
}

}  // namespace vqx::ui
