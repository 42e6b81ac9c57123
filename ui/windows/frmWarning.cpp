/*
 * Builds the modal, frameless warning that comes before real-time control: a liquid display with
 * eight fixed rows of text, and Proceed and Cancel picture buttons, each with a separate caption
 * label. Proceed accepts the dialog and Cancel rejects it, so the caller decides what follows from
 * the result. Both construction and painting run inside ErrorTrap, under a step name and this
 * module's name.
 */
#include "ui/windows/frmWarning.h"

#include <QLabel>
#include <QPainter>

#include "support/VqxError.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Skin.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmWarning";

// Makes a white 8-point caption label, centred vertically, at a fixed place on the form; the
// caller also hands its text to the button.
QLabel* buttonCaption(QWidget* parent, const QString& text, const QRect& rect,
                      Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setFont(art::CaptionFont(8));
  label->setStyleSheet(QStringLiteral("color: #ffffff;"));
  label->setAlignment(align | Qt::AlignVCenter);
  label->setGeometry(rect);
  // Clicks on the caption pass through to whatever lies beneath it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

frmWarning::frmWarning(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmWarning"));
  // Never shown on the frameless window, but what a screen reader calls it.
  setWindowTitle(QStringLiteral("Warning"));
  setModal(true);
  DragWindow::Attach(this, this, "Form.MouseDown", kModule);
  ErrorTrap("Form.Load", kModule, [&] {
    // Sizes and rectangles are given in twips and converted by Tw and TwRect.
    setFixedSize(Tw(5880), Tw(3390));
    liqWarning = new LiquidDisplay(this, 30, 8);
    liqWarning->setObjectName(QStringLiteral("liqWarning"));
    liqWarning->setGeometry(TwRect(300, 240, 5280, 2040));
    liqWarning->setAttribute(Qt::WA_TransparentForMouseEvents);
    const char* rows[8] = {"Warning!!!",
                           "",
                           "You are about to directly",
                           "control your Corvane VQX-1.",
                           "",
                           "A SysEx-Dump from the VQX-1",
                           "is needed, click 'Proceed' to",
                           "start it."};
    // Display rows are numbered from 1 here, so array entry r goes to row r + 1, starting at
    // column 0.
    for (int r = 0; r < 8; ++r) liqWarning->setRowText(r + 1, 0, QString::fromLatin1(rows[r]));

    // Proceed first: it has the focus when the warning opens, so Enter proceeds and Escape
    // (the dialog's own) cancels.
    btnProceed = new ButtonEx(this, ButtonEx::Picture::Proceed);
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    btnProceed->setGeometry(TwRect(360, 2520, 570, 645));
    btnProceed->setCaption(
        buttonCaption(this, QStringLiteral("Proceed"), TwRect(1020, 2700, 1500, 300), Qt::AlignLeft)
            ->text());
    btnCancel = new ButtonEx(this, ButtonEx::Picture::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(TwRect(4950, 2520, 570, 645));
    btnCancel->setCaption(
        buttonCaption(this, QStringLiteral("Cancel"), TwRect(3360, 2700, 1500, 300), Qt::AlignRight)
            ->text());

    connect(btnCancel, &ButtonEx::Click, this, [this] { reject(); });
    // Proceed answers Accepted: whoever opened the warning opens the receive window.
    connect(btnProceed, &ButtonEx::Click, this, [this] { accept(); });
    // Over the middle of the main window.
    const QRect frame = owner->geometry();
    // The owner's centre minus half this dialog's size gives the top-left corner; for example, a
    // centre of (600, 400) and a 400 by 220 dialog give (400, 290).
    move(frame.center() - QPoint(width() / 2, height() / 2));
  });
}

void frmWarning::paintEvent(QPaintEvent*) {
  ErrorTrap("Form.Paint", kModule, [&] {
    QPainter painter(this);
    // The background is tiled first, then a panel is drawn 5 pixels inside each edge.
    TileBackground(painter, art::BackgroundPicture(), size());
    art::Panel(painter, QRectF(rect()).adjusted(5, 5, -5, -5));
  });
}

}  // namespace vqx::ui
