/*
 * A window that receives a SysEx dump from the MIDI input named in modMain().MidiInName.
 * Construction looks the device up and throws when there is no input or no match. Start Dump
 * reopens the port and restarts m_main->reception(); showReception and deviceLost then update the
 * status and enable the button again. OK appears only when the reception offers it. OK converts
 * the last dump into the library with SyxToVQX and closes the window, and closing closes the port
 * if it is open.
 */
#include "ui/frmSysExReceive.h"

#include <QCloseEvent>

#include "core/modMain.h"
#include "protocol/DumpReception.h"
#include "protocol/SysExDump.h"
#include "support/VqxError.h"
#include "ui/ButtonEx.h"
#include "ui/DumpWindowLayout.h"
#include "ui/LiquidDisplay.h"
#include "ui/Messages.h"
#include "ui/frmPatches.h"
#include "ui/mdiMain.h"

namespace vqx::ui {

namespace {
constexpr const char* kModule = "frmSysExReceive";
}

frmSysExReceive::frmSysExReceive(mdiMain* main)
    : SkinnedWindow(main->client(), kModule), m_main(main) {
  setObjectName(QStringLiteral("frmSysExReceive"));
  // Closing also deletes the window.
  setAttribute(Qt::WA_DeleteOnClose);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(4185), Tw(1530));
    liqDevice = new LiquidDisplay(this, 20, 1);
    liqDevice->setObjectName(QStringLiteral("liqDevice"));
    liqDevice->setGeometry(TwRect(240, 180, 3705, 300));
    liqDevice->setAttribute(Qt::WA_TransparentForMouseEvents);
    liqStatus = new LiquidDisplay(this, 20, 1);
    liqStatus->setObjectName(QStringLiteral("liqStatus"));
    liqStatus->setGeometry(TwRect(240, 510, 3705, 300));
    liqStatus->setAttribute(Qt::WA_TransparentForMouseEvents);

    btnReceive = new ButtonEx(this, ButtonEx::Picture::Receive);
    btnReceive->setObjectName(QStringLiteral("btnReceive"));
    btnReceive->setGeometry(TwRect(570, 870, 405, 405));
    DumpButtonCaption(this, QStringLiteral("Start Dump"), 570, 1260);
    btnOK = new ButtonEx(this, ButtonEx::Picture::Ok);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(TwRect(1890, 870, 405, 405));
    lblOK = DumpButtonCaption(this, QStringLiteral("OK"), 1890, 1260);
    btnClose = new ButtonEx(this, ButtonEx::Picture::Close);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(TwRect(3210, 870, 405, 405));
    DumpButtonCaption(this, QStringLiteral("Close"), 3210, 1260);
    // OK stays hidden until showReception finds that the reception offers it.
    btnOK->hide();
    lblOK->hide();

    connect(btnReceive, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnReceive.Click", kModule, [&] { receive(); }); });
    connect(btnOK, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnOK.Click", kModule, [&] { ok(); }); });
    connect(btnClose, &ButtonEx::Click, this, [this] {
      ErrorTrap("btnClose.Click", kModule, [&] {
        MidiInputPort* in = m_main->midiInput();
        // The port is reset here rather than closed; closeEvent, run by close(), then closes it.
        if (in && in->state() != MidiInputPort::Closed) in->reset();
        close();
      });
    });
    const QWidget* area = main->client();
    // Near the top of the inner area: the Tools panel stands over its lower right part.
    move((area->width() - width()) / 2, std::min(Tw(300), std::max(0, area->height() - height())));
    raise();

    liqStatus->setText(QStringLiteral("Start Dump"));
    MidiInputPort* in = main->midiInput();
    // A throw here ends the load early, before liqDevice is given the input's name.
    if (!in) throw VqxError(err::kInvalidProperty, "There is no MIDI input");
    m_device = FindDevice(*in, modMain().MidiInName);
    if (!m_device) {
      throw VqxError(err::kInvalidProperty,
                     "No MIDI input named \"" + modMain().MidiInName.toStdString() + "\"");
    }
    liqDevice->setText(modMain().MidiInName);
  });
}

frmSysExReceive::~frmSysExReceive() = default;

void frmSysExReceive::receive() {
  MidiInputPort* in = m_main->midiInput();
  if (!in || !m_device) throw VqxError(err::kInvalidProperty, "No MIDI input is chosen");
  // A port that is open or started is closed first, so open always starts from a closed port.
  if (in->state() != MidiInputPort::Closed) in->close();
  try {
    in->open(*m_device);
    in->start();
  } catch (const std::exception&) {
    liqStatus->setText(QString::fromLatin1(kUnavailable));
    throw;
  }
  m_main->reception().restart();
  liqStatus->setText(QString::fromLatin1(DumpReception::kWaiting));
  // The button stays disabled until showReception or deviceLost enables it again.
  btnReceive->setEnabled(false);
  lblOK->hide();
  btnOK->hide();
}

void frmSysExReceive::showReception() {
  const DumpReception& reception = m_main->reception();
  liqStatus->setText(reception.status());
  if (reception.okOffered()) {
    lblOK->show();
    btnOK->show();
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
  ModMainState& s = modMain();
  // The last valid dump that came, even if something foreign arrived after it.
  const QByteArray dump = m_main->reception().dump();
  const Outcome taken =
      SyxToVQX(std::string_view(dump.constData(), static_cast<std::size_t>(dump.size())));
  // A failed conversion is reported, but the list is still refreshed and patch 0 loaded. Only
  // entering real time waits on success, and the request is cleared either way.
  if (!taken) ShowMessage(this, MessageKind::Critical, taken.message);
  int16_t first = 0;
  if (m_main->patchList()) m_main->patchList()->UpdatePatch(first);
  m_main->subPatchLoad(s.PatchLibrary[0], 0);
  if (s.RealTimeRequested && taken) m_main->EnterRealTime();
  s.RealTimeRequested = false;
  close();
}

void frmSysExReceive::closeEvent(QCloseEvent* event) {
  ErrorTrap("Form.Unload", kModule, [&] {
    MidiInputPort* in = m_main->midiInput();
    if (in && in->state() != MidiInputPort::Closed) in->close();
  });
  // The close is accepted even when closing the port fails inside ErrorTrap.
  event->accept();
}

}  // namespace vqx::ui
