#include "ui/windows/frmMIDIBoard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "context/EditorContext.h"
#include "protocol/MidiPort.h"
#include "support/VqxError.h"
#include "ui/common/Caption.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmMIDIBoard";
// The classic number for a device that is missing or would not take the data.
constexpr int kDeviceUnavailable = 68;

// Twips: the captions of a row of buttons, then the buttons under them.
constexpr int kUpperCaptionTop = 120;
constexpr int kUpperButtonTop = 330;
constexpr int kLowerCaptionTop = 750;
constexpr int kLowerButtonTop = 945;
constexpr int kButtonWidth = 405;
constexpr int kButtonHeight = 405;
constexpr int kProgramLeft[5] = {435, 1155, 1875, 2475, 3195};

// The board's badge: a floor controller seen from above, a steel plate with five footswitches
// and the lamp of the chosen one lit.
class PedalRow : public QWidget {
 public:
  explicit PedalRow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = plate.height() / 4;
    QLinearGradient steel(plate.topLeft(), plate.bottomLeft());
    steel.setColorAt(0, QColor(0x5a, 0x5a, 0x5e));
    steel.setColorAt(0.5, QColor(0x34, 0x34, 0x38));
    steel.setColorAt(1, QColor(0x18, 0x18, 0x1a));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(steel);
    p.drawRoundedRect(plate, radius, radius);
    // A trim line in the amp's orange under the switches' lamps.
    p.setPen(QPen(QColor(art::kTitle.red(), art::kTitle.green(), art::kTitle.blue(), 150), 1));
    p.drawLine(QPointF(plate.left() + radius, plate.top() + plate.height() * 0.34),
               QPointF(plate.right() - radius, plate.top() + plate.height() * 0.34));

    constexpr int kSwitches = 5;
    const qreal pitch = plate.width() / kSwitches;
    const qreal cap = std::min(pitch * 0.42, plate.height() * 0.48);
    for (int i = 0; i < kSwitches; ++i) {
      const qreal x = plate.left() + pitch * (i + 0.5);
      const QPointF lamp(x, plate.top() + plate.height() * 0.18);
      const qreal lampRadius = std::max(2.0, plate.height() * 0.11);
      QRadialGradient glow(lamp, lampRadius);
      if (i == 1) {
        glow.setColorAt(0, QColor(255, 210, 180));
        glow.setColorAt(0.5, QColor(255, 50, 25));
        glow.setColorAt(1, QColor(140, 0, 0));
      } else {
        glow.setColorAt(0, QColor(100, 22, 18));
        glow.setColorAt(1, QColor(40, 6, 5));
      }
      p.setPen(Qt::NoPen);
      p.setBrush(glow);
      p.drawEllipse(lamp, lampRadius, lampRadius);

      const QPointF centre(x, plate.top() + plate.height() * 0.66);
      // The nut, then the chrome cap on it.
      p.setBrush(QColor(0x20, 0x20, 0x20));
      p.drawEllipse(centre, cap / 2 + 1.5, cap / 2 + 1.5);
      QLinearGradient chrome(centre.x(), centre.y() - cap / 2, centre.x(), centre.y() + cap / 2);
      chrome.setColorAt(0, QColor(0xf0, 0xf0, 0xf0));
      chrome.setColorAt(0.5, QColor(0x90, 0x90, 0x90));
      chrome.setColorAt(1, QColor(0x3a, 0x3a, 0x3a));
      p.setPen(QPen(QColor(0, 0, 0, 170), 0.8));
      p.setBrush(chrome);
      p.drawEllipse(centre, cap / 2, cap / 2);
    }
  }
};

ButtonEx* button(QWidget* parent, const QString& name, ButtonEx::Picture picture, int left,
                 int top) {
  auto* b = new ButtonEx(parent, picture);
  b->setObjectName(name);
  b->setGeometry(TwRect(left, top, kButtonWidth, kButtonHeight));
  return b;
}

}  // namespace

