/*
 * Sets the application-wide font, palette and control style, and opens editor windows by name at
 * start-up. A static table pairs each name with either an editor command, whose action is
 * triggered, or a function that builds and opens the window itself. StartWindowNames lists the
 * names in table order, and OpenAtStart looks one up and opens it. WalkWindowNames gives a fixed
 * sequence whose every name is in the table.
 */
#include "ui/EditorApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>
#include <optional>

#include "ui/common/Commands.h"
#include "ui/common/FirstPaint.h"
#include "ui/mdiMain.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Skin.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/windows/frmAbout.h"
#include "ui/windows/frmAboutControls.h"
#include "ui/windows/frmMappingStore.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmWarning.h"

namespace vqx::ui {

// Roles not set here keep the values of a default-constructed QPalette; the control style is
// applied last, after font and palette.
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

namespace {

// A window that `--show` opens: by a command of the editor, or, for the windows that no command
// opens on its own, by hand.
struct StartWindow {
  // Compared exactly, case included, with the name passed to OpenAtStart.
  const char* name;
  // When set, the command's action is triggered and open is ignored; every entry without a command
  // has a non-null open.
  std::optional<CommandId> command;
  void (*open)(mdiMain& main);
};

// In the order the option's help lists them.
const StartWindow kStartWindows[] = {
    {"about", CommandId::About, nullptr},
    {"help", CommandId::Help, nullptr},
    {"warning", std::nullopt,
     [](mdiMain& main) {
       auto* warning = new frmWarning(&main);
       // The window is freed when it closes; the other hand-opened windows stay owned by the main
       // window as their parent.
       warning->setAttribute(Qt::WA_DeleteOnClose);
       warning->open();
     }},
    {"about-buttonex", std::nullopt, [](mdiMain& main) { (new frmAboutButtonEx(&main))->open(); }},
    {"about-digitaldisplay", std::nullopt,
     [](mdiMain& main) { (new frmAboutDigitalDisplay(&main))->open(); }},
    {"about-liquiddisplay", std::nullopt,
     [](mdiMain& main) { (new frmAboutLiquidDisplay(&main))->open(); }},
    {"keyword", std::nullopt,
     [](mdiMain& main) {
       auto* about = new frmAbout(&main);
       // Shown rather than opened, then sent the K, B and W key presses in that order; sendEvent
       // delivers each at once, so stack events are enough.
       about->show();
       for (const int key : {Qt::Key_K, Qt::Key_B, Qt::Key_W}) {
         QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
         QApplication::sendEvent(about, &press);
       }
     }},
    {"tools-options", CommandId::Options, nullptr},
    {"tools-import", CommandId::Import, nullptr},
    {"tools-export", CommandId::Export, nullptr},
    {"store", std::nullopt,
     [](mdiMain& main) { (new frmPatchStore(&main, main.context()))->open(); }},
    {"sort", CommandId::Sort, nullptr},
    {"mapping", CommandId::Mapping, nullptr},
    {"mapping-entry", std::nullopt,
     [](mdiMain& main) {
       (new frmMappingStore(&main, 13, main.context().library().MappingTable()[13]))->open();
     }},
    {"receive", CommandId::ReceiveSysEx, nullptr},
    {"send", CommandId::SendSysEx, nullptr},
    // Straight into real-time mode, past the warning and the dump.
    {"realtime", std::nullopt, [](mdiMain& main) { main.EnterRealTime(); }},
    {"board", CommandId::MidiBoard, nullptr},
    {"compare", CommandId::Compare, nullptr},
    {"find", CommandId::Find, nullptr},
    {"monitor", CommandId::Monitor, nullptr},
};

}  // namespace

QStringList StartWindowNames() {
  QStringList names;
  // Converted as Latin-1, matching the QLatin1String comparison in OpenAtStart.
  for (const StartWindow& w : kStartWindows) names << QString::fromLatin1(w.name);
  return names;
}

QStringList WalkWindowNames() {
  return {QStringLiteral("realtime"), QStringLiteral("board"),         QStringLiteral("mapping"),
          QStringLiteral("sort"),     QStringLiteral("receive"),       QStringLiteral("send"),
          QStringLiteral("about"),    QStringLiteral("tools-options"), QStringLiteral("store"),
          QStringLiteral("warning")};
}

// Finishes the first-paint work even when the name turns out to be unknown.
bool OpenAtStart(mdiMain& main, const QString& name) {
  // A window opened before the frame was first painted sees the MIDI devices all the same.
  FinishFirstPaintWork(&main);
  // Linear search; the first entry whose name matches is taken.
  const auto* w = std::find_if(std::begin(kStartWindows), std::end(kStartWindows),
                               [&](const StartWindow& w) { return name == QLatin1String(w.name); });
  // An unknown name opens nothing.
  if (w == std::end(kStartWindows)) return false;
  if (w->command) {
    // Runs the command as if chosen from the menu.
    main.commands().action(*w->command)->trigger();
  } else {
    w->open(main);
  }
  return true;
}

}  // namespace vqx::ui
