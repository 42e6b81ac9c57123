#include "ui/windows/frmSysExSend.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "context/EditorContext.h"
#include "protocol/RealTimeSender.h"
#include "support/VqxError.h"
#include "ui/common/Messages.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/DumpWindowLayout.h"
#include "ui/windows/PanelKeys.h"

namespace vqx::ui {

namespace {
constexpr const char* kModule = "frmSysExSend";
const QString kSending = QStringLiteral("Sending Data ... ");
}  // namespace

frmSysExSend::frmSysExSend(QWidget* area, EditorContext& context)
    : SkinnedWindow(area, kModule), m_context(context) {
  setObjectName(QStringLiteral("frmSysExSend"));
  setAccessibleName(QStringLiteral("Send SysEx"));
  setAttribute(Qt::WA_DeleteOnClose);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(4185), Tw(1530));
    liqDevice = new LiquidDisplay(this, 20, 1);
    liqDevice->setObjectName(QStringLiteral("liqDevice"));
    liqDevice->setCaption(QStringLiteral("MIDI Out"));
    liqDevice->setGeometry(TwRect(240, 180, 3705, 300));
    liqDevice->setAttribute(Qt::WA_TransparentForMouseEvents);
    liqDump = new LiquidDisplay(this, 20, 1);
    liqDump->setObjectName(QStringLiteral("liqDump"));
    liqDump->setCaption(QStringLiteral("Status"));
    liqDump->setGeometry(TwRect(240, 510, 3705, 300));
    liqDump->setAttribute(Qt::WA_TransparentForMouseEvents);
    liqDump->setText(QStringLiteral("Start Dump"));
    // Left to right, as Tab goes.
    btnSend = new ButtonEx(this, ButtonEx::Picture::Send);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setGeometry(TwRect(900, 870, 405, 405));
    btnSend->setCaption(DumpButtonCaption(this, QStringLiteral("Send Dump"), 900, 1260)->text());
    btnCancel = new ButtonEx(this, ButtonEx::Picture::Close);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(TwRect(2880, 870, 405, 405));
    btnCancel->setCaption(DumpButtonCaption(this, QStringLiteral("Close"), 2880, 1260)->text());
    connect(btnSend, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnSend.Click", kModule, [&] { send(); }); });
    connect(btnCancel, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnCancel.Click", kModule, [&] { close(); }); });
    // While the dump is on the wire the display counts up, so the user sees it moving.
    m_progress.setInterval(100);
    connect(&m_progress, &QTimer::timeout, this, [this] {
      const qint64 percent =
          std::min<qint64>(99, m_started.elapsed() * 100 / std::max<qint64>(1, m_wireMs));
      liqDump->setText(kSending + QStringLiteral("%1%").arg(percent));
    });
    // Near the top of the inner area: the Tools panel stands over its lower right part.
    move((area->width() - width()) / 2, std::min(Tw(300), std::max(0, area->height() - height())));
    raise();

    connect(&context, &EditorContext::deviceLost, this, &frmSysExSend::deviceLost);
    MidiOutputPort* out = context.midiOutput();
    if (!out) throw VqxError(err::kInvalidProperty, "There is no MIDI output");
    const QString& name = context.settings().MidiOutName;
    m_device = FindOutputDevice(*out, name);
    if (!m_device) {
      throw VqxError(err::kInvalidProperty, "No MIDI output named \"" + name.toStdString() + "\"");
    }
    liqDevice->setText(name);
    DumpText = VQXToSysEx(context.library(), 0);
  });
}

void frmSysExSend::send() {
  MidiOutputPort* out = m_context.midiOutput();
  if (!out || !m_device) throw VqxError(err::kInvalidProperty, "No MIDI output is chosen");
  if (Ask(this, Question::Confirm,
          QStringLiteral("Send the library to the VQX-1? It replaces all 100 patches and the MIDI "
                         "mapping table in the preamp's memory.")) != Answer::Yes) {
    return;
  }
  // What the library holds now, not when the window opened.
  DumpText = VQXToSysEx(m_context.library(), 0);
  if (DumpText.empty()) throw VqxError(err::kInvalidProperty, "The dump could not be built");
  try {
    m_context.renewLease(m_lease);
  } catch (const std::exception&) {
    liqDump->setText(QString::fromLatin1(kUnavailable));
    throw;
  }
  m_lost = false;
  liqDump->setText(kSending);
  m_wireMs = WireMicroseconds(DumpText.size()) / 1000;
  m_started.start();
  m_progress.start();
  // The window and the rest of the program stay live while the dump is on the wire; the
  // display says it was sent only once the wire has carried it.
  SendAndWait(*out, DumpText, this, [this] {
    m_progress.stop();
    btnSend->setValue(1);
    // A device that went away meanwhile took the rest of the dump with it.
    MidiOutputPort* port = m_context.midiOutput();
    if (m_lost || !port || !port->isOpen()) {
      liqDump->setText(QString::fromLatin1(kUnavailable));
      return;
    }
    liqDump->setText(QStringLiteral("SysEx sent."));
  });
}

void frmSysExSend::deviceLost() {
  if (!sending()) return;
  m_lost = true;
  m_progress.stop();
  liqDump->setText(QString::fromLatin1(kUnavailable));
}

void frmSysExSend::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // A main window coming back from the task bar shows its windows again: the focus stays.
  if (event->spontaneous()) return;
  // Opened from the Tools panel, the keys still go there: they come here with the window.
  window()->activateWindow();
  btnSend->setFocus(Qt::OtherFocusReason);
}

void frmSysExSend::keyPressEvent(QKeyEvent* event) {
  // Enter sends, after the question that Send always asks.
  if (PanelKey(event, btnSend, btnCancel)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmSysExSend::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

void frmSysExSend::closeEvent(QCloseEvent* event) {
  // The output stays open for the strip and the board, when they hold it too.
  ErrorTrap("Form.Unload", kModule, [&] { m_lease.release(); });
  event->accept();
}

}  // namespace vqx::ui
