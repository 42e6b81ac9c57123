/*
 * Builds and runs the window that sends the library to the preamp over the chosen MIDI output. The
 * constructor lays out the displays, choices and buttons and connects them to the context's
 * signals, so updateChoice keeps the "changed only" choice and the program-change text current.
 * send picks one path. sendWhole puts a whole dump on the wire and finishes in a callback, while
 * sendBlocks hands per-block messages to a BlockSender whose finished signal lands in
 * blocksFinished. Both renew the output lease first, record into the context what the preamp
 * surely received, and may follow with a program change; deviceLost and closeEvent cut a running
 * send short and decide what still counts as delivered.
 */
#include "ui/windows/frmSysExSend.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>

#include <algorithm>

#include "context/DevicePacing.h"
#include "context/EditorContext.h"
#include "protocol/BlockSender.h"
#include "protocol/RealTimeSender.h"
#include "support/VqxError.h"
#include "ui/common/Messages.h"
#include "ui/skin/Artwork.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/DumpWindowLayout.h"
#include "ui/windows/PanelKeys.h"

namespace vqx::ui {

namespace {
// Module label passed to the skinned window and to every ErrorTrap along with the event name.
constexpr const char* kModule = "frmSysExSend";
// Below the choices, the progress bar and the report.
constexpr int kButtonsTop = 2700;
// The trailing space lets a percentage be appended directly, as both the timer and the block
// progress handler do.
const QString kSending = QStringLiteral("Sending Data ... ");
const QString kCancelled = QStringLiteral("Send cancelled");
const QString kDash = QStringLiteral("\u2013");
const QString kWholeQuestion = QStringLiteral(
    "Send the library to the VQX-1? It replaces all 100 patches and the MIDI "
    "mapping table in the preamp's memory.");

const QString kBarStyle = QStringLiteral(
    "QProgressBar { background: #141414; border: 1px solid #000000; border-radius: 3px;"
    " color: #ffc080; font-weight: bold; font-size: 7pt; text-align: center; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 #ff6a40, stop:1 #a01808); border-radius: 2px; }");

// Numbers as runs: 1, 2, 3, 5 reads "1\u20133, 5".
QString Runs(std::vector<int> numbers) {
  // Sorting and then dropping duplicates lets callers pass block or patch numbers in any order and
  // repeated; an empty list gives an empty string.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  QStringList parts;
  // j walks forward while the next number is one more than the current one: {4, 5, 6, 9} gives the
  // run i=0..j=2 as "4–6", then i=3 alone as "9".
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    parts << (j == i ? QString::number(numbers[i])
                     : QString::number(numbers[i]) + kDash + QString::number(numbers[j]));
    i = j + 1;
  }
  return parts.join(QStringLiteral(", "));
}

// What a set of patch blocks carries: the patches whose slots lie in them.
QString Contents(const std::vector<int>& blocks) {
  std::vector<int> patches;
  for (const int k : blocks) {
    // PatchesOfBlock gives an inclusive range, so both ends are pushed.
    const auto [first, last] = PatchesOfBlock(k);
    for (int p = first; p <= last; ++p) patches.push_back(p);
  }
  // No blocks, or blocks that carry no patches, give an empty text rather than a bare "patches ".
  if (patches.empty()) return {};
  // The singular is used only for exactly one patch; Runs also sorts and merges patches that
  // several blocks share.
  return (patches.size() == 1 ? QStringLiteral("patch ") : QStringLiteral("patches ")) +
         Runs(patches);
}

// Why the whole dump goes where blocks were asked for.
QString WholeReason(SendPlan::Reason reason) {
  // Any reason other than MappingDiffers is worded as the preamp's memory being unknown.
  return reason == SendPlan::Reason::MappingDiffers
             ? QStringLiteral(
                   "The mapping table differs from what the VQX-1 holds, and it "
                   "travels only in the whole dump")
             : QStringLiteral(
                   "What the VQX-1 holds is not known, and the mapping table travels "
                   "only in the whole dump");
}

// The patches whose ten-byte slots differ between two whole dumps.
std::vector<int> ChangedPatches(const SysExBytes& before, const SysExBytes& after) {
  std::vector<int> patches;
  // Anything other than two whole dumps gives an empty list, which the report shows as "No patch
  // changed."
  if (before.size() != kDumpSize || after.size() != kDumpSize) return patches;
  const auto at = [](int streamByte) {
    // The patch blocks' data bytes, one stream: two bytes of block header before each 128.
    const int block = streamByte / static_cast<int>(kBlockData);
    return 5 + static_cast<std::size_t>(block) * kBlockSize + 2 +
           static_cast<std::size_t>(streamByte % static_cast<int>(kBlockData));
  };
  for (int p = 0; p < kPatchCount; ++p) {
    // A patch's ten bytes may straddle two blocks, and at() handles that byte by byte; the break
    // stops at the first differing byte, so each patch is listed once, in ascending order.
    for (int b = 0; b < 10; ++b) {
      if (before[at(p * 10 + b)] != after[at(p * 10 + b)]) {
        patches.push_back(p);
        break;
      }
    }
  }
  return patches;
}

QString Milliseconds(int64_t micro) {
  // Rounds to the nearest millisecond: 1499 µs gives 1 and 1500 µs gives 2.
  return QString::number((micro + 500) / 1000);
}

}  // namespace

