#include "ui/mdiMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include "core/modMain.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "ui/Artwork.h"
#include "ui/ButtonEx.h"
#include "ui/DigitalDisplay.h"
#include "ui/ImageLamp.h"
#include "ui/LiquidDisplay.h"
#include "ui/Messages.h"
#include "ui/Skin.h"
#include "ui/Twips.h"
#include "ui/frmMIDIBoard.h"
#include "ui/frmPatchStore.h"
#include "ui/frmPatches.h"
#include "ui/frmSplashScreen.h"
#include "ui/frmSysExReceive.h"
#include "ui/frmSysExSend.h"
#include "ui/frmTools.h"
#include "ui/frmVQXEdit.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "mdiMain";

// A strip across the top of the frame: the background picture with a dark rounded panel.
class Strip : public QWidget {
 public:
  explicit Strip(QWidget* parent) : QWidget(parent) {}
  QPixmap picture = art::BackgroundPicture();

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    TileBackground(painter, picture, size());
    art::Panel(painter, QRectF(rect()).adjusted(4, 4, -4, -4), 10);
  }
};

QLabel* caption(QWidget* parent, const QString& text, const QRect& rect,
                const QColor& color = art::kLabel, qreal points = 8,
                Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop) {
  auto* label = new QLabel(text, parent);
  label->setFont(art::CaptionFont(points));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setAlignment(align);
  label->setGeometry(rect);
  // Presses on a caption reach the strip, which drags the window.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

MdiClient::MdiClient(QWidget* parent) : QWidget(parent), picTile(art::BackgroundPicture()) {}

void MdiClient::paintEvent(QPaintEvent*) {
  ErrorTrap("picHidden.Resize", kModule, [&] {
    QPainter painter(this);
    // Rows, and within each row the columns, each tile at its own size.
    const QSize tile = picTile.deviceIndependentSize().toSize();
    if (tile.isEmpty()) return;
    for (int y = 0; y <= height(); y += tile.height()) {
      for (int x = 0; x <= width(); x += tile.width()) painter.drawPixmap(x, y, picTile);
    }
  });
}

void MdiClient::resizeEvent(QResizeEvent*) {
  update();
}

mdiMain::mdiMain(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("mdiMain"));
  setWindowTitle(QStringLiteral("VQX-Editor"));
  setWindowIcon(art::AppIcon());
  setFixedSize(Tw(11670), Tw(8100));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setAutoFillBackground(true);

  buildTitleStrip();
  buildPatchStrip();
  m_client = new MdiClient(this);
  m_client->setObjectName(QStringLiteral("picHidden"));
  m_client->setGeometry(0, picBottom->height() + picTop->height(), width(),
                        height() - picBottom->height() - picTop->height());

  showStoreDialog = [](mdiMain& main) {
    frmPatchStore dialog(&main);
    dialog.exec();
  };
  showReceiveDialog = [](mdiMain& main) { main.showReceive(); };
  showSendDialog = [](mdiMain& main) { main.showSend(); };
  showMidiBoard = [](mdiMain& main) { main.showBoard(); };

  DragWindow::Attach(this, this, "MDIForm.MouseDown", kModule);
  DragWindow::Attach(picBottom, this, "picBottom.MouseDown", kModule);
  DragWindow::Attach(picTop, this, "MDIForm.MouseDown", kModule);
  DragWindow::Attach(m_client, this, "MDIForm.MouseDown", kModule);
}

mdiMain::~mdiMain() = default;

