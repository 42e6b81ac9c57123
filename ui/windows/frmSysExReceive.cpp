#include "ui/windows/frmSysExReceive.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include "context/EditorContext.h"
#include "protocol/DumpReception.h"
#include "protocol/SysExDump.h"
#include "support/VqxError.h"
#include "ui/common/FileCommands.h"
#include "ui/common/Messages.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/DumpWindowLayout.h"
#include "ui/windows/PanelKeys.h"

namespace vqx::ui {

namespace {
constexpr const char* kModule = "frmSysExReceive";
}

frmSysExReceive::frmSysExReceive(QWidget* area, EditorContext& context)
    : SkinnedWindow(area, kModule), m_context(context) {
  setObjectName(QStringLiteral("frmSysExReceive"));
  setAccessibleName(QStringLiteral("Receive SysEx"));
  setAttribute(Qt::WA_DeleteOnClose);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(4185), Tw(1530));
    liqDevice = new LiquidDisplay(this, 20, 1);
    liqDevice->setObjectName(QStringLiteral("liqDevice"));
    liqDevice->setCaption(QStringLiteral("MIDI In"));
    liqDevice->setGeometry(TwRect(240, 180, 3705, 300));
    liqDevice->setAttribute(Qt::WA_TransparentForMouseEvents);
    liqStatus = new LiquidDisplay(this, 20, 1);
    liqStatus->setObjectName(QStringLiteral("liqStatus"));
    liqStatus->setCaption(QStringLiteral("Status"));
    liqStatus->setGeometry(TwRect(240, 510, 3705, 300));
    liqStatus->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Left to right, as Tab goes.
    btnReceive = new ButtonEx(this, ButtonEx::Picture::Receive);
    btnReceive->setObjectName(QStringLiteral("btnReceive"));
    btnReceive->setGeometry(TwRect(570, 870, 405, 405));
    btnReceive->setCaption(
        DumpButtonCaption(this, QStringLiteral("Start Dump"), 570, 1260)->text());
    btnOK = new ButtonEx(this, ButtonEx::Picture::Ok);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(TwRect(1890, 870, 405, 405));
    lblOK = DumpButtonCaption(this, QStringLiteral("OK"), 1890, 1260);
    btnOK->setCaption(QStringLiteral("OK"));
    btnClose = new ButtonEx(this, ButtonEx::Picture::Close);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(TwRect(3210, 870, 405, 405));
    btnClose->setCaption(DumpButtonCaption(this, QStringLiteral("Close"), 3210, 1260)->text());
    btnOK->hide();
    lblOK->hide();

    connect(btnReceive, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnReceive.Click", kModule, [&] { receive(); }); });
    connect(btnOK, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnOK.Click", kModule, [&] { ok(); }); });
    connect(btnClose, &ButtonEx::Click, this, [this] {
      ErrorTrap("btnClose.Click", kModule, [&] {
        MidiInputPort* in = m_context.midiInput();
        if (in && in->state() != MidiInputPort::Closed) in->reset();
        close();
      });
    });
    // Near the top of the inner area: the Tools panel stands over its lower right part.
    move((area->width() - width()) / 2, std::min(Tw(300), std::max(0, area->height() - height())));
    raise();

    liqStatus->setText(QStringLiteral("Start Dump"));
    connect(&context, &EditorContext::receptionChanged, this, &frmSysExReceive::showReception);
    connect(&context, &EditorContext::deviceLost, this, &frmSysExReceive::deviceLost);
    MidiInputPort* in = context.midiInput();
    if (!in) throw VqxError(err::kInvalidProperty, "There is no MIDI input");
    const QString& name = context.settings().MidiInName;
    m_device = FindDevice(*in, name);
    if (!m_device) {
      throw VqxError(err::kInvalidProperty, "No MIDI input named \"" + name.toStdString() + "\"");
    }
    liqDevice->setText(name);
  });
}

frmSysExReceive::~frmSysExReceive() = default;

void frmSysExReceive::receive() {
  MidiInputPort* in = m_context.midiInput();
  if (!in || !m_device) throw VqxError(err::kInvalidProperty, "No MIDI input is chosen");
  if (in->state() != MidiInputPort::Closed) in->close();
  try {
    in->open(*m_device);
    in->start();
  } catch (const std::exception&) {
    liqStatus->setText(QString::fromLatin1(kUnavailable));
    throw;
  }
  m_context.beginDumpWait();
  liqStatus->setText(QString::fromLatin1(DumpReception::kWaiting));
  btnReceive->setEnabled(false);
  lblOK->hide();
  btnOK->hide();
}

void frmSysExReceive::showReception() {
  const DumpReception& reception = m_context.reception();
  liqStatus->setText(reception.status());
  if (reception.okOffered()) {
    lblOK->show();
    btnOK->show();
    // The keyboard user waiting here is taken to what comes next.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) btnOK->setFocus(Qt::OtherFocusReason);
  }
  btnReceive->setEnabled(true);
  btnReceive->setValue(1);
}

void frmSysExReceive::deviceLost() {
  liqStatus->setText(QString::fromLatin1(kUnavailable));
  btnReceive->setEnabled(true);
  btnReceive->setValue(1);
}

void frmSysExReceive::ok() {
  // The dump replaces the whole library: work not saved is the user's to give up.
  if (!MaySetLibraryAside(this, m_context)) return;
  // The last valid dump that came, even if something foreign arrived after it.
  const Outcome taken = m_context.AcceptDump();
  if (!taken) ShowMessage(this, MessageKind::Critical, taken.message);
  const bool realTime = RealTimeRequested && taken.ok;
  RealTimeRequested = false;
  emit dumpTaken(realTime);
  close();
}

void frmSysExReceive::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // A main window coming back from the task bar shows its windows again: the focus stays.
  if (event->spontaneous()) return;
  // Opened from the Tools panel, the keys still go there: they come here with the window.
  window()->activateWindow();
  (btnReceive->isEnabled() ? btnReceive : btnClose)->setFocus(Qt::OtherFocusReason);
}

void frmSysExReceive::keyPressEvent(QKeyEvent* event) {
  if (PanelKey(event, btnOK, btnClose)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmSysExReceive::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

void frmSysExReceive::closeEvent(QCloseEvent* event) {
  ErrorTrap("Form.Unload", kModule, [&] {
    MidiInputPort* in = m_context.midiInput();
    if (in && in->state() != MidiInputPort::Closed) in->close();
    m_context.endDumpWait();
  });
  event->accept();
}

}  // namespace vqx::ui
