#include "context/EditorContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTime>

#include <algorithm>

#include "context/DevicePacing.h"
#include "core/modMain.h"
#include "protocol/RealTimeSender.h"
#include "protocol/SysExDump.h"
#include "support/SafeFile.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"

namespace vqx {

namespace {

// The classic number for a device that is missing or would not take the data.
constexpr int kDeviceUnavailable = 68;
// The edit strip's name in the log: real-time failures have always been logged under it.
constexpr const char* kRealTimeModule = "frmVQXEdit";

// Whether a new file can be made in `folder`. The permission bits alone do not tell: an
// administrator passes them, and an access list or a read-only disk refuses despite them.
bool canMakeFileIn(const QString& folder) {
  QTemporaryFile probe(folder + QStringLiteral("/.vqx-XXXXXX"));
  return probe.open();
}

// A save that failed because of its folder says which folder and what is wrong with it; the
// system's own words about the file alone ("Permission denied") leave the user guessing.
Outcome namingTheFolder(const QString& fileName, Outcome failed) {
  if (failed) return failed;
  const QString folder = QFileInfo(fileName).absolutePath();
  const QString shown = QDir::toNativeSeparators(folder);
  QString text;
  if (!QFileInfo(folder).isDir()) {
    // The nearest part of the path that is there tells a mistyped name from a file standing
    // where a folder should.
    QString part = folder;
    while (!QFileInfo::exists(part) && QFileInfo(part).absolutePath() != part) {
      part = QFileInfo(part).absolutePath();
    }
    if (part == folder) {
      text = QStringLiteral("%1 is a file, not a folder").arg(shown);
    } else if (QFileInfo::exists(part) && !QFileInfo(part).isDir()) {
      text = QStringLiteral("The folder %1 does not exist: %2 is a file")
                 .arg(shown, QDir::toNativeSeparators(part));
    } else {
      text = QStringLiteral("The folder %1 does not exist").arg(shown);
    }
  } else if (!canMakeFileIn(folder)) {
    text = QStringLiteral("The folder %1 cannot be written to").arg(shown);
  } else {
    return failed;
  }
  // Our own writers' words for a missing folder say nothing more; the system's may.
  if (failed.number != err::kPathNotFound && !failed.message.isEmpty()) {
    text += QStringLiteral(" (%1)").arg(failed.message);
  }
  failed.message = text + QLatin1Char('.');
  return failed;
}

}  // namespace

// ---- the output lease

OutputLease::OutputLease(EditorContext* context) : m_context(context) {}

OutputLease::OutputLease(OutputLease&& other) noexcept : m_context(other.m_context) {
  other.m_context = nullptr;
}

OutputLease& OutputLease::operator=(OutputLease&& other) noexcept {
  if (this != &other) {
    release();
    m_context = other.m_context;
    other.m_context = nullptr;
  }
  return *this;
}

OutputLease::~OutputLease() {
  release();
}

void OutputLease::release() {
  if (m_context) {
    EditorContext* context = m_context;
    m_context = nullptr;
    context->releaseOutput();
  }
}

// ---- the input lease

InputLease::InputLease(EditorContext* context, int device) : m_context(context), m_device(device) {}

InputLease::InputLease(InputLease&& other) noexcept
    : m_context(other.m_context), m_device(other.m_device), m_listening(other.m_listening) {
  other.m_context = nullptr;
  other.m_listening = false;
}

InputLease& InputLease::operator=(InputLease&& other) noexcept {
  if (this != &other) {
    drop();
    m_context = other.m_context;
    m_device = other.m_device;
    m_listening = other.m_listening;
    other.m_context = nullptr;
    other.m_listening = false;
  }
  return *this;
}

InputLease::~InputLease() {
  drop();
}

void InputLease::listen() {
  if (!m_context) return;
  // Whatever happens, this lease no longer waits on the port it had.
  const bool listened = m_listening;
  m_listening = false;
  m_context->listenOn(m_device, listened);
  m_listening = true;
}

void InputLease::release() {
  if (!m_context) return;
  EditorContext* context = m_context;
  const bool listened = m_listening;
  m_context = nullptr;
  m_listening = false;
  context->stopListening(listened);
}

void InputLease::drop() noexcept {
  ErrorTrap("Form.Unload", "EditorContext", [&] { release(); });
}

// ---- the context

EditorContext::EditorContext(QObject* parent)
    : QObject(parent), m_library(this), m_strip(m_library, this) {
  m_settings.LibraryPath = DefaultLibraryPath();
  m_preamp = m_library.PatchLibrary();
  connect(&m_library, &LibraryDocument::patchChanged, this, &EditorContext::patchChanged);
  connect(&m_library, &LibraryDocument::libraryReplaced, this, &EditorContext::libraryReplaced);
  connect(&m_library, &LibraryDocument::mappingChanged, this, &EditorContext::mappingChanged);

  m_recoveryTimer.setSingleShot(true);
  m_recoveryTimer.setInterval(kRecoveryDelay);
  connect(&m_recoveryTimer, &QTimer::timeout, this, &EditorContext::keepRecovery);
  connect(&m_library, &LibraryDocument::contentChanged, this, [this] {
    if (unsaved()) m_recoveryTimer.start();
  });
  connect(&m_library, &LibraryDocument::modifiedChanged, this, [this](bool modified) {
    if (!modified && !m_strip.pending()) {
      m_recoveryTimer.stop();
      dropRecovery();
    }
  });
}

EditorContext::~EditorContext() {
  // Whatever happens to the work now, the user decided it; the copy is for runs that end
  // without asking.
  m_recoveryTimer.stop();
  dropRecovery();
  m_realTimeLease.release();
  m_sender.reset();
}

void EditorContext::setSettings(const EditorSettings& settings) {
  if (settings == m_settings) return;
  m_settings = settings;
  emit settingsChanged();
}

void EditorContext::setCurrentProgram(uint8_t program) {
  if (program == m_currentProgram) return;
  m_currentProgram = program;
  emit currentProgramChanged(program);
}

void EditorContext::setPorts(std::unique_ptr<MidiInputPort> input,
                             std::unique_ptr<MidiOutputPort> output) {
  m_input = std::move(input);
  m_output = output ? std::make_unique<MonitoredOutputPort>(std::move(output), m_monitor) : nullptr;
  if (m_input) {
    connect(m_input.get(), &MidiInputPort::messages, this, &EditorContext::midiInputMessage);
    connect(m_input.get(), &MidiInputPort::error, this, &EditorContext::midiInputError);
  }
}

OutputLease EditorContext::leaseOutput() {
  if (!m_output) throw VqxError(kDeviceUnavailable, "There is no MIDI output");
  if (!m_output->isOpen()) {
    const QString& name = m_settings.MidiOutName;
    const std::optional<int> device = FindOutputDevice(*m_output, name);
    if (!device) {
      throw VqxError(kDeviceUnavailable, "MIDI output not found: " + name.toStdString());
    }
    m_output->open(*device);
  }
  ++m_leases;
  return OutputLease(this);
}

void EditorContext::renewLease(OutputLease& lease) {
  // A port that went away under its lease (a lost device) is opened afresh.
  if (lease && m_output && !m_output->isOpen()) lease.release();
  if (!lease) lease = leaseOutput();
}

void EditorContext::releaseOutput() {
  if (m_leases > 0 && --m_leases == 0 && m_output && m_output->isOpen()) {
    ErrorTrap("Form.Unload", "EditorContext", [&] { m_output->close(); });
  }
}

InputLease EditorContext::leaseInput() {
  if (!m_input) throw VqxError(err::kInvalidProperty, "There is no MIDI input");
  const QString& name = m_settings.MidiInName;
  const std::optional<int> device = FindDevice(*m_input, name);
  if (!device) {
    throw VqxError(err::kInvalidProperty, "No MIDI input named \"" + name.toStdString() + "\"");
  }
  return InputLease(this, *device);
}

void EditorContext::listenOn(int device, bool listened) {
  if (listened) --m_listeners;
  if (!m_input) throw VqxError(err::kInvalidProperty, "There is no MIDI input");
  // Opened afresh for every wait: whatever was pending belongs to the wait before.
  if (m_input->state() != MidiInputPort::Closed) m_input->close();
  m_input->open(device);
  m_input->start();
  ++m_listeners;
  beginDumpWait();
}

void EditorContext::stopListening(bool listened) {
  if (listened) --m_listeners;
  // Another window still waits on the input.
  if (m_listeners > 0) return;
  if (m_input && !m_monitorOwnsInput && m_input->state() != MidiInputPort::Closed) {
    m_input->close();
  }
  endDumpWait();
}

void EditorContext::closePorts() {
  if (m_input) {
    if (m_input->state() == MidiInputPort::Receiving) m_input->stop();
    if (m_input->state() != MidiInputPort::Closed) m_input->close();
  }
  m_sender.reset();
  if (m_output) m_output->close();
}

void EditorContext::midiInputMessage(const QList<QByteArray>& batch) {
  ErrorTrap("midiInput.Message", "mdiMain", [&] {
    // Here rather than on the port's signal: the batch must be listed before the message that
    // it makes this handler pass on to the output.
    if (m_monitor.live()) m_monitor.tapIn(batch);
    // Opened for the monitor alone: nobody waits for a dump, nothing is passed on.
    if (m_monitorOwnsInput) return;
    const bool sysex = std::any_of(batch.begin(), batch.end(), [](const QByteArray& m) {
      return !m.isEmpty() && static_cast<uint8_t>(m.front()) == 0xF0;
    });
    const DumpReception::Outcome outcome = m_reception.take(batch);
    if (sysex) emit receptionChanged();
    if (!outcome.stopInput) return;
    // Like a MIDI thru: the short message that came with the batch goes on to the preamp.
    if (outcome.forward && m_output) {
      // Held for this one message: a port nobody else holds closes again after it.
      const OutputLease lease = leaseOutput();
      m_output->send(*outcome.forward);
    }
    if (m_input && m_input->state() == MidiInputPort::Receiving) m_input->stop();
  });
}

void EditorContext::setMonitorListening(bool on) {
  m_monitorWantsInput = on;
  if (on) {
    listenForMonitor();
    return;
  }
  if (!m_monitorOwnsInput) return;
  m_monitorOwnsInput = false;
  ErrorTrap("Monitor.Unload", "EditorContext", [&] {
    if (m_input && m_input->state() != MidiInputPort::Closed) m_input->close();
  });
}

void EditorContext::beginDumpWait() {
  // The window opened the input itself, closing the monitor's.
  m_monitorOwnsInput = false;
  m_reception.restart();
}

void EditorContext::endDumpWait() {
  listenForMonitor();
}

void EditorContext::listenForMonitor() {
  if (!m_monitorWantsInput || !m_input || m_input->state() != MidiInputPort::Closed) return;
  const std::optional<int> device = FindDevice(*m_input, m_settings.MidiInName);
  if (!device) return;
  try {
    m_input->open(*device);
    m_input->start();
    m_monitorOwnsInput = true;
  } catch (const std::exception&) {
    // The monitor says the input is not listening; the device's own trouble shows where the
    // user chose it.
    if (m_input->state() != MidiInputPort::Closed) m_input->close();
  }
}

void EditorContext::midiInputError(int code, const QString& text) {
  ErrorTrap("midiInput.Error", "mdiMain", [&] {
    if (code == 0 || code == 8) return;
    if (code == kMidiSystemLost) emit deviceLost();
    emit midiError(text);
  });
}

Outcome EditorContext::AcceptDump(KeepNames names) {
  const QByteArray dump = m_reception.dump();
  m_takingFromPreamp = true;
  const Outcome taken =
      SyxToVQX(m_library, std::string_view(dump.constData(), static_cast<std::size_t>(dump.size())),
               QStringLiteral("Receive Dump"), names);
  m_takingFromPreamp = false;
  // The preamp holds what it sent, byte for byte, whatever the library made of it.
  if (taken) {
    recordDump(SysExBytes(dump.begin(), dump.end()), true);
    setPreampDiffers(false);
  }
  m_strip.show(0);
  return taken;
}

// ---- what the preamp holds

QString EditorContext::preampImageSource() const {
  return m_image ? m_imageSource : QString();
}

void EditorContext::recordDump(const SysExBytes& dump, bool received) {
  if (dump.size() != kDumpSize) return forgetPreampImage();
  m_image = dump;
  m_imageSource =
      (received ? QStringLiteral("the dump received at %1") : QStringLiteral("the dump sent at %1"))
          .arg(QTime::currentTime().toString(QStringLiteral("HH:mm")));
  emit preampImageChanged();
}

void EditorContext::recordBlock(const SysExBytes& message) {
  if (!m_image || message.size() != kBlockMessageSize) return;
  // F0 00 20 16 01, then the block as it stands in a whole dump: 01, its number, data, sum.
  // Only patch blocks travel alone.
  const int block = message[6];
  if (block < 1 || block > kPatchBlocks) return;
  std::copy(message.begin() + 5, message.begin() + 5 + static_cast<std::ptrdiff_t>(kBlockSize),
            m_image->begin() + 5 + static_cast<std::ptrdiff_t>(kBlockSize) * (block - 1));
}

void EditorContext::forgetPreampImage() {
  if (!m_image) return;
  m_image.reset();
  m_imageSource.clear();
  emit preampImageChanged();
}

void EditorContext::setPreampDiffers(bool differs) {
  if (differs == m_preampDiffers) return;
  m_preampDiffers = differs;
  emit preampDiffersChanged(differs);
}

// ---- real-time mode

void EditorContext::setRealTime(bool on) {
  if (on == m_realTime) return;
  m_realTime = on;
  if (!on) {
    // Edits still waiting would only fail on the closed port.
    m_sender.reset();
    m_realTimeLease.release();
    // Outside the mode nobody expects the preamp to follow.
    setPreampDiffers(false);
    return;
  }
  m_preamp = m_library.PatchLibrary();
  if (m_output) {
    m_sender = std::make_unique<RealTimeSender>(
        *m_output,
        [this](int block) {
          // Whatever leaves the library behind after this moment is not in the dump.
          if (block == 0) m_dumpBuiltAt = m_behindCount;
          return VQXToSysEx(m_library, static_cast<uint8_t>(block));
        },
        // Read when the block has gone out, so that the program the MIDI board chose in the
        // meantime is the one the preamp comes back to.
        [this] { return ProgramChange(m_settings.MidiChannel, m_currentProgram); });
    connect(m_sender.get(), &RealTimeSender::busyChanged, this, &EditorContext::realTimeBusy);
    connect(m_sender.get(), &RealTimeSender::sent, this,
            [this](int block, const SysExBytes& message) {
              if (block != 0) return recordBlock(message);
              recordDump(message);
              if (m_dumpBuiltAt == m_behindCount) setPreampDiffers(false);
              emit wholeLibrarySent();
            });
    connect(m_sender.get(), &RealTimeSender::failed, this, [this](const QString& reason) {
      oError().SimpleError(kDeviceUnavailable, reason.toStdString(), "SendRealTimeEdit",
                           kRealTimeModule);
      emit realTimeBusy(false);
    });
  }
  // Last: without its output the mode still runs, and each edit says what is missing.
  m_realTimeLease = leaseOutput();
}

void EditorContext::LiveEdit(int n, PatchField field, int value) {
  m_library.beginLive();
  struct End {
    LibraryDocument& library;
    ~End() { library.endLive(); }
  } end{m_library};
  m_library.setValue(n, field, value);
}

void EditorContext::SendRealTimeEdit(int patch, PatchField field) {
  if (!m_sender) throw VqxError(kDeviceUnavailable, "There is no MIDI output");
  // The port went away under the mode (the device was lost, or never found): try again. When
  // it cannot be had, the send itself fails and says so, as a send to a lost device does.
  try {
    renewLease(m_realTimeLease);
  } catch (const VqxError&) {
  }
  m_sender->setProgramPause(StoredPacing(m_settings.MidiOutName).programPauseMs);
  m_sender->edit(patch, field);
}

void EditorContext::SendWholeLibrary() {
  if (!m_sender) throw VqxError(kDeviceUnavailable, "There is no MIDI output");
  try {
    renewLease(m_realTimeLease);
  } catch (const VqxError&) {
  }
  m_preamp = m_library.PatchLibrary();
  m_sender->sendWhole();
}

void EditorContext::preampCaughtUp(const SysExBytes& sent) {
  // Only when nothing changed while it was on its way.
  if (sent == VQXToSysEx(m_library, 0)) setPreampDiffers(false);
}

void EditorContext::leftBehind() {
  ++m_behindCount;
  setPreampDiffers(true);
  // One question for one change, however many patches it touched.
  if (m_behindPending) return;
  m_behindPending = true;
  QTimer::singleShot(0, this, [this] {
    m_behindPending = false;
    if (m_realTime && m_preampDiffers) emit preampBehind();
  });
}

void EditorContext::patchChanged(int n, PatchField field) {
  if (!m_realTime) return;
  // The preamp keeps no names.
  if (field == PatchField::Name) return;
  if (m_takingFromPreamp) {
    m_preamp[n] = m_library.patch(n);
    return;
  }
  if (!m_library.changeIsLive()) return leftBehind();
  const PatchRecord before = m_preamp[n];
  m_preamp[n] = m_library.patch(n);
  ErrorTrap("SendRealTimeEdit", kRealTimeModule, [&] {
    if (field == PatchField::All) {
      sendDifferences(n, before, m_preamp[n]);
    } else {
      SendRealTimeEdit(n, field);
    }
  });
}

void EditorContext::sendDifferences(int n, const PatchRecord& before, const PatchRecord& after) {
  // Each value that differs, as its own edit would; the sender sends each block once, in the
  // order it first hears of it: the numbers first, as the strips show them, then the byte the
  // channel and Bass Shift share.
  for (const bool numbers : {true, false}) {
    for (const PatchFieldInfo& f : kPatchFields) {
      if (f.slotByte < 0 || (f.kind == FieldKind::Number) != numbers) continue;
      if (f.get(before) != f.get(after)) SendRealTimeEdit(n, f.field);
    }
  }
}

void EditorContext::mappingChanged() {
  // The mapping table never travels alone: only the whole library brings it to the preamp.
  if (m_realTime && !m_takingFromPreamp) leftBehind();
}

void EditorContext::libraryReplaced() {
  if (!m_realTime) return;
  if (m_takingFromPreamp) {
    m_preamp = m_library.PatchLibrary();
    return;
  }
  // Even a change back to what the preamp was last known to hold: a dump on its way may
  // already carry something else.
  leftBehind();
}

// ---- file commands

Outcome EditorContext::Load(const QString& fileName) {
  const Outcome loaded = ReadVQX(m_library, fileName);
  if (loaded) m_strip.show(0);
  return loaded;
}

Outcome EditorContext::Save(const QString& fileName) {
  return namingTheFolder(fileName, WriteVQX(m_library, fileName));
}

Outcome EditorContext::ImportSysEx(const QString& fileName, KeepNames names) {
  const Outcome read = ReadSYX(m_library, fileName, names);
  if (read) m_strip.show(0);
  return read;
}

Outcome EditorContext::ExportSysEx(const QString& fileName) {
  return namingTheFolder(fileName, WriteSYX(m_library, fileName, 0));
}

Outcome EditorContext::ExportSpreadsheet(const QString& fileName) {
  return namingTheFolder(fileName, WriteXLS(m_library, fileName));
}

Outcome EditorContext::ImportPatch(const QString& fileName) {
  PatchRecord PatchBuffer;
  const Outcome read = ReadVQE(fileName, PatchBuffer);
  if (read) m_strip.take(m_strip.number(), PatchBuffer);
  return read;
}

Outcome EditorContext::ExportPatch(const QString& fileName) {
  return namingTheFolder(fileName, WritePatchFile(fileName, m_strip.patch()));
}

// ---- crash recovery

QString EditorContext::RecoveryFolder() {
  return RecoveryStore::Folder();
}

QString EditorContext::recoveryFile() const {
  return m_recovery.ownCopy();
}

std::vector<RecoveryCopy> EditorContext::WaitingRecoveries() {
  std::vector<RecoveryCopy> copies;
  ErrorTrap("WaitingRecoveries", "EditorContext", [&] { copies = m_recovery.claimWaiting(); });
  return copies;
}

void EditorContext::keepRecovery() {
  if (!m_library.isModified()) return;
  FileStatus status;
  const bool ran = ErrorTrap("keepRecovery", "EditorContext", [&] {
    status =
        m_recovery.keep(m_library.PatchLibrary(), m_library.MappingTable(), m_library.fileName());
  });
  if (ran && status.ok()) {
    m_recoveryFailureTold = false;
    return;
  }
  // Once, not at every change: the user knows, and the log has it.
  if (m_recoveryFailureTold) return;
  m_recoveryFailureTold = true;
  if (ran) {
    oError().SimpleError(status.number, status.reason.toStdString(), "keepRecovery",
                         "EditorContext");
  }
  const QString reason = ran ? status.reason : QStringLiteral("see the error log");
  emit recoveryFailed(
      QStringLiteral("The recovery copy of the library cannot be kept: %1.\n\nUntil it can, a "
                     "crash would lose the changes that are not saved. Save the library to keep "
                     "them.")
          .arg(reason));
}

bool EditorContext::RestoreRecovery(RecoveryCopy& copy) {
  PatchLibraryTable patches;
  MappingTableTable mapping;
  QString fileName;
  if (!RecoveryStore::read(copy, patches, mapping, fileName)) return false;
  // The copy becomes this editor's own: it is kept, and rewritten, in its place.
  m_recovery.adopt(std::move(copy));
  m_library.restore(patches, mapping, fileName);
  m_strip.show(0);
  keepRecovery();
  return true;
}

void EditorContext::DiscardRecovery(RecoveryCopy& copy) {
  ErrorTrap("DiscardRecovery", "EditorContext", [&] { RecoveryStore::discard(copy); });
}

void EditorContext::dropRecovery() {
  ErrorTrap("dropRecovery", "EditorContext", [&] { m_recovery.drop(); });
}

}  // namespace vqx