void mdiMain::buildTitleStrip() {
  auto* strip = new Strip(this);
  picBottom = strip;
  picBottom->setObjectName(QStringLiteral("picBottom"));
  picBottom->setGeometry(0, 0, Tw(11670), Tw(975));

  auto* lblLogo = new QLabel(picBottom);
  lblLogo->setObjectName(QStringLiteral("lblLogo"));
  lblLogo->setGeometry(TwRect(240, 180, 1260, 615));
  lblLogo->setPixmap(art::Logo(lblLogo->size()));
  lblLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
  caption(picBottom, QStringLiteral("VQX-EDITOR"), TwRect(1740, 180, 5000, 300), art::kTitle, 9.75,
          Qt::AlignLeft | Qt::AlignVCenter);
  caption(picBottom, QStringLiteral("Patch Editor and Librarian for the VQX-1"),
          TwRect(1740, 495, 6000, 300), art::kLabel, 9.75, Qt::AlignLeft | Qt::AlignVCenter);

  btnStandby = new ButtonEx(picBottom, ButtonEx::Picture::Standby);
  btnStandby->setObjectName(QStringLiteral("btnStandby"));
  btnStandby->setBackgroundColor(art::kPanel);
  btnStandby->setGeometry(TwRect(9360, 165, 570, 645));
  btnExit = new ButtonEx(picBottom, ButtonEx::Picture::Exit);
  btnExit->setObjectName(QStringLiteral("btnExit"));
  btnExit->setBackgroundColor(art::kPanel);
  btnExit->setGeometry(TwRect(10920, 165, 570, 645));
  caption(picBottom, QStringLiteral("Standby"), TwRect(8160, 330, 1140, 300), art::kLabel, 8,
          Qt::AlignRight | Qt::AlignVCenter);
  caption(picBottom, QStringLiteral("Exit"), TwRect(10020, 330, 840, 300), art::kLabel, 8,
          Qt::AlignRight | Qt::AlignVCenter);

  connect(btnStandby, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnStandby.Click", kModule, [&] { showMinimized(); }); });
  connect(btnExit, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnExit.Click", kModule, [&] { close(); }); });
}

void mdiMain::buildPatchStrip() {
  auto* strip = new Strip(this);
  picTop = strip;
  picTop->setObjectName(QStringLiteral("picTop"));
  picTop->setGeometry(0, Tw(975), Tw(11670), Tw(1455));
  // The title strip wears the patch strip's picture.
  static_cast<Strip*>(picBottom)->picture = strip->picture;

  auto column = [&](const QString& text, int left, int width = 645) {
    caption(picTop, text, TwRect(left - 150, 165, width + 300, 210));
  };
  column(QStringLiteral("Patch"), 480);
  digPatch = new DigitalDisplay(picTop, 2);
  digPatch->setObjectName(QStringLiteral("digPatch"));
  digPatch->setGeometry(TwRect(480, 375, 645, 435));
  btnStore = new ButtonEx(picTop, ButtonEx::Picture::Store);
  btnStore->setObjectName(QStringLiteral("btnStore"));
  btnStore->setGeometry(TwRect(540, 870, 435, 480));
  caption(picTop, QStringLiteral("Store"), TwRect(990, 990, 800, 240), art::kLabel, 8,
          Qt::AlignLeft | Qt::AlignVCenter);

  column(QStringLiteral("Patch Name"), 1920, 2715);
  liqName = new LiquidDisplay(picTop, 15, 1);
  liqName->setObjectName(QStringLiteral("liqName"));
  liqName->setGeometry(TwRect(1920, 375, 2715, 435));
  txtName = new QLineEdit(picTop);
  txtName->setObjectName(QStringLiteral("txtName"));
  txtName->setMaxLength(static_cast<int>(kNameLength));
  txtName->setGeometry(liqName->geometry());
  QFont bold = art::CaptionFont(11);
  txtName->setFont(bold);
  txtName->hide();

  const int lampLeft[4] = {2040, 2640, 3240, 3960};
  const char* lampText[4] = {"OD1", "OD2", "Clean1", "Clean 2"};
  for (int i = 0; i < 4; ++i) {
    imgChannel[i] = new ImageLamp(picTop);
    imgChannel[i]->setObjectName(QStringLiteral("imgChannel%1").arg(i));
    imgChannel[i]->setGeometry(TwRect(lampLeft[i], 975, 330, 300));
    imgChannel[i]->setPicture(art::Lamp(false));
    caption(picTop, QString::fromLatin1(lampText[i]), TwRect(lampLeft[i] - 195, 1260, 720, 180),
            art::kLabel, 6.5);
    connect(imgChannel[i], &ImageLamp::Click, this, [this, i] {
      ErrorTrap("imgChannel.Click", kModule, [&] {
        Channel = static_cast<int16_t>(i);
        for (int k = 0; k < 4; ++k) imgChannel[k]->setPicture(art::Lamp(k == i));
      });
    });
  }

  struct Column {
    const char* title;
    int left;
    DigitalDisplay** display;
    QScrollBar** bar;
    int lo, hi, offset;
    const char* displayName;
    const char* barName;
  };
  const Column columns[] = {
      {"Volume", 5160, &digVolume, &scrVolume, 0, 20, 0, "digVolume", "scrVolume"},
      {"Gain", 6000, &digGain, &scrGain, 0, 20, 0, "digGain", "scrGain"},
      {"Bass", 7560, &digBass, &scrBass, 1, 13, 7, "digBass", "scrBass"},
      {"Middle", 8400, &digMiddle, &scrMiddle, 1, 13, 7, "digMiddle", "scrMiddle"},
      {"Treble", 9240, &digTreble, &scrTreble, 1, 13, 7, "digTreble", "scrTreble"},
      {"Presence", 10080, &digPresence, &scrPresence, 1, 13, 7, "digPresence", "scrPresence"},
      {"Effect", 10920, &digEffect, &scrEffect, 0, 12, 0, "digEffect", "scrEffect"},
  };
  for (const Column& c : columns) {
    column(QString::fromLatin1(c.title), c.left);
    auto* display = new DigitalDisplay(picTop, 2);
    display->setObjectName(QString::fromLatin1(c.displayName));
    display->setGeometry(TwRect(c.left, 375, 645, 435));
    auto* bar = new QScrollBar(Qt::Horizontal, picTop);
    bar->setObjectName(QString::fromLatin1(c.barName));
    bar->setGeometry(TwRect(c.left, 960, 645, 255));
    bar->setRange(c.lo, c.hi);
    bar->setPageStep(1);
    // The bar starts where its display does, so that the first value shown is a change.
    bar->setValue(c.offset ? c.offset : c.lo);
    *c.display = display;
    *c.bar = bar;
    pairDisplay(display, bar, c.offset, c.displayName, c.barName);
  }

  caption(picTop, QStringLiteral("Bass\nShift"), TwRect(6810, 165, 630, 420));
  imgBassShift = new ImageLamp(picTop);
  imgBassShift->setObjectName(QStringLiteral("imgBassShift"));
  imgBassShift->setGeometry(TwRect(6960, 975, 330, 300));
  imgBassShift->setPicture(art::Lamp(false));
  connect(imgBassShift, &ImageLamp::Click, this, [this] {
    ErrorTrap("imgBassShift.Click", kModule, [&] {
      BassShift = BassShift == kOn ? kOff : kOn;
      imgBassShift->setPicture(art::Lamp(BassShift == kOn));
    });
  });

  connect(liqName, &LiquidDisplay::Click, this, [this] {
    ErrorTrap("liqName.Click", kModule, [&] {
      txtName->show();
      txtName->raise();
      txtName->setText(liqName->text());
      txtName->setFocus();
    });
  });
  connect(txtName, &QLineEdit::returnPressed, this,
          [this] { ErrorTrap("txtName.KeyPress", kModule, [&] { nameEdited(); }); });
  connect(txtName, &QLineEdit::editingFinished, this, [this] {
    if (txtName->isVisible()) ErrorTrap("txtName.LostFocus", kModule, [&] { nameEdited(); });
  });
  connect(btnStore, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnStore.Click", kModule, [&] { Store(); }); });
}

void mdiMain::pairDisplay(DigitalDisplay* display, QScrollBar* bar, int offset,
                          const char* displayName, const char* barName) {
  const std::string changeOfBar = std::string(barName) + ".Change";
  const std::string changeOfDisplay = std::string(displayName) + ".Change";
  connect(bar, &QScrollBar::valueChanged, this, [=](int value) {
    ErrorTrap(changeOfBar, kModule, [&] { display->setValue(value - offset); });
  });
  connect(display, &DigitalDisplay::Change, this, [=] {
    ErrorTrap(changeOfDisplay, kModule, [&] {
      const int value = display->value() + offset;
      // A value from a file may lie outside the bar; the bar keeps its place and the display
      // its value.
      if (value < bar->minimum() || value > bar->maximum()) throw VqxError(err::kInvalidProperty);
      bar->setValue(value);
    });
  });
}

void mdiMain::nameEdited() {
  liqName->setText(txtName->text());
  txtName->hide();
}

void mdiMain::subPatchLoad(const std::string& strName, uint8_t bytChannel, uint8_t bytVolume,
                           uint8_t bytGain, int16_t bolBassShift, uint8_t bytBass,
                           uint8_t bytMiddle, uint8_t bytTreble, uint8_t bytPresence,
                           uint8_t bytEffect, uint8_t index) {
  digPatch->setValue(index);
  liqName->setText(FromAnsi(strName));
  for (auto* lamp : imgChannel) lamp->setPicture(art::Lamp(false));
  if (bytChannel <= 3) imgChannel[bytChannel]->setPicture(art::Lamp(true));
  Channel = bytChannel;
  digVolume->setValue(bytVolume);
  digGain->setValue(bytGain);
  BassShift = bolBassShift;
  imgBassShift->setPicture(art::Lamp(bolBassShift != kOff));
  digBass->setValue(bytBass - 7);
  digMiddle->setValue(bytMiddle - 7);
  digTreble->setValue(bytTreble - 7);
  digPresence->setValue(bytPresence - 7);
  digEffect->setValue(bytEffect);
}

void mdiMain::subPatchLoad(const PatchRecord& p, uint8_t index) {
  subPatchLoad(p.strName, p.bytChannel, p.bytVolume, p.bytGain, p.bolBassShift, p.bytBass,
               p.bytMiddle, p.bytTreble, p.bytPresence, p.bytEffect, index);
}

PatchRecord mdiMain::stripPatch() const {
  PatchRecord p;
  p.setName(ToAnsi(liqName->text()));
  p.bytChannel = static_cast<uint8_t>(Channel);
  p.bytVolume = static_cast<uint8_t>(digVolume->value());
  p.bytGain = static_cast<uint8_t>(digGain->value());
  p.bolBassShift = BassShift;
  p.bytBass = static_cast<uint8_t>(digBass->value() + 7);
  p.bytMiddle = static_cast<uint8_t>(digMiddle->value() + 7);
  p.bytTreble = static_cast<uint8_t>(digTreble->value() + 7);
  p.bytPresence = static_cast<uint8_t>(digPresence->value() + 7);
  p.bytEffect = static_cast<uint8_t>(digEffect->value());
  return p;
}

void mdiMain::setPorts(std::unique_ptr<MidiInputPort> input,
                       std::unique_ptr<MidiOutputPort> output) {
  m_input = std::move(input);
  m_output = std::move(output);
  if (m_input) {
    connect(m_input.get(), &MidiInputPort::messages, this, &mdiMain::midiInputMessage);
    connect(m_input.get(), &MidiInputPort::error, this, &mdiMain::midiInputError);
  }
}

void mdiMain::showReceive() {
  if (!m_receive) m_receive = new frmSysExReceive(this);
  m_receive->show();
  m_receive->raise();
}

void mdiMain::showSend() {
  if (!m_send) m_send = new frmSysExSend(this);
  m_send->show();
  m_send->raise();
}

void mdiMain::showBoard() {
  frmMIDIBoard* board = frmMIDIBoard::Open();
  if (!board) {
    board = new frmMIDIBoard(this);
    board->show();
  }
  board->raise();
}

void mdiMain::EnterRealTime() {
  if (m_patches) m_patches->hide();
  picTop->hide();
  if (!frmVQXEdit::Open()) (new frmVQXEdit(this))->show();
  showBoard();
}

void mdiMain::midiInputMessage(const QList<QByteArray>& batch) {
  ErrorTrap("midiInput.Message", kModule, [&] {
    const bool sysex = std::any_of(batch.begin(), batch.end(), [](const QByteArray& m) {
      return !m.isEmpty() && static_cast<uint8_t>(m.front()) == 0xF0;
    });
    const DumpReception::Outcome outcome = m_reception.take(batch);
    if (sysex) {
      if (auto* receive = qobject_cast<frmSysExReceive*>(m_receive.data()))
        receive->showReception();
    }
    if (!outcome.stopInput) return;
    // Like a MIDI thru: the short message that came with the batch goes on to the preamp.
    if (outcome.forward && m_output) {
      if (!m_output->isOpen()) {
        const auto device = FindOutputDevice(*m_output, modMain().MidiOutName);
        if (!device) throw VqxError(err::kInvalidProperty, "No MIDI output to pass the message on");
        m_output->open(*device);
      }
      m_output->send(*outcome.forward);
    }
    if (m_input && m_input->state() == MidiInputPort::Receiving) m_input->stop();
  });
}

void mdiMain::midiInputError(int code, const QString& text) {
  ErrorTrap("midiInput.Error", kModule, [&] {
    if (code == 0 || code == 8) return;
    if (code == kMidiSystemLost) {
      // The loss is in the log already; the windows that wait on the wire stop waiting.
      if (auto* receive = qobject_cast<frmSysExReceive*>(m_receive.data())) receive->deviceLost();
      if (auto* send = qobject_cast<frmSysExSend*>(m_send.data())) send->deviceLost();
    }
    ShowMessage(this, MessageKind::Critical, text);
  });
}

void mdiMain::Store() {
  ModMainState& s = modMain();
  s.DialogResult = false;
  if (showStoreDialog) showStoreDialog(*this);
  if (!s.DialogResult || !m_patches) return;
  const int n = s.StorePatchNumber;
  // Moving away first makes the list redraw even when it already stands at the target.
  int16_t away = static_cast<int16_t>(n == 0 ? 1 : (n <= 90 ? n - 1 : 89));
  m_patches->scrPatches()->setValue(away);
  m_patches->scrPatches()->setValue(n <= 90 ? n : 90);
}

void mdiMain::Load() {
  if (m_loaded) return;
  m_loaded = true;
  ErrorTrap("MDIForm.Load", kModule, [&] {
    m_splash = new frmSplashScreen(this);
    m_splash->show();
    subPatchLoad(modMain().PatchLibrary[0], 0);
    m_patches = new frmPatches(this);
    m_patches->show();
    m_splash->raise();
    auto* tools = new frmTools(this);
    m_tools = tools;
    tools->show();
  });
}

void mdiMain::paintEvent(QPaintEvent*) {
  // The frame's own surface shows where the patch strip stands aside in real-time mode.
  QPainter painter(this);
  TileBackground(painter, art::BackgroundPicture(), size());
}

void mdiMain::closeSplash() {
  if (m_splash) m_splash->CloseWhenSeen();
}

void mdiMain::setVisible(bool visible) {
  // The windows this one owns appear once it is on the screen: a window manager that meets an
  // owned window before its owner treats it as a window of its own, and the main window then
  // covers the Tools panel.
  QWidget::setVisible(visible);
  if (visible) Load();
}

void mdiMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    ErrorTrap("MDIForm.Activate", kModule, [&] { m_client->update(); });
  }
}

void mdiMain::closeEvent(QCloseEvent* event) {
  if (m_unloading) return;
  m_unloading = true;
  ErrorTrap("MDIForm.Unload", kModule, [&] {
    if (m_input) {
      if (m_input->state() == MidiInputPort::Receiving) m_input->stop();
      if (m_input->state() != MidiInputPort::Closed) m_input->close();
    }
    if (m_output) m_output->close();
    if (m_tools) m_tools->close();
  });
  event->accept();
  // Nothing else gets a say once the frame goes.
  QApplication::quit();
}

}  // namespace vqx::ui