frmSysExSend::frmSysExSend(QWidget* area, EditorContext& context)
    : SkinnedWindow(area, kModule), m_context(context) {
  setObjectName(QStringLiteral("frmSysExSend"));
  setAccessibleName(QStringLiteral("Send SysEx"));
  // The window deletes itself when closed, so closeEvent is the last place to settle a send in
  // flight.
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  // Everything that can throw, including the output checks at the end, runs inside ErrorTrap under
  // Form.Load.
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(4185), Tw(kButtonsTop + 660));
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
    // Top to bottom, then left to right, as Tab goes.
    chkChanged = new QCheckBox(QStringLiteral("Changed patches only"), this);
    chkChanged->setObjectName(QStringLiteral("chkChanged"));
    chkChanged->setStyleSheet(LampCheckStyle());
    chkChanged->setGeometry(TwRect(240, 870, 3705, 270));
    chkChanged->setAccessibleName(QStringLiteral("Changed patches only"));
    lblSince = new QLabel(this);
    lblSince->setObjectName(QStringLiteral("lblSince"));
    lblSince->setFont(art::CaptionFont(7));
    lblSince->setStyleSheet(QStringLiteral("color: #ffc080; background: transparent;"));
    lblSince->setGeometry(TwRect(540, 1140, 3405, 240));
    lblSince->setAccessibleName(QStringLiteral("Changed patches compared with"));
    // The text is filled by updateChoice, which also writes the current program number into it.
    chkProgram = new QCheckBox(this);
    chkProgram->setObjectName(QStringLiteral("chkProgram"));
    chkProgram->setStyleSheet(LampCheckStyle());
    chkProgram->setGeometry(TwRect(240, 1410, 3705, 270));
    // Nothing follows a dump unless asked: a program change makes the preamp jump patches.
    chkProgram->setChecked(false);
    // Shown only while blocks go out, through setBlockMode; its range is set from each progress
    // signal.
    prgBlocks = new QProgressBar(this);
    prgBlocks->setObjectName(QStringLiteral("prgBlocks"));
    prgBlocks->setStyleSheet(kBarStyle);
    prgBlocks->setGeometry(TwRect(240, 1725, 3705, 210));
    prgBlocks->setFormat(QStringLiteral("%v of %m blocks"));
    prgBlocks->setAccessibleName(QStringLiteral("Blocks sent"));
    prgBlocks->hide();
    lblReport = new QLabel(this);
    lblReport->setObjectName(QStringLiteral("lblReport"));
    lblReport->setFont(art::CaptionFont(7));
    lblReport->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    lblReport->setWordWrap(true);
    lblReport->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblReport->setGeometry(TwRect(240, 1965, 3705, 690));
    lblReport->setAccessibleName(QStringLiteral("Send report"));
    btnSend = new ButtonEx(this, ButtonEx::Picture::Send);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setGeometry(TwRect(600, kButtonsTop, 405, 405));
    btnSend->setCaption(
        DumpButtonCaption(this, QStringLiteral("Send Dump"), 600, kButtonsTop + 390)->text());
    btnVerify = new ButtonEx(this, ButtonEx::Picture::Receive);
    btnVerify->setObjectName(QStringLiteral("btnVerify"));
    btnVerify->setGeometry(TwRect(1890, kButtonsTop, 405, 405));
    m_verifyCaption = DumpButtonCaption(this, QStringLiteral("Verify"), 1890, kButtonsTop + 390);
    btnVerify->setCaption(m_verifyCaption->text());
    btnVerify->setToolTip(
        QStringLiteral("Press Dump on the VQX-1 and compare its memory with "
                       "the library"));
    // Enabled only after a send has fully reached the preamp.
    btnVerify->setEnabled(false);
    btnCancel = new ButtonEx(this, ButtonEx::Picture::Close);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(TwRect(3180, kButtonsTop, 405, 405));
    m_cancelCaption = DumpButtonCaption(this, QStringLiteral("Close"), 3180, kButtonsTop + 390);
    btnCancel->setCaption(m_cancelCaption->text());
    connect(btnSend, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnSend.Click", kModule, [&] { send(); }); });
    connect(btnVerify, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnVerify.Click", kModule, [&] { emit verifyRequested(); }); });
    connect(btnCancel, &ButtonEx::Click, this, [this] {
      ErrorTrap("btnCancel.Click", kModule, [&] {
        // While blocks go out this is Cancel: the window stays to say what went.
        if (m_blocks && m_blocks->running()) return m_blocks->cancel();
        close();
      });
    });
    // While the dump is on the wire the display counts up, so the user sees it moving.
    m_progress.setInterval(100);
    connect(&m_progress, &QTimer::timeout, this, [this] {
      // The percentage is estimated from elapsed time against the expected wire time and capped at
      // 99, so 100% never shows before the send callback reports the dump sent. With m_wireMs at
      // 3000 and 1500 ms elapsed it shows 50%; a zero wire time divides by 1.
      const qint64 percent =
          std::min<qint64>(99, m_started.elapsed() * 100 / std::max<qint64>(1, m_wireMs));
      liqDump->setText(kSending + QStringLiteral("%1%").arg(percent));
    });
    // Near the top of the inner area: the Tools panel stands over its lower right part.
    move((area->width() - width()) / 2, std::min(Tw(300), std::max(0, area->height() - height())));
    raise();

    connect(&context, &EditorContext::deviceLost, this, &frmSysExSend::deviceLost);
    // A change to the preamp image, current program or settings re-runs updateChoice, which does
    // nothing while a send runs.
    connect(&context, &EditorContext::preampImageChanged, this, &frmSysExSend::updateChoice);
    // The program and channel the send is followed by.
    connect(&context, &EditorContext::currentProgramChanged, this, &frmSysExSend::updateChoice);
    connect(&context, &EditorContext::settingsChanged, this, &frmSysExSend::updateChoice);
    // Runs once now so the texts are filled before the first signal arrives.
    updateChoice();
    MidiOutputPort* out = context.midiOutput();
    if (!out) throw VqxError(err::kInvalidProperty, "There is no MIDI output");
    const QString& name = context.settings().MidiOutName;
    // m_device stays empty when no output has the stored name; sendWhole and sendBlocks refuse to
    // send without it.
    m_device = FindOutputDevice(*out, name);
    if (!m_device) {
      throw VqxError(err::kInvalidProperty, "No MIDI output named \"" + name.toStdString() + "\"");
    }
    liqDevice->setText(name);
    // Built when the window opens; sendWhole rebuilds it before sending, and sendBlocks replaces
    // it with the whole dump its blocks came from.
    DumpText = VQXToSysEx(context.library(), 0);
    const DevicePacing pacing = StoredPacing(name);
    // Block pacing is stored per output name, so this note describes the output named in the
    // settings.
    if (pacing.blocks) {
      lblReport->setText(QStringLiteral("This output takes dumps in blocks, %1 ms apart; the "
                                        "mapping table goes only in the whole dump.")
                             .arg(pacing.pauseMs));
    }
  });
}