frmMIDIBoard::frmMIDIBoard(QWidget* owner, EditorContext& context)
    : SkinnedWindow(owner, kModule, Qt::Tool | Qt::FramelessWindowHint), m_context(context) {
  setObjectName(QStringLiteral("frmMIDIBoard"));
  setWindowTitle(QStringLiteral("VEZ - 1 Virtual MIDI Board"));
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(10065), Tw(1515));
    buildControls();
    // Below the main window's middle, under the patch edit strip.
    const QRect frame = owner->geometry();
    move(frame.x() + (frame.width() - width()) / 2, frame.y() + frame.height() / 2 + Tw(50));
    digPatch->setValue(0);
    UpdateBank();
  });
  // On its own: a board without a device still shows its banks.
  ErrorTrap("Form.Load", kModule, [&] { findDevice(); });
}

void frmMIDIBoard::buildControls() {
  for (int i = 0; i < MidiBoardBanks::kButtons; ++i) {
    const bool upper = i >= 5;
    const int left = kProgramLeft[i % 5];
    btnProgramChange[i] =
        button(this, QStringLiteral("btnProgramChange%1").arg(i), ButtonEx::Picture::None, left,
               upper ? kUpperButtonTop : kLowerButtonTop);
    lblProgramChange[i] = Caption(
        this, QString(),
        TwRect(left - 120, upper ? kUpperCaptionTop : kLowerCaptionTop, kButtonWidth + 240, 195),
        art::kLabel, 8, Qt::AlignHCenter | Qt::AlignBottom);
    lblProgramChange[i]->setObjectName(QStringLiteral("lblProgramChange%1").arg(i));
    connect(btnProgramChange[i], &ButtonEx::Click, this,
            [this, i] { ErrorTrap("btnProgramChange.Click", kModule, [&] { programChange(i); }); });
  }

  btnBankUp =
      button(this, QStringLiteral("btnBankUp"), ButtonEx::Picture::Up, 4035, kUpperButtonTop);
  Caption(this, QStringLiteral("Bank Up"), TwRect(3735, kUpperCaptionTop, 1005, 195), art::kLabel,
          8, Qt::AlignHCenter | Qt::AlignBottom);
  btnBankDown =
      button(this, QStringLiteral("btnBankDown"), ButtonEx::Picture::Down, 4035, kLowerButtonTop);
  Caption(this, QStringLiteral("Bank Down"), TwRect(3735, kLowerCaptionTop, 1005, 195), art::kLabel,
          8, Qt::AlignHCenter | Qt::AlignBottom);

  Caption(this, QStringLiteral("Program Change"), TwRect(4740, kUpperCaptionTop, 1500, 195),
          art::kTitle, 8, Qt::AlignHCenter | Qt::AlignBottom);
  digPatch = new DigitalDisplay(this, 3);
  digPatch->setObjectName(QStringLiteral("digPatch"));
  digPatch->setGeometry(TwRect(5040, 315, 900, 420));
  // Under the display, which leaves the lower row's caption room above it.
  btnClose =
      button(this, QStringLiteral("btnClose"), ButtonEx::Picture::Close, 5285, kLowerButtonTop);
  Caption(this, QStringLiteral("Close"), TwRect(5085, kLowerCaptionTop, 805, 195), art::kLabel, 8,
          Qt::AlignHCenter | Qt::AlignBottom);

  picBoard = new PedalRow(this);
  picBoard->setObjectName(QStringLiteral("picBoard"));
  picBoard->setAccessibleName(QStringLiteral("Foot controller"));
  picBoard->setGeometry(TwRect(6360, 150, 2700, 420));
  lblMIDIBoard =
      Caption(this, QStringLiteral("VEZ - 1 Virtual MIDI Board"), TwRect(6360, 600, 3500, 300),
              art::kTitle, 9.75, Qt::AlignLeft | Qt::AlignVCenter);
  lblMIDIBoard->setObjectName(QStringLiteral("lblMIDIBoard"));
  liqDevice = new LiquidDisplay(this, 20, 1);
  liqDevice->setObjectName(QStringLiteral("liqDevice"));
  liqDevice->setCaption(QStringLiteral("MIDI Out"));
  liqDevice->setGeometry(TwRect(6120, 960, 3720, 375));

  btnBankUp->setCaption(QStringLiteral("Bank Up"));
  btnBankDown->setCaption(QStringLiteral("Bank Down"));
  btnClose->setCaption(QStringLiteral("Close"));
  digPatch->setCaption(QStringLiteral("Program Change"));
  // Tab reads the board as it is laid out: the upper row with Bank Up, then the lower row
  // with Bank Down and Close.
  QWidget* const order[] = {btnProgramChange[5],
                            btnProgramChange[6],
                            btnProgramChange[7],
                            btnProgramChange[8],
                            btnProgramChange[9],
                            btnBankUp,
                            btnProgramChange[0],
                            btnProgramChange[1],
                            btnProgramChange[2],
                            btnProgramChange[3],
                            btnProgramChange[4],
                            btnBankDown,
                            btnClose};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(btnBankUp, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnBankUp.Click", kModule, [&] {
      m_banks.bankUp();
      UpdateBank();
    });
  });
  connect(btnBankDown, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnBankDown.Click", kModule, [&] {
      m_banks.bankDown();
      UpdateBank();
    });
  });
  connect(btnClose, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnClose.Click", kModule, [&] { close(); }); });
}

