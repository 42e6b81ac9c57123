#include "ui/EditorApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include "ui/common/FirstPaint.h"
#include "ui/mdiMain.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Skin.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/windows/frmAbout.h"
#include "ui/windows/frmAboutControls.h"
#include "ui/windows/frmCompare.h"
#include "ui/windows/frmFind.h"
#include "ui/windows/frmHelp.h"
#include "ui/windows/frmMIDIMonitor.h"
#include "ui/windows/frmMappingStore.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmTools.h"
#include "ui/windows/frmWarning.h"

namespace vqx::ui {

void ApplySkin(QApplication& app) {
  app.setFont(art::CaptionFont(9));
  QPalette palette;
  palette.setColor(QPalette::Window, art::kPanel);
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Base, QColor(0x14, 0x14, 0x14));
  palette.setColor(QPalette::Text, art::kTitle);
  palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
  palette.setColor(QPalette::ButtonText, Qt::white);
  palette.setColor(QPalette::Highlight, QColor(0x5a, 0x2a, 0x08));
  palette.setColor(QPalette::HighlightedText, art::kTitle);
  app.setPalette(palette);
  ApplySkinStyle(app);
}

bool OpenAtStart(mdiMain& main, const QString& name) {
  // A window opened before the frame was first painted sees the MIDI devices all the same.
  FinishFirstPaintWork(&main);
  if (name == QLatin1String("about")) {
    auto* about = new frmAbout(&main);
    about->show();
    about->raise();
    about->setFocus();
  } else if (name == QLatin1String("keyword")) {
    auto* about = new frmAbout(&main);
    about->show();
    for (const int key : {Qt::Key_K, Qt::Key_B, Qt::Key_W}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(about, &press);
    }
  } else if (name == QLatin1String("help")) {
    frmHelp::Show(&main);
  } else if (name == QLatin1String("warning")) {
    auto* warning = new frmWarning(&main);
    warning->setAttribute(Qt::WA_DeleteOnClose);
    warning->open();
  } else if (name == QLatin1String("about-buttonex")) {
    (new frmAboutButtonEx(&main))->open();
  } else if (name == QLatin1String("about-digitaldisplay")) {
    (new frmAboutDigitalDisplay(&main))->open();
  } else if (name == QLatin1String("about-liquiddisplay")) {
    (new frmAboutLiquidDisplay(&main))->open();
  } else if (name == QLatin1String("tools-options")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnOption->click();
  } else if (name == QLatin1String("tools-import")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnImport->click();
  } else if (name == QLatin1String("tools-export")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnExport->click();
  } else if (name == QLatin1String("store")) {
    (new frmPatchStore(&main, main.context()))->open();
  } else if (name == QLatin1String("sort")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnSort->click();
  } else if (name == QLatin1String("mapping")) {
    if (auto* tools = qobject_cast<frmTools*>(main.toolsPanel())) tools->btnMIDIMapping->click();
  } else if (name == QLatin1String("mapping-entry")) {
    (new frmMappingStore(&main, 13, main.context().library().MappingTable()[13]))->open();
  } else if (name == QLatin1String("receive")) {
    main.showReceive();
  } else if (name == QLatin1String("send")) {
    main.showSend();
  } else if (name == QLatin1String("realtime")) {
    main.EnterRealTime();
  } else if (name == QLatin1String("board")) {
    main.showBoard();
  } else if (name == QLatin1String("compare")) {
    frmCompare::Open(main.context(), &main);
  } else if (name == QLatin1String("find")) {
    frmFind::Open(main.context(), &main);
  } else if (name == QLatin1String("monitor")) {
    frmMIDIMonitor::Open(main.context(), &main);
  } else {
    return false;
  }
  return true;
}

}  // namespace vqx::ui