bool frmSysExSend::sending() const {
  // True while a whole dump's estimated wire time runs, since the timer stops only in the send
  // callback or on device loss, or while a block run goes on.
  return m_progress.isActive() || (m_blocks && m_blocks->running());
}

void frmSysExSend::updateChoice() {
  // During a send setBlockMode has disabled the choices; returning here keeps context signals from
  // enabling them again mid-send.
  if (sending()) return;
  const bool known = m_context.preampImage().has_value();
  chkChanged->setEnabled(known);
  // An untickable box is also cleared, so a tick made against an image that has since been
  // forgotten cannot carry into send.
  if (!known) chkChanged->setChecked(false);
  const QString source = m_context.preampImageSource();
  lblSince->setText(known ? QStringLiteral("against %1").arg(source) : QString());
  chkChanged->setToolTip(
      known ? QStringLiteral("Sends only the patch blocks that differ from %1").arg(source)
            : QString::fromLatin1(kNoImage));
  // Screen readers read out why the box cannot be ticked, or what it compares with.
  chkChanged->setAccessibleDescription(chkChanged->toolTip());
  const QString program = QStringLiteral("Program change %1 afterwards")
                              .arg(static_cast<int>(m_context.CurrentProgram()));
  chkProgram->setText(program);
  chkProgram->setAccessibleName(program);
  chkProgram->setToolTip(QStringLiteral("After the send, recalls the program last chosen on "
                                        "MIDI channel %1")
                             .arg(m_context.settings().MidiChannel));
}

