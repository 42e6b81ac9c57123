#include "context/EditorContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

#include "core/modMain.h"
#include "protocol/RealTimeSender.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "support/SafeFile.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"

namespace vqx {

namespace {

// The classic number for a device that is missing or would not take the data.
constexpr int kDeviceUnavailable = 68;
// The edit strip's name in the log: real-time failures have always been logged under it.
constexpr const char* kRealTimeModule = "frmVQXEdit";

QString recoveryNameFile() {
  return EditorContext::RecoveryFile() + QStringLiteral(".name");
}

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

// ---- the context

EditorContext::EditorContext(QObject* parent)
    : QObject(parent), m_library(this), m_strip(m_library, this) {
  m_settings.LibraryPath = DefaultLibraryPath();
  m_preamp = m_library.PatchLibrary();
  connect(&m_library, &LibraryDocument::patchChanged, this, &EditorContext::patchChanged);
  connect(&m_library, &LibraryDocument::libraryReplaced, this, &EditorContext::libraryReplaced);

  m_recoveryTimer.setSingleShot(true);
  m_recoveryTimer.setInterval(kRecoveryDelay);
  connect(&m_recoveryTimer, &QTimer::timeout, this, &EditorContext::keepRecovery);
  connect(&m_library, &LibraryDocument::contentChanged, this, [this] {
    if (unsaved()) m_recoveryTimer.start();
  });
  connect(&m_library, &LibraryDocument::modifiedChanged, this, [this](bool modified) {
    if (!modified && !m_strip.pending()) {
      m_recoveryTimer.stop();
      DiscardRecovery();
    }
  });
}

EditorContext::~EditorContext() {
  // Whatever happens to the work now, the user decided it; the copy is for runs that end
  // without asking.
  m_recoveryTimer.stop();
  DiscardRecovery();
  m_realTimeLease.release();
  m_sender.reset();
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
  const Outcome taken =
      SyxToVQX(m_library, std::string_view(dump.constData(), static_cast<std::size_t>(dump.size())),
               QStringLiteral("Receive Dump"), names);
  // The preamp holds what it sent, byte for byte, whatever the library made of it.
  if (taken) recordDump(SysExBytes(dump.begin(), dump.end()));
  m_strip.show(0);
  return taken;
}

// ---- what the preamp holds

std::optional<SysExBytes> EditorContext::preampImage() {
  if (m_simulator && m_settings.MidiOutName == QLatin1String(kSimulatorName)) {
    // What is still on its wire counts: it arrives before anything sent after this.
    m_simulator->settle();
    return m_simulator->device().dump();
  }
  return m_image;
}

void EditorContext::recordDump(const SysExBytes& dump) {
  if (dump.size() != kDumpSize) return forgetPreampImage();
  const bool was = m_image.has_value();
  m_image = dump;
  if (!was) emit preampImageChanged();
}

void EditorContext::recordBlock(const SysExBytes& message) {
  if (!m_image || message.size() != kBlockMessageSize) return;
  // F0 00 20 16 01, then the block as it stands in a whole dump: 01, its number, data, sum.
  const int block = message[6];
  if (block < 1 || block > kDumpBlocks) return;
  std::copy(message.begin() + 5, message.begin() + 5 + static_cast<std::ptrdiff_t>(kBlockSize),
            m_image->begin() + 5 + static_cast<std::ptrdiff_t>(kBlockSize) * (block - 1));
}

void EditorContext::forgetPreampImage() {
  if (!m_image) return;
  m_image.reset();
  emit preampImageChanged();
}

// ---- real-time mode

void EditorContext::setRealTime(bool on) {
  if (on == m_realTime) return;
  m_realTime = on;
  if (!on) {
    // Edits still waiting would only fail on the closed port.
    m_sender.reset();
    m_realTimeLease.release();
    return;
  }
  m_preamp = m_library.PatchLibrary();
  if (m_output) {
    m_sender = std::make_unique<RealTimeSender>(
        *m_output,
        [this](int block) {
          m_realTimeBlock = VQXToSysEx(m_library, static_cast<uint8_t>(block));
          return m_realTimeBlock;
        },
        // Read when the block has gone out, so that the program the MIDI board chose in the
        // meantime is the one the preamp comes back to.
        [this] {
          recordBlock(m_realTimeBlock);
          return ProgramChange(m_settings.MidiChannel, CurrentProgram);
        });
    connect(m_sender.get(), &RealTimeSender::busyChanged, this, &EditorContext::realTimeBusy);
    connect(m_sender.get(), &RealTimeSender::failed, this, [this](const QString& reason) {
      oError().SimpleError(kDeviceUnavailable, reason.toStdString(), "SendRealTimeEdit",
                           kRealTimeModule);
      emit realTimeBusy(false);
    });
  }
  // Last: without its output the mode still runs, and each edit says what is missing.
  m_realTimeLease = leaseOutput();
}

void EditorContext::SendRealTimeEdit(int patch, PatchField field) {
  if (!m_sender) throw VqxError(kDeviceUnavailable, "There is no MIDI output");
  // The port went away under the mode (the device was lost, or never found): try again. When
  // it cannot be had, the send itself fails and says so, as a send to a lost device does.
  try {
    renewLease(m_realTimeLease);
  } catch (const VqxError&) {
  }
  m_sender->edit(patch, field);
}

void EditorContext::patchChanged(int n, PatchField field) {
  if (!m_realTime) return;
  const PatchRecord before = m_preamp[n];
  m_preamp[n] = m_library.patch(n);
  // The preamp keeps no names.
  if (field == PatchField::Name) return;
  ErrorTrap("SendRealTimeEdit", kRealTimeModule, [&] {
    if (field == PatchField::All) {
      sendDifferences(n, before, m_preamp[n]);
    } else {
      SendRealTimeEdit(n, field);
    }
  });
}

void EditorContext::sendDifferences(int n, const PatchRecord& before, const PatchRecord& after) {
  // Each value that differs, as its own edit would; the sender sends each block once.
  for (const PatchParam& p : kPatchParams) {
    if (before.*(p.member) != after.*(p.member)) SendRealTimeEdit(n, p.field);
  }
  if (before.bytChannel != after.bytChannel || before.bolBassShift != after.bolBassShift) {
    SendRealTimeEdit(n, PatchField::Channel);
  }
}

void EditorContext::libraryReplaced() {
  if (!m_realTime) return;
  const PatchLibraryTable before = m_preamp;
  m_preamp = m_library.PatchLibrary();
  ErrorTrap("SendRealTimeEdit", kRealTimeModule, [&] {
    for (int n = 0; n < kPatchCount; ++n) sendDifferences(n, before[n], m_preamp[n]);
  });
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
  const PatchRecord& p = m_strip.patch();
  PatchStripValues strip;
  strip.name = p.strName;
  strip.channel = p.bytChannel;
  strip.bassShift = p.bolBassShift;
  strip.volume = p.bytVolume;
  strip.gain = p.bytGain;
  strip.bass = p.bytBass;
  strip.middle = p.bytMiddle;
  strip.treble = p.bytTreble;
  strip.presence = p.bytPresence;
  strip.effect = p.bytEffect;
  return namingTheFolder(fileName, WriteVQE(fileName, strip));
}

// ---- crash recovery

QString EditorContext::RecoveryFile() {
  // Beside the error log, in the per-user data folder.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Corvane Amplification/VQX-Editor/recovery.vqx");
}

bool EditorContext::RecoveryWaiting() {
  return QFile::exists(RecoveryFile());
}

void EditorContext::keepRecovery() {
  if (!m_library.isModified()) return;
  ErrorTrap("keepRecovery", "EditorContext", [&] {
    QDir().mkpath(QFileInfo(RecoveryFile()).absolutePath());
    const QByteArray name = m_library.fileName().toUtf8();
    if (const FileStatus status = WriteWholeFile(recoveryNameFile(), name); !status.ok()) {
      throw VqxError(status.number, status.reason.toStdString());
    }
    const Outcome written =
        WriteLibraryFile(RecoveryFile(), m_library.PatchLibrary(), m_library.MappingTable());
    if (!written) throw VqxError(written.number, written.message.toStdString());
  });
}

bool EditorContext::RestoreRecovery() {
  PatchLibraryTable patches;
  MappingTableTable mapping;
  if (!ReadLibraryFile(RecoveryFile(), patches, mapping)) return false;
  QString fileName;
  QFile nameFile(recoveryNameFile());
  if (nameFile.open(QIODevice::ReadOnly)) fileName = QString::fromUtf8(nameFile.read(4096));
  m_library.restore(patches, mapping, fileName);
  m_strip.show(0);
  // Kept again from the restored library, under the same name, at the next change or now.
  keepRecovery();
  return true;
}

void EditorContext::DiscardRecovery() {
  QFile::remove(RecoveryFile());
  QFile::remove(recoveryNameFile());
}

}  // namespace vqx
