/*
 * Builds the modal, frameless dialog that stores the strip's current patch in the library. The Was
 * display shows the strip's patch number, and a vertical bar picks the target number, shown in the
 * To display. Store writes the patch there, tells the strip, records the number in
 * StorePatchNumber and accepts. Cancel rejects without touching the library.
 */
#include "ui/windows/frmPatchStore.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "context/EditorContext.h"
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

constexpr const char* kModule = "frmPatchStore";

}  // namespace

frmPatchStore::frmPatchStore(QWidget* owner, EditorContext& context)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_context(context) {
  setObjectName(QStringLiteral("frmPatchStore"));
  setModal(true);
  DragWindow::Attach(this, this, "Form.MouseDown", kModule);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(3960), Tw(1425));
    Caption(this, QStringLiteral("Was Patch"), TwRect(90, 135, 1095, 240), art::kLabel, 8,
            Qt::AlignCenter);
    digWasPatch = new DigitalDisplay(this, 2);
    digWasPatch->setObjectName(QStringLiteral("digWasPatch"));
    digWasPatch->setGeometry(TwRect(315, 450, 645, 435));
    // Clicks on the display fall through to the dialog beneath, where the window drag is attached.
    digWasPatch->setAttribute(Qt::WA_TransparentForMouseEvents);

    btnOK = new ButtonEx(this, ButtonEx::Picture::Store);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(TwRect(1275, 300, 570, 645));
    Caption(this, QStringLiteral("Store"), TwRect(1140, 975, 840, 240), art::kLabel, 8,
            Qt::AlignCenter);
    btnCancel = new ButtonEx(this, ButtonEx::Picture::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(TwRect(2010, 300, 570, 645));
    Caption(this, QStringLiteral("Cancel"), TwRect(1875, 975, 840, 240), art::kLabel, 8,
            Qt::AlignCenter);

    Caption(this, QStringLiteral("To Patch"), TwRect(2520, 135, 1185, 240), art::kLabel, 8,
            Qt::AlignCenter);
    digToPatch = new DigitalDisplay(this, 2);
    digToPatch->setObjectName(QStringLiteral("digToPatch"));
    digToPatch->setGeometry(TwRect(2790, 450, 645, 435));
    digToPatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    scrPatch = new SkinBar(Qt::Vertical, this);
    scrPatch->setObjectName(QStringLiteral("scrPatch"));
    scrPatch->setAccessibleName(QStringLiteral("Patch number"));
    // Targets run from 0 to 99, ten per page.
    scrPatch->setRange(0, 99);
    scrPatch->setPageStep(10);
    scrPatch->setSingleStep(1);
    scrPatch->setGeometry(TwRect(3510, 405, 285, 855));
    connect(scrPatch, &SkinBar::valueChanged, this, [this](int value) {
      ErrorTrap("scrPatch.Change", kModule, [&] { digToPatch->setValue(value); });
    });
    connect(btnOK, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnOK.Click", kModule, [&] { store(); }); });
    connect(btnCancel, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnCancel.Click", kModule, [&] { reject(); }); });

    // All three start at the strip's own number, so an immediate Store writes the patch back where
    // it came from. A bar already at that value emits no change, which is why the To display is
    // set directly.
    const int current = context.strip().number();
    digWasPatch->setValue(current);
    digToPatch->setValue(current);
    scrPatch->setValue(current);
    // The number is what the dialog asks for: the keys work on it from the start.
    QWidget::setTabOrder(btnOK, btnCancel);
    QWidget::setTabOrder(btnCancel, scrPatch);
    scrPatch->setFocus();
    // Over the middle of the main window, wherever that stands on the screen.
    move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
  });
}

void frmPatchStore::store() {
  const int n = digToPatch->value();
  // A local copy, so the normalising below leaves the strip's own patch as it is.
  PatchRecord p = m_context.strip().patch();
  // Bass shift is stored as exactly kOn or kOff: any value other than kOff becomes kOn.
  p.bolBassShift = p.bolBassShift != kOff ? kOn : kOff;
  // The library is written before the strip is told. A throw here ends store() before the strip is
  // marked, the number is recorded or the dialog is accepted.
  m_context.library().setPatch(n, p, QStringLiteral("Store patch %1").arg(n));
  m_context.strip().stored(n);
  // Set only once the library write has gone through, so the caller reads it only after an
  // accepted store.
  StorePatchNumber = static_cast<int16_t>(n);
  accept();
}

void frmPatchStore::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    (focused ? focused : btnOK)->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmPatchStore::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TileBackground(painter, art::BackgroundPicture(), size());
  art::Panel(painter, QRectF(rect()).adjusted(5, 5, -5, -5));
}

}  // namespace vqx::ui