std::optional<MidiMessage> frmSysExSend::followingProgram() const {
  // Nothing follows the send when the box is unticked; otherwise the message is built from the
  // current channel and program at the moment of sending.
  if (!chkProgram->isChecked()) return std::nullopt;
  return ProgramChange(m_context.settings().MidiChannel, m_context.CurrentProgram());
}

void frmSysExSend::send() {
  if (m_blocks && m_blocks->running()) return;
  // Blocks or a dump behind a whole dump still on the wire would overrun the interface.
  if (sending()) return;
  // Refreshes the choice first, so a box ticked while an image existed counts only if an image
  // still exists now.
  updateChoice();
  const bool changedOnly = chkChanged->isEnabled() && chkChanged->isChecked();
  // Without "changed only", and on an output not paced in blocks, no plan is made and the whole
  // dump goes with no stated reason.
  if (!changedOnly && !StoredPacing(m_context.settings().MidiOutName).blocks) {
    return sendWhole(QString());
  }
  const SysExBytes whole = VQXToSysEx(m_context.library(), 0);
  if (whole.empty()) throw VqxError(err::kInvalidProperty, "The dump could not be built");
  // PlanSend yields nothing to send, the whole dump with a reason, or a list of block numbers;
  // changedOnly can be false here when the output is paced in blocks.
  const SendPlan plan = PlanSend(whole, m_context.preampImage(), changedOnly);
  switch (plan.kind) {
    case SendPlan::Kind::Nothing:
      liqDump->setText(QStringLiteral("Nothing changed"));
      lblReport->setText(QStringLiteral("The VQX-1 already holds the library: no block sent."));
      return;
    case SendPlan::Kind::Whole:
      return sendWhole(WholeReason(plan.reason));
    case SendPlan::Kind::Blocks:
      return sendBlocks(plan.blocks, changedOnly);
  }
}