void frmMIDIBoard::UpdateBank() {
  for (int i = 0; i < MidiBoardBanks::kButtons; ++i) {
    lblProgramChange[i]->setText(m_banks.caption(i));
    btnProgramChange[i]->setCaption(QStringLiteral("Program %1").arg(m_banks.caption(i)));
    const bool shown = m_banks.visible(i);
    btnProgramChange[i]->setVisible(shown);
    lblProgramChange[i]->setVisible(shown);
  }
}

void frmMIDIBoard::findDevice() {
  m_device.reset();
  liqDevice->clear();
  MidiOutputPort* out = m_context.midiOutput();
  if (!out) throw VqxError(kDeviceUnavailable, "There is no MIDI output");
  const QString& name = m_context.settings().MidiOutName;
  // The search ends with the devices the port lists, the default output included.
  m_device = FindOutputDevice(*out, name);
  if (!m_device) throw VqxError(kDeviceUnavailable, "MIDI output not found: " + name.toStdString());
  liqDevice->setText(name);
}

void frmMIDIBoard::programChange(int button) {
  const int program = m_banks.program(button);
  digPatch->setValue(program);
  // The strip first: the patch's block goes on the wire ahead of the program change, so the
  // preamp already holds the patch as shown when the program recalls it.
  emit programChosen(program, m_context.library().MappingTable()[program].To);
  MidiOutputPort* out = m_context.midiOutput();
  if (!out) throw VqxError(kDeviceUnavailable, "There is no MIDI output");
  // An open port stays open: closing it to open it again could cut off a block message the
  // strip has on the wire.
  if (!m_device) throw VqxError(kDeviceUnavailable, "MIDI output not found");
  m_context.renewLease(m_lease);
  m_context.setCurrentProgram(static_cast<uint8_t>(program));
  out->send(ProgramChange(m_context.settings().MidiChannel, program));
}

void frmMIDIBoard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    btnClose->click();
    return;
  }
  SkinnedWindow::keyPressEvent(event);
}

void frmMIDIBoard::closeEvent(QCloseEvent* event) {
  if (!m_unloaded) {
    m_unloaded = true;
    leave(this);
    // The open strip sends its edits on the same port, and keeps it open while it does.
    ErrorTrap("Form.Unload", kModule, [&] { m_lease.release(); });
  }
  event->accept();
}

}  // namespace vqx::ui
