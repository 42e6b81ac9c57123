/*
 * Shows a splash window centred in the area, with a text display and a gradient bar that a 50 ms
 * timer scrolls. CloseWhenSeen closes it only once kShownAtLeastMs have passed since construction.
 */
#include "ui/windows/frmSplashScreen.h"

#include <QCoreApplication>

#include "support/VqxError.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/LiquidDisplay.h"

namespace vqx::ui {

namespace {
constexpr const char* kModule = "frmSplashScreen";
}

frmSplashScreen::frmSplashScreen(QWidget* area) : SkinnedWindow(area, kModule) {
  setObjectName(QStringLiteral("frmSplashScreen"));
  setAccessibleName(QStringLiteral("VQX-Editor"));
  setAttribute(Qt::WA_DeleteOnClose);
  // The timer starts before the layout is built, so the build time counts towards the minimum
  // display time.
  m_shown.start();
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(5895), Tw(1200));
    m_text = new LiquidDisplay(this, 29, 1);
    m_text->setGeometry(TwRect(315, 165, 5265, 390));
    m_text->setText(QStringLiteral("Loading VQX-Editor"));
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    picGrad = new PictureBox(this);
    picGrad->setObjectName(QStringLiteral("picGrad"));
    picGrad->setAccessibleName(QStringLiteral("Loading"));
    picGrad->setGeometry(TwRect(315, 720, 5265, 285));
    picGrad->setImage(art::Gradient(picGrad->size(), devicePixelRatioF()));
    picGrad->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The vertical position is clamped at 0, so an area shorter than the splash keeps its top edge
    // visible.
    move((area->width() - width()) / 2, std::max(0, (area->height() - height()) / 2));
    bar.setPicBox(picGrad);
    bar.Incrementor = 3;
    bar.PicDir = 1;
    Timer1.setInterval(50);
    connect(&Timer1, &QTimer::timeout, this,
            [this] { ErrorTrap("Timer1.Timer", kModule, [&] { bar.BGScroll(); }); });
    Timer1.start();
  });
  raise();
}

void frmSplashScreen::CloseWhenSeen() {
  // For example, at 300 ms elapsed this leaves 600 ms, and the single shot closes the window then.
  // Because the single shot is tied to this window, it is dropped if the window is destroyed
  // first.
  const qint64 left = kShownAtLeastMs - m_shown.elapsed();
  if (left <= 0) {
    close();
    return;
  }
  QTimer::singleShot(static_cast<int>(left), this, [this] { close(); });
}

}  // namespace vqx::ui
