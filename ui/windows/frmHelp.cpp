/*
 * Builds the help window: a fixed-size, frameless tool window that shows an HTML page from the
 * program's resources in a text browser, with a Close button under it. Open either makes the
 * window or raises the one already open, and then puts the keyboard in the page. The constructor
 * calls becomeCurrent and the close handler calls leave, so the two are paired over the window's
 * life. Escape and the Close button both end in close().
 */
#include "ui/windows/frmHelp.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>

#include "support/VqxError.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmHelp";

}  // namespace

frmHelp* frmHelp::Open(QWidget* owner) {
  frmHelp* window = OpenOrRaise([&] { return new frmHelp(owner); });
  // Focus is set on every call, so a help window that is only raised also takes the keyboard into
  // the page.
  window->txtHelp->setFocus(Qt::OtherFocusReason);
  return window;
}

frmHelp::frmHelp(QWidget* owner)
    : SkinnedWindow(owner, kModule, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmHelp"));
  setWindowTitle(QStringLiteral("VQX-Editor Help"));
  // Closing destroys the window, so a pointer returned by Open is not kept across a close.
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(9000), Tw(8100));

    auto* title = new QLabel(QStringLiteral("VQX-Editor Help"), this);
    title->setFont(art::CaptionFont(10.5));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(art::kTitle.name()));
    title->setGeometry(TwRect(240, 180, 6000, 360));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);

    txtHelp = new QTextBrowser(this);
    txtHelp->setObjectName(QStringLiteral("txtHelp"));
    txtHelp->setAccessibleName(QStringLiteral("Help"));
    txtHelp->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the help"));
    txtHelp->setGeometry(TwRect(240, 600, 8520, 6600));
    // Reading text, not a caption: the program's bold caption font would tire the eye.
    QFont text(QStringLiteral("DejaVu Sans"));
    text.setPointSizeF(9.5);
    txtHelp->setFont(text);
    txtHelp->setStyleSheet(QStringLiteral(
        "QTextBrowser { background: #141414; color: #e8e8e8; border: 1px solid #000000;"
        " border-radius: 3px; padding: 4px; font-weight: normal;"
        " selection-background-color: #5a2a08; selection-color: #ffc080; }"
        "QTextBrowser:focus { border: 1px solid #ffc080; }"));
    // Tab goes on to Close; the page has nothing to follow.
    txtHelp->setTabChangesFocus(true);
    // Clicking a link does not move the browser away from the help page, because nothing here
    // reacts to links.
    txtHelp->setOpenLinks(false);
    // The page comes from the Qt resource system and is not read from disk.
    txtHelp->setSource(QUrl(QStringLiteral("qrc:/help/help.html")));

    cmdClose = new ButtonEx(this, ButtonEx::Picture::Close);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setCaption(QStringLiteral("Close"));
    cmdClose->setGeometry(TwRect(8190, 7290, 570, 645));
    auto* closeCaption = new QLabel(QStringLiteral("Close"), this);
    closeCaption->setFont(art::CaptionFont(8));
    closeCaption->setStyleSheet(QStringLiteral("color: #ffffff;"));
    closeCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    closeCaption->setGeometry(TwRect(6990, 7470, 1110, 300));
    closeCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(cmdClose, &ButtonEx::Click, this,
            [this] { ErrorTrap("cmdClose.Click", kModule, [&] { close(); }); });

    // Beside the main window when the screen has room there, otherwise over its middle.
    const QRect frame = owner->window()->frameGeometry();
    const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the owner's own frame is used as the room to fit in.
    const QRect room = screen ? screen->availableGeometry() : frame;
    QPoint at(frame.right() + 8, frame.top());
    // For example, with the owner's right edge at 1000, a window 600 wide and a room whose right
    // edge is 1500, x would be 1008, and 1608 goes past 1500, so the window is centred over the
    // owner instead.
    if (at.x() + width() > room.right()) at = frame.center() - rect().center();
    move(at);
  });
}

void frmHelp::keyPressEvent(QKeyEvent* event) {
  // Only a plain Escape closes the window; Escape with a modifier goes on to the base handler.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  SkinnedWindow::keyPressEvent(event);
}

void frmHelp::closeEvent(QCloseEvent* event) {
  // The window stops being the current help window before the base class goes on with the close.
  leave(this);
  SkinnedWindow::closeEvent(event);
}

}  // namespace vqx::ui