void frmSysExSend::sendWhole(const QString& why) {
  MidiOutputPort* out = m_context.midiOutput();
  if (!out || !m_device) throw VqxError(err::kInvalidProperty, "No MIDI output is chosen");
  // Any answer but Yes leaves everything as it was: no lease is renewed and no timer starts.
  if (Ask(this, Question::Confirm,
          why.isEmpty() ? kWholeQuestion : why + QStringLiteral(".\n\n") + kWholeQuestion) !=
      Answer::Yes) {
    return;
  }
  // What the library holds now, not when the window opened.
  DumpText = VQXToSysEx(m_context.library(), 0);
  if (DumpText.empty()) throw VqxError(err::kInvalidProperty, "The dump could not be built");
  try {
    // The lease is renewed only after confirmation; on failure the display shows the device as
    // unavailable and the exception goes on to the ErrorTrap around send.
    m_context.renewLease(m_lease);
  } catch (const std::exception&) {
    liqDump->setText(QString::fromLatin1(kUnavailable));
    throw;
  }
  // Cleared before each send so that a loss during an earlier send is not taken for this one.
  m_lost = false;
  liqDump->setText(kSending);
  lblReport->setText(why.isEmpty() ? QString() : why + QStringLiteral(": sending it."));
  btnVerify->setEnabled(false);
  // WireMicroseconds is in microseconds; m_wireMs holds milliseconds for the progress timer's
  // estimate.
  m_wireMs = WireMicroseconds(DumpText.size()) / 1000;
  m_started.start();
  m_progress.start();
  // The window and the rest of the program stay live while the dump is on the wire; the
  // display says it was sent only once the wire has carried it.
  SendAndWait(*out, DumpText, this, [this, why] {
    ErrorTrap("btnSend.Click", kModule, [&] {
      // Stopping the timer here ends sending(), so updateChoice and a new send work again.
      m_progress.stop();
      btnSend->setValue(1);
      // A device that went away meanwhile took the rest of the dump with it.
      MidiOutputPort* port = m_context.midiOutput();
      // When m_lost was set by deviceLost, or the port is closed or gone, the preamp may hold only
      // part of the dump, so its known image is dropped.
      if (m_lost || !port || !port->isOpen()) {
        liqDump->setText(QString::fromLatin1(kUnavailable));
        m_context.forgetPreampImage();
        return;
      }
      // Only a dump the wire carried whole updates the context's record and the preamp image.
      m_context.recordDump(DumpText);
      m_context.preampCaughtUp(DumpText);
      liqDump->setText(QStringLiteral("SysEx sent."));
      QStringList lines;
      if (!why.isEmpty()) lines << why + QStringLiteral(": sent the whole dump.");
      const std::optional<MidiMessage> program = followingProgram();
      if (program) {
        port->send(*program);
        // Byte 1 of the program-change message holds the program number shown in the report.
        lines << QStringLiteral("Then program change %1.").arg((*program)[1]);
      }
      lblReport->setText(lines.join(QLatin1Char('\n')));
      btnVerify->setEnabled(true);
    });
  });
}

void frmSysExSend::sendBlocks(const std::vector<int>& blocks, bool changedOnly) {
  MidiOutputPort* out = m_context.midiOutput();
  if (!out || !m_device) throw VqxError(err::kInvalidProperty, "No MIDI output is chosen");
  // Built here so that the blocks, the changed-patch list and the image recorded on completion all
  // come from the same library state.
  const SysExBytes whole = VQXToSysEx(m_context.library(), 0);
  if (whole.empty()) throw VqxError(err::kInvalidProperty, "The dump could not be built");
  std::vector<int> patches;
  if (changedOnly) {
    // changedOnly is true only when chkChanged was enabled, and updateChoice enables it only when
    // an image is known, so the image is there to dereference.
    patches = ChangedPatches(*m_context.preampImage(), whole);
    const QString question =
        QStringLiteral("Send the changes to the VQX-1? It replaces %1 (%2) in the preamp's memory.")
            .arg(blocks.size() == 1 ? QStringLiteral("block %1").arg(blocks.front())
                                    : QStringLiteral("blocks %1").arg(Runs(blocks)),
                 Contents(blocks));
    if (Ask(this, Question::Confirm, question) != Answer::Yes) return;
  } else {
    if (Ask(this, Question::Confirm,
            QStringLiteral("Send the patches to the VQX-1 in blocks? They replace all 100 patches "
                           "in the preamp's memory; its MIDI mapping table already matches the "
                           "library's.")) != Answer::Yes) {
      return;
    }
  }
  // Every block from the same library, the one the whole dump above was built from.
  std::vector<std::pair<int, SysExBytes>> messages;
  for (const int k : blocks) {
    // Each block number is the argument to VQXToSysEx, where the whole dump above used 0.
    SysExBytes message = VQXToSysEx(m_context.library(), static_cast<uint8_t>(k));
    if (message.empty()) throw VqxError(err::kInvalidProperty, "The dump could not be built");
    messages.emplace_back(k, std::move(message));
  }
  try {
    m_context.renewLease(m_lease);
  } catch (const std::exception&) {
    liqDump->setText(QString::fromLatin1(kUnavailable));
    throw;
  }
  // The sender is created once per window and parented to it, and its signals are connected only
  // then, so later runs reuse it without duplicate handlers.
  if (!m_blocks) {
    m_blocks = new BlockSender(*out, this);
    connect(m_blocks, &BlockSender::progress, this, [this](int done, int total) {
      prgBlocks->setMaximum(total);
      prgBlocks->setValue(done);
      // The percentage follows the blocks done: 3 of 8 shows 37%; the max guards against a zero
      // total.
      liqDump->setText(kSending + QStringLiteral("%1%").arg(done * 100 / std::max(1, total)));
    });
    connect(m_blocks, &BlockSender::finished, this, [this](bool complete, const QString& problem) {
      ErrorTrap("BlockSender.Finished", kModule, [&] { blocksFinished(complete, problem); });
    });
  }
  // Per-run state for blocksFinished and recordSentBlocks; m_messages is copied from messages
  // before messages is moved into the sender.
  m_whole = whole;
  m_messages = messages;
  m_changedOnly = changedOnly;
  m_changedPatches = patches;
  m_lost = false;
  // A loss count left over from an earlier run must not limit this one.
  m_sentBeforeLoss.reset();
  DumpText = whole;
  lblReport->clear();
  btnVerify->setEnabled(false);
  // Entered only after every step that can throw, so a failure leaves the window out of block
  // mode.
  setBlockMode(true);
  const DevicePacing pacing = StoredPacing(m_context.settings().MidiOutName);
  // A program change asked for goes once, after the last block: the preamp should not jump
  // from patch to patch while its memory is being written.
  m_blocks->start(std::move(messages), std::nullopt, pacing.blocks ? pacing.pauseMs : 0);
}

