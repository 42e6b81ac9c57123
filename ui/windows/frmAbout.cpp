#include "ui/windows/frmAbout.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>

#include "Version.h"
#include "protocol/RtMidiPorts.h"
#include "support/VqxError.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/PanelKeys.h"
#include "ui/windows/frmAboutControls.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmAbout";

// A picture on its own dark rounded panel.
class Plate : public QWidget {
 public:
  Plate(QWidget* parent, QPixmap picture, const QString& description)
      : QWidget(parent), m_picture(std::move(picture)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(description);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    art::Panel(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 7);
    const QSizeF size = m_picture.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                       m_picture);
  }

 private:
  QPixmap m_picture;
};

}  // namespace

frmAbout::frmAbout(QWidget* owner) : SkinnedWindow(owner, kModule), m_owner(owner) {
  setObjectName(QStringLiteral("frmAbout"));
  setAccessibleName(QStringLiteral("About VQX-Editor"));
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(9735), Tw(6225));
    setFocusPolicy(Qt::StrongFocus);

    const QIcon icon = art::AppIcon();
    (new Plate(this, icon.pixmap(QSize(40, 40)), QStringLiteral("Program icon")))
        ->setGeometry(TwRect(240, 240, 780, 780));
    (new Plate(this, art::Logo(QSize(Tw(2200), Tw(660))), QStringLiteral("VQX badge")))
        ->setGeometry(TwRect(6960, 240, 2520, 900));
    (new Plate(this, art::Front(QSize(Tw(2400), Tw(3000))), QStringLiteral("A glowing valve")))
        ->setGeometry(TwRect(6960, 1290, 2520, 3150));

    liqVersion = new LiquidDisplay(this, 31, 3);
    liqVersion->setObjectName(QStringLiteral("liqVersion"));
    liqVersion->setGeometry(TwRect(1200, 240, 5580, 1080));
    liqVersion->setRowText(1, 0,
                           QStringLiteral("VQX-Editor  Version %1.%2.%3")
                               .arg(kVersionMajor)
                               .arg(kVersionMinor)
                               .arg(kVersionRevision));
    liqVersion->setRowText(2, 0, QStringLiteral("Written by the VQX-Editor team"));
    liqVersion->setRowText(3, 0, QStringLiteral("for the Corvane VQX-1 pre-amp"));

    // The components this build is made of: our own classes and the libraries it links.
    struct Row {
      LiquidDisplay** display;
      const char* name;
      QString text;
    };
    const Row rows[] = {
        {&liqInclude, "liqInclude", QStringLiteral("This Software includes:")},
        {&liqMidi, "liqMidi", QStringLiteral("RtMidi MIDI Library %1").arg(MidiLibraryVersion())},
        {&liqToolkit, "liqToolkit",
         QStringLiteral("Qt Toolkit %1").arg(QString::fromLatin1(qVersion()))},
        {&liqButtonEx, "liqButtonEx", QStringLiteral("ButtonEx Control")},
        {&liqDigitalDisplay, "liqDigitalDisplay", QStringLiteral("DigitalDisplay Control")},
        {&liqLiquidDisplay, "liqLiquidDisplay", QStringLiteral("LiquidDisplay Control")},
        {&liqExcelClass, "liqExcelClass", QStringLiteral("Excel File Class")},
        {&liqLogFile, "liqLogFile", QStringLiteral("Log File Class")},
    };
    int top = 1500;
    for (const Row& row : rows) {
      auto* display = new LiquidDisplay(this, 31, 1);
      display->setObjectName(QString::fromLatin1(row.name));
      display->setGeometry(TwRect(1200, top, 5580, 360));
      display->setText(row.text);
      *row.display = display;
      top += row.display == &liqInclude ? 480 : 405;
    }
    // The component rows that have an About of their own look clickable, and Tab stops at
    // them: Space or Enter opens that About.
    for (LiquidDisplay* d :
         {liqMidi, liqToolkit, liqButtonEx, liqDigitalDisplay, liqLiquidDisplay}) {
      d->setCursor(Qt::PointingHandCursor);
      d->setFocusPolicy(Qt::StrongFocus);
    }
    connect(liqMidi, &LiquidDisplay::Click, this, [this] {
      QMessageBox::about(this, QStringLiteral("About RtMidi"),
                         QStringLiteral("RtMidi %1\n\nA small C++ library for realtime MIDI input "
                                        "and output. VQX-Editor reaches the VQX-1 through it, "
                                        "on ALSA or JACK here.")
                             .arg(MidiLibraryVersion()));
    });
    connect(liqToolkit, &LiquidDisplay::Click, this, [this] { QMessageBox::aboutQt(this); });
    connect(liqButtonEx, &LiquidDisplay::Click, this, [this] { frmAboutButtonEx(this).exec(); });
    connect(liqDigitalDisplay, &LiquidDisplay::Click, this,
            [this] { frmAboutDigitalDisplay(this).exec(); });
    connect(liqLiquidDisplay, &LiquidDisplay::Click, this,
            [this] { frmAboutLiquidDisplay(this).exec(); });

    cmdClose = new ButtonEx(this, ButtonEx::Picture::Close);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setCaption(QStringLiteral("Close"));
    cmdClose->setGeometry(TwRect(8640, 5220, 570, 645));
    auto* closeCaption = new QLabel(QStringLiteral("Close"), this);
    closeCaption->setFont(art::CaptionFont(8));
    closeCaption->setStyleSheet(QStringLiteral("color: #ffffff;"));
    closeCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    closeCaption->setGeometry(TwRect(7440, 5400, 1110, 300));
    closeCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(cmdClose, &ButtonEx::Click, this,
            [this] { ErrorTrap("cmdClose.Click", kModule, [&] { close(); }); });
    // The window handed the focus passes it on to Close.
    setFocusProxy(cmdClose);

    // Key preview: the window sees every key that its controls leave alone, whichever of them
    // has the focus; the letters of the keyword always come through.
    installEventFilter(this);

    // Centred over the main window, which it may cover whole: it is taller than the inner area.
    move((owner->width() - width()) / 2, std::max(0, (owner->height() - height()) / 2));
  });
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // What a control left alone: Escape, and Enter on the window itself, close it.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
      ErrorTrap("Form.KeyDown", kModule, [&] { close(); });
      return true;
    }
    ErrorTrap("Form.KeyDown", kModule, [&] { keyDown(key); });
  }
  return SkinnedWindow::eventFilter(watched, event);
}

bool frmAbout::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

void frmAbout::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // A main window coming back from the task bar shows its windows again: the focus stays.
  if (event->spontaneous()) return;
  // Opened from the Tools panel, the keys still go there: they come here with the window.
  window()->activateWindow();
  cmdClose->setFocus(Qt::OtherFocusReason);
}

void frmAbout::keyDown(int key) {
  if (!m_egg) {
    m_egg = std::make_unique<clsEgg>([this] {
      if (!easterEgg) easterEgg = new frmEasterEgg(m_owner);
      easterEgg->show();
      easterEgg->raise();
    });
  }
  m_egg->Char(key);
}

frmEasterEgg::frmEasterEgg(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("frmEasterEgg"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Form1"));
  setFixedSize(Tw(4680), Tw(3195));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, art::kPanel);
  setPalette(palette);
  setAutoFillBackground(true);
}

void frmEasterEgg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace vqx::ui
