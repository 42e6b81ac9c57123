/*
 * Builds the front panel of a simulated preamp and keeps it in step with the simulator host. The
 * constructor places captions, displays, lamps and one button at fixed twip positions, makes every
 * child except the Dump button ignore the mouse, and wires the button to the host's dump request
 * and the host's received signal to refresh. refresh reads the device's message log, current patch
 * and counters and pushes them into the widgets. It also runs once at the end of construction, so
 * the panel is filled before any message arrives.
 */
#include "ui/windows/frmSimulator.h"

#include <QLabel>

#include <cstddef>
#include <string_view>

#include "sim/SimulatorPorts.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "ui/common/Caption.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/ImageLamp.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmSimulator";

}  // namespace

frmSimulator::frmSimulator(QWidget* owner, SimulatorHost& host)
    : SkinnedWindow(owner, kModule, Qt::Tool | Qt::FramelessWindowHint), m_host(host) {
  setObjectName(QStringLiteral("frmSimulator"));
  setWindowTitle(QStringLiteral("VQX-1 Simulator"));
  setFixedSize(Tw(11670), Tw(1500));

  Caption(this, QStringLiteral("VQX-1 SIMULATOR"), TwRect(120, 150, 1500, 240), art::kTitle, 7,
          Qt::AlignCenter);
  btnDump = new ButtonEx(this, ButtonEx::Picture::Send);
  btnDump->setObjectName(QStringLiteral("btnDump"));
  btnDump->setCaption(QStringLiteral("Dump"));
  btnDump->setGeometry(TwRect(480, 480, 480, 480));
  Caption(this, QStringLiteral("Dump"), TwRect(300, 1000, 840, 240), art::kLabel, 7.5,
          Qt::AlignCenter);

  Caption(this, QStringLiteral("Program"), TwRect(1620, 150, 1000, 240), art::kLabel, 7.5,
          Qt::AlignCenter);
  digProgram = new DigitalDisplay(this, 3);
  digProgram->setCaption(QStringLiteral("Program"));
  digProgram->setGeometry(TwRect(1680, 420, 870, 435));
  Caption(this, QStringLiteral("Patch"), TwRect(2640, 150, 780, 240), art::kLabel, 7.5,
          Qt::AlignCenter);
  digPatch = new DigitalDisplay(this, 2);
  digPatch->setCaption(QStringLiteral("Patch"));
  digPatch->setGeometry(TwRect(2700, 420, 645, 435));
  liqName = new LiquidDisplay(this, 15, 1);
  liqName->setCaption(QStringLiteral("Patch name"));
  liqName->setGeometry(TwRect(3480, 420, 2400, 435));
  // Lamp i is lit in refresh when the patch's bytChannel equals i, so this order must match the
  // channel numbers.
  const char* channels[4] = {"OD1", "OD2", "Clean1", "Clean 2"};
  for (int i = 0; i < 4; ++i) {
    imgChannel[i] = new ImageLamp(this);
    imgChannel[i]->setCaption(QString::fromLatin1(channels[i]));
    imgChannel[i]->setGeometry(TwRect(3645 + i * 600, 900, 330, 300));
    imgChannel[i]->setPicture(art::Lamp(false));
    // The lamps only show state; a click on them goes to the window underneath.
    imgChannel[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    Caption(this, QString::fromLatin1(channels[i]), TwRect(3510 + i * 600, 1185, 600, 210),
            art::kLabel, 6, Qt::AlignCenter);
  }
  Caption(this, QStringLiteral("Bass Shift"), TwRect(5880, 150, 900, 240), art::kLabel, 7,
          Qt::AlignCenter);
  imgBassShift = new ImageLamp(this);
  imgBassShift->setCaption(QStringLiteral("Bass Shift"));
  imgBassShift->setGeometry(TwRect(6165, 480, 330, 300));
  imgBassShift->setPicture(art::Lamp(false));
  imgBassShift->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The panel is narrow and prints short words; a screen reader says them whole.
  const auto latin1 = [](std::string_view t) {
    return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
  };
  // There is one column per entry of kPatchParams, 600 twips apart, and digValues[k] belongs to
  // kPatchParams[k]; refresh relies on the same index. The column label and the spoken caption
  // both come from the field's info.
  for (std::size_t k = 0; k < kPatchParams.size(); ++k) {
    const PatchFieldInfo& f = *FindField(kPatchParams[k].field);
    const int i = static_cast<int>(k);
    Caption(this, latin1(f.column), TwRect(6840 + i * 600, 150, 570, 240), art::kLabel, 7,
            Qt::AlignCenter);
    digValues[k] = new DigitalDisplay(this, 2);
    digValues[k]->setCaption(latin1(f.caption));
    digValues[k]->setGeometry(TwRect(6870 + i * 600, 420, 540, 390));
  }
  liqCounters = new LiquidDisplay(this, 30, 1);
  liqCounters->setCaption(QStringLiteral("Messages"));
  liqCounters->setGeometry(TwRect(6840, 930, 4200, 330));
  // This has to run after every child has been created, because a widget added later would still
  // take mouse presses. Only btnDump stays clickable.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w != btnDump) w->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  connect(btnDump, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnDump.Click", kModule, [&] { m_host.requestDump(); }); });
  connect(&m_host, &SimulatorHost::received, this, [this] { refresh(); });
  refresh();
}

void frmSimulator::refresh() {
  ErrorTrap("refresh", kModule, [&] {
    SimulatedVqx& device = m_host.device();
    // The program number is the last program change that reached the preamp.
    const auto& log = device.log();
    // Scans from the newest message back and stops at the first one that is two bytes long with a
    // status byte of 0xC0–0xCF, which is a program change on any channel. For example, bytes C3 05
    // give program 5. If no such message is found, m_program keeps its last value, which starts at
    // 0.
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->bytes.size() == 2 && (it->bytes[0] & 0xF0) == 0xC0) {
        m_program = it->bytes[1];
        break;
      }
    }
    digProgram->setValue(m_program);
    const int n = device.currentPatch();
    // The widgets below read this local record, not the device.
    const PatchRecord p = device.patch(n);
    digPatch->setValue(n);
    liqName->setText(FromAnsi(p.strName));
    for (int i = 0; i < 4; ++i) imgChannel[i]->setPicture(art::Lamp(p.bytChannel == i));
    imgBassShift->setPicture(art::Lamp(p.bolBassShift != kOff));
    for (std::size_t k = 0; k < kPatchParams.size(); ++k) {
      const PatchParam& param = kPatchParams[k];
      // Reads the field through its member pointer and subtracts the param's offset. For example,
      // a stored 12 with offset 10 shows as 2.
      digValues[k]->setValue(p.*(param.member) - param.offset);
    }
    const auto& c = device.counters();
    // A message cut short on the wire is one the preamp could not take either.
    liqCounters->setText(QStringLiteral("Taken %1  Refused %2  Lost %3")
                             .arg(c.dumpsTaken + c.blocksTaken + c.programChanges)
                             .arg(c.refused + c.broken)
                             .arg(c.overflowBytes));
  });
}

}  // namespace vqx::ui
