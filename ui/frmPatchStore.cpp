/*
 * A modal, frameless dialog that stores the main window's current strip settings under a chosen
 * library number. The Was and To displays both start at the main window's patch number, and the
 * scroll bar moves only To. Store copies the strip into modMain().PatchLibrary at that number and
 * records the number in StorePatchNumber. It then refreshes the patch list if there is one and
 * accepts the dialog.
 */
#include "ui/frmPatchStore.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include "core/modMain.h"
#include "support/VqxError.h"
#include "ui/Artwork.h"
#include "ui/ButtonEx.h"
#include "ui/DigitalDisplay.h"
#include "ui/Skin.h"
#include "ui/Twips.h"
#include "ui/frmPatches.h"
#include "ui/mdiMain.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmPatchStore";

QLabel* caption(QWidget* parent, const QString& text, const QRect& rect) {
  auto* label = new QLabel(text, parent);
  label->setFont(art::CaptionFont(8));
  label->setStyleSheet(QStringLiteral("color: #ffffff;"));
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(rect);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

frmPatchStore::frmPatchStore(mdiMain* main)
    : QDialog(main, Qt::Dialog | Qt::FramelessWindowHint), m_main(main) {
  setObjectName(QStringLiteral("frmPatchStore"));
  setModal(true);
  DragWindow::Attach(this, this, "Form.MouseDown", kModule);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(3960), Tw(1425));
    caption(this, QStringLiteral("Was Patch"), TwRect(90, 135, 1095, 240));
    digWasPatch = new DigitalDisplay(this, 2);
    digWasPatch->setObjectName(QStringLiteral("digWasPatch"));
    digWasPatch->setGeometry(TwRect(315, 450, 645, 435));
    digWasPatch->setAttribute(Qt::WA_TransparentForMouseEvents);

    btnOK = new ButtonEx(this, ButtonEx::Picture::Store);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(TwRect(1275, 300, 570, 645));
    caption(this, QStringLiteral("Store"), TwRect(1140, 975, 840, 240));
    btnCancel = new ButtonEx(this, ButtonEx::Picture::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(TwRect(2010, 300, 570, 645));
    caption(this, QStringLiteral("Cancel"), TwRect(1875, 975, 840, 240));

    caption(this, QStringLiteral("To Patch"), TwRect(2520, 135, 1185, 240));
    digToPatch = new DigitalDisplay(this, 2);
    digToPatch->setObjectName(QStringLiteral("digToPatch"));
    digToPatch->setGeometry(TwRect(2790, 450, 645, 435));
    digToPatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    scrPatch = new QScrollBar(Qt::Vertical, this);
    scrPatch->setObjectName(QStringLiteral("scrPatch"));
    // 0 to 99 matches the two-digit To display; a page step jumps ten patches.
    scrPatch->setRange(0, 99);
    scrPatch->setPageStep(10);
    scrPatch->setSingleStep(1);
    scrPatch->setGeometry(TwRect(3510, 405, 285, 855));
    // store reads the number from digToPatch, not from the scroll bar, so this keeps the display
    // on the number that will be written.
    connect(scrPatch, &QScrollBar::valueChanged, this, [this](int value) {
      ErrorTrap("scrPatch.Change", kModule, [&] { digToPatch->setValue(value); });
    });
    connect(btnOK, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnOK.Click", kModule, [&] { store(); }); });
    connect(btnCancel, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnCancel.Click", kModule, [&] { reject(); }); });

    // With the scroll bar untouched, Store overwrites the patch the main window already shows.
    const int current = main->digPatch->value();
    digWasPatch->setValue(current);
    digToPatch->setValue(current);
    scrPatch->setValue(current);
    // Over the middle of the main window, wherever that stands on the screen.
    move(main->geometry().center() - QPoint(width() / 2, height() / 2));
  });
}

void frmPatchStore::store() {
  ModMainState& s = modMain();
  s.DialogResult = true;
  const int n = digToPatch->value();
  PatchRecord& p = s.PatchLibrary[n];
  // A field of the library record that is not assigned below keeps its old value.
  const PatchRecord strip = m_main->stripPatch();
  p.bytChannel = strip.bytChannel;
  p.strName = strip.strName;
  p.bytVolume = strip.bytVolume;
  p.bytGain = strip.bytGain;
  // The bass switch comes from the main window's BassShift rather than the strip copy, and any
  // value other than kOff is stored as kOn.
  p.bolBassShift = m_main->BassShift != kOff ? kOn : kOff;
  p.bytBass = strip.bytBass;
  p.bytMiddle = strip.bytMiddle;
  p.bytTreble = strip.bytTreble;
  p.bytPresence = strip.bytPresence;
  p.bytEffect = strip.bytEffect;
  s.StorePatchNumber = static_cast<int16_t>(n);
  // A null patchList skips only the refresh; the library record is written either way.
  if (m_main->patchList()) m_main->patchList()->UpdatePatch(s.StorePatchNumber);
  accept();
}

void frmPatchStore::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TileBackground(painter, art::BackgroundPicture(), size());
  // The panel is drawn 5 pixels inside each edge, over the tiled background.
  art::Panel(painter, QRectF(rect()).adjusted(5, 5, -5, -5));
}

}  // namespace vqx::ui
