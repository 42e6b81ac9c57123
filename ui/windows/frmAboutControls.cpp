/*
 * Builds the fixed-size About dialog of one display control. A Backdrop fills the dialog, and a
 * sample of the control, word-wrapped labels and an OK button sit on it at twip positions. Each
 * subclass makes its sample without a parent and hands it to AboutControlDialog, which reparents
 * it onto the backdrop and turns its focus off.
 */
#include "ui/windows/frmAboutControls.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/skin/Artwork.h"
#include "ui/skin/Skin.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"

namespace vqx::ui {

namespace {

// Tiles the background picture over its whole size, then draws a panel inset by 6 pixels on each
// side.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TileBackground(painter, art::BackgroundPicture(), size());
    art::Panel(painter, QRectF(rect()).adjusted(6, 6, -6, -6));
  }
};

// Makes a plain or bold caption label at rect; the dialog keeps no pointer to it.
QLabel* text(QWidget* parent, const QString& value, const QRect& rect, const QColor& color,
             qreal points, bool bold) {
  auto* label = new QLabel(value, parent);
  QFont font = art::CaptionFont(points);
  font.setBold(bold);
  label->setFont(font);
  // The colour goes in through a style sheet with a transparent background, so the backdrop shows
  // behind the text.
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  label->setWordWrap(true);
  label->setGeometry(rect);
  return label;
}

}  // namespace

AboutControlDialog::AboutControlDialog(QWidget* owner, const QString& caption, const QString& title,
                                       QWidget* sample, const QString& description)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(caption);
  setFixedSize(Tw(5730), Tw(3555));
  auto* backdrop = new Backdrop(this);
  // The backdrop is sized after setFixedSize, so it covers the whole dialog.
  backdrop->setGeometry(rect());
  // Reparenting makes the backdrop, and with it the dialog, own the sample, which was made without
  // a parent.
  sample->setParent(backdrop);
  sample->setGeometry(TwRect(300, 300, 1200, 840));
  // A picture of the control, not one to use: Tab passes it by.
  sample->setFocusPolicy(Qt::NoFocus);
  sample->setAccessibleName(QStringLiteral("Sample"));
  text(backdrop, title, TwRect(1740, 270, 3720, 360), art::kTitle, 10.5, true);
  text(backdrop, QStringLiteral("Drawn and written for VQX-Editor by its team"),
       TwRect(1740, 660, 3720, 300), art::kLabel, 7.5, false);
  text(backdrop, description, TwRect(300, 1290, 5130, 1020), art::kLabel, 8, false);
  text(backdrop, QStringLiteral("More in README.md, next to the program's sources"),
       TwRect(300, 2460, 5130, 300), QColor(0xc8, 0xc8, 0xc8), 7.5, false);
  auto* ok = new QPushButton(QStringLiteral("OK"), backdrop);
  ok->setGeometry(TwRect(4260, 2880, 1170, 420));
  // As the default button, OK takes Enter from anywhere in the dialog.
  ok->setDefault(true);
  ok->setAutoDefault(true);
  // OK is also the cancel button: Escape closes the dialog the same way.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

frmAboutButtonEx::frmAboutButtonEx(QWidget* owner)
    : AboutControlDialog(owner, QStringLiteral("About ButtonEx Control"),
                         QStringLiteral("ButtonEx Control"),
                         new ButtonEx(nullptr, ButtonEx::Picture::Options),
                         QStringLiteral("A round metal panel button carrying a picture instead of "
                                        "text. It can latch, like a footswitch, and shows its "
                                        "state with a red ring.")) {}

frmAboutDigitalDisplay::frmAboutDigitalDisplay(QWidget* owner)
    : AboutControlDialog(
          owner, QStringLiteral("About Digital Display Control"),
          QStringLiteral("DigitalDisplay Control"),
          [] {
            auto* d = new DigitalDisplay(nullptr, 2);
            // A negative value shows the minus sign on the sample.
            d->setValue(-6);
            return d;
          }(),
          QStringLiteral("A seven-segment LED display for numbers of two or three "
                         "digits, with a minus sign. It reports every change of "
                         "its value.")) {}

frmAboutLiquidDisplay::frmAboutLiquidDisplay(QWidget* owner)
    : AboutControlDialog(
          owner, QStringLiteral("About Liquid Display Control"),
          QStringLiteral("LiquidDisplay Control"),
          [] {
            // Five columns hold VQX-1 exactly.
            auto* d = new LiquidDisplay(nullptr, 5, 1);
            d->setText(QStringLiteral("VQX-1"));
            return d;
          }(),
          QStringLiteral("A dot-matrix text display of 2 to 36 columns and up to "
                         "eight rows, drawn from its own 5 by 7 character set. It "
                         "reports clicks and double clicks.")) {}

}  // namespace vqx::ui