void frmSysExSend::setBlockMode(bool running) {
  prgBlocks->setVisible(running);
  // The keys stay in the window: Escape cancels while the blocks go out.
  if (running && (btnSend->hasFocus() || chkChanged->hasFocus())) {
    btnCancel->setFocus(Qt::OtherFocusReason);
  }
  // Send and both choices stay off during the run, so neither the plan nor the program change can
  // be altered under it.
  btnSend->setEnabled(!running);
  chkChanged->setEnabled(!running);
  chkProgram->setEnabled(!running);
  const QString text = running ? QStringLiteral("Cancel") : QStringLiteral("Close");
  m_cancelCaption->setText(text);
  btnCancel->setCaption(text);
  if (!running) updateChoice();
}

void frmSysExSend::recordSentBlocks(std::size_t count) {
  // Block numbers in the order the sender reports them sent; only the first count of them are
  // recorded.
  const std::vector<int>& sent = m_blocks->sent();
  // count comes from m_sentBeforeLoss or from the sender itself; clamping keeps it within the
  // list.
  count = std::min(count, sent.size());
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto& [block, message] : m_messages) {
      // The message recorded is the one built for that block in this run, matched by block number.
      if (block == sent[i]) m_context.recordBlock(message);
    }
  }
}

void frmSysExSend::blocksFinished(bool complete, const QString& problem) {
  const std::vector<int> sent = m_blocks->sent();
  // After a device loss only the blocks counted before it are recorded; otherwise every block the
  // sender reports sent is recorded.
  recordSentBlocks(m_sentBeforeLoss.value_or(sent.size()));
  setBlockMode(false);
  btnSend->setValue(1);
  // A cancellation is told apart from other failures only by the sender's problem text.
  const bool cancelled = !complete && problem == QLatin1String("Cancelled");
  if (complete) {
    liqDump->setText(QStringLiteral("SysEx sent."));
    // m_whole is the whole dump built when this run started, so the preamp image is set to that
    // library state.
    m_context.preampCaughtUp(m_whole);
    btnVerify->setEnabled(true);
  } else if (m_lost) {
    liqDump->setText(QString::fromLatin1(kUnavailable));
  } else {
    liqDump->setText(cancelled ? kCancelled : QStringLiteral("Send failed"));
  }

  std::vector<int> planned;
  for (const auto& entry : m_messages) planned.push_back(entry.first);
  QString line;
  if (sent.empty()) {
    line = QStringLiteral("Sent no block");
  } else {
    // For example, a changed-only run planned for blocks 2, 3 and 5 and cancelled after two blocks
    // reads "Sent blocks 2–3 of blocks 2–3, 5 (…); cancelled."
    line = (sent.size() == 1 ? QStringLiteral("Sent block ") : QStringLiteral("Sent blocks ")) +
           Runs(sent);
  }
  // A run that is not changed-only counts against the number of planned blocks, as in "of 8"; a
  // changed-only run names the planned blocks only when it did not finish.
  if (!m_changedOnly) {
    line += QStringLiteral(" of %1").arg(planned.size());
  } else if (!complete) {
    line += (planned.size() == 1 ? QStringLiteral(" of block ") : QStringLiteral(" of blocks ")) +
            Runs(planned);
  }
  if (!sent.empty()) line += QStringLiteral(" (%1)").arg(Contents(sent));
  if (complete) {
    line += QLatin1Char('.');
  } else if (m_lost) {
    line += QStringLiteral("; the device went away.");
  } else if (cancelled) {
    line += QStringLiteral("; cancelled.");
  } else {
    line += QStringLiteral("; stopped: %1.").arg(problem);
  }
  QStringList lines;
  if (m_changedOnly) {
    lines << (m_changedPatches.empty()
                  ? QStringLiteral("No patch changed.")
                  : (m_changedPatches.size() == 1 ? QStringLiteral("Changed patch: ")
                                                  : QStringLiteral("Changed patches: ")) +
                        Runs(m_changedPatches) + QLatin1Char('.'));
  }
  lines << line;
  if (complete) {
    // The program change follows only a complete run, and only on an open port; otherwise no line
    // is added for it.
    if (const std::optional<MidiMessage> program = followingProgram()) {
      if (MidiOutputPort* port = m_context.midiOutput(); port && port->isOpen()) {
        port->send(*program);
        lines << QStringLiteral("Then program change %1.").arg((*program)[1]);
      }
    }
  }
  if (m_changedOnly && complete) {
    // Compares the run's wire time with that of a whole dump: 2400000 µs against 9600000 µs reads
    // "2400 ms instead of 9600 ms … 7200 ms saved"; a negative saving shows as 0.
    const int64_t whole = WireMicroseconds(kDumpSize);
    const int64_t wire = m_blocks->wireMicroseconds();
    lines << QStringLiteral("Wire time %1 ms instead of %2 ms for the whole dump: %3 ms saved.")
                 .arg(Milliseconds(wire), Milliseconds(whole),
                      Milliseconds(std::max<int64_t>(0, whole - wire)));
  }
  lblReport->setText(lines.join(QLatin1Char('\n')));
}

void frmSysExSend::deviceLost() {
  // Outside a send the loss concerns nothing this window has put on the wire.
  if (!sending()) return;
  m_lost = true;
  if (m_blocks && m_blocks->running()) {
    // What was counted before went out before the system lost the device.
    m_sentBeforeLoss = m_blocks->sent().size();
    // m_lost then selects the "unavailable" wording and the report ending in blocksFinished.
    m_blocks->cancel();
    return;
  }
  // For a whole dump the timer stops here; the send callback's m_lost check then drops the preamp
  // image.
  m_progress.stop();
  liqDump->setText(QString::fromLatin1(kUnavailable));
}

void frmSysExSend::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // A main window coming back from the task bar shows its windows again: the focus stays.
  if (event->spontaneous()) return;
  // Opened from the Tools panel, the keys still go there: they come here with the window.
  window()->activateWindow();
  // Send holds the focus on opening, so Enter reaches it through keyPressEvent.
  btnSend->setFocus(Qt::OtherFocusReason);
}

void frmSysExSend::keyPressEvent(QKeyEvent* event) {
  // Enter sends, after the question that Send always asks.
  if (PanelKey(event, btnSend, btnCancel)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmSysExSend::focusNextPrevChild(bool next) {
  // Tab and Shift+Tab cycle within this window instead of leaving it.
  return CycleFocus(this, next);
}

void frmSysExSend::closeEvent(QCloseEvent* event) {
  // The output stays open for the strip and the board, when they hold it too.
  ErrorTrap("Form.Unload", kModule, [&] {
    if (m_blocks && m_blocks->running()) {
      // The block on the wire goes with the window; only those it carried whole count.
      recordSentBlocks(m_sentBeforeLoss.value_or(m_blocks->sent().size()));
      m_blocks->cancel();
    } else if (m_progress.isActive()) {
      // A dump cut short leaves the preamp's memory unknown.
      m_context.forgetPreampImage();
    }
    // Only this window's hold on the output is released.
    m_lease.release();
  });
  // Closing is never refused, even in the middle of a send.
  event->accept();
}

}  // namespace vqx::ui
