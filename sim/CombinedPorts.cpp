/*
 * Merges the system's MIDI ports and the simulator's into one device list: system devices first,
 * simulator devices after, shifted by the system count. The system count is asked for again on
 * every call, so indices follow the system as it appears or goes away. Opening checks the index,
 * closes whatever was open, then records which side is active and opens it with the side's own
 * index. Later calls go to that side alone.
 */
#include "sim/CombinedPorts.h"

#include "support/VqxError.h"

namespace vqx {

namespace {

// A system that cannot even count its devices (no sequencer, no JACK server) has none.
template <typename Port>
int countOf(Port* port) {
  // A count that raises becomes 0. With three system devices the simulator is index 3; when the
  // system goes away it becomes 0.
  if (!port) return 0;
  try {
    return port->deviceCount();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

CombinedOutputPort::CombinedOutputPort(std::unique_ptr<MidiOutputPort> system,
                                       std::unique_ptr<MidiOutputPort> sim)
    : m_system(std::move(system)), m_sim(std::move(sim)) {}

int CombinedOutputPort::systemCount() {
  return countOf(m_system.get());
}

int CombinedOutputPort::deviceCount() {
  return systemCount() + (m_sim ? m_sim->deviceCount() : 0);
}

QString CombinedOutputPort::deviceName(int index) {
  const int system = systemCount();
  // For the default index, the name comes from the system when it has devices, otherwise from the
  // simulator, and the index is passed on unchanged.
  if (index == kDefaultOutputIndex) {
    if (system > 0) return m_system->deviceName(index);
    if (m_sim) return m_sim->deviceName(index);
  } else if (index >= 0 && index < system) {
    return m_system->deviceName(index);
  } else if (m_sim && index >= system && index - system < m_sim->deviceCount()) {
    return m_sim->deviceName(index - system);
  }
  throw VqxError(err::kInvalidProperty, "No MIDI output " + std::to_string(index));
}

bool CombinedOutputPort::isOpen() const {
  return m_active && m_active->isOpen();
}

void CombinedOutputPort::open(int index) {
  // Called only for its exception: an invalid index raises before the open port is closed.
  deviceName(index);
  // Closing first keeps at most one side open.
  close();
  const int system = systemCount();
  if (index == kDefaultOutputIndex) {
    // defaultDevice already returns a combined index, so the same split applies below.
    const std::optional<int> chosen = defaultDevice();
    if (!chosen) throw VqxError(68, kNoDefaultOutput);
    index = *chosen;
  }
  if (index < system) {
    m_active = m_system.get();
    m_active->open(index);
  } else {
    m_active = m_sim.get();
    m_active->open(index - system);
  }
}

std::optional<int> CombinedOutputPort::defaultDevice() {
  if (m_system && systemCount() > 0) {
    if (const std::optional<int> chosen = m_system->defaultDevice()) return chosen;
  }
  if (m_sim) {
    // The simulator's default is shifted by the system count: with two system devices, its 0
    // becomes 2.
    if (const std::optional<int> chosen = m_sim->defaultDevice()) return systemCount() + *chosen;
  }
  return std::nullopt;
}

void CombinedOutputPort::close() {
  if (m_active) m_active->close();
  // Clearing m_active makes isOpen false, so send raises until the next open.
  m_active = nullptr;
}

void CombinedOutputPort::send(const MidiMessage& message) {
  if (!isOpen()) throw VqxError(68, "The MIDI output is not open");
  m_active->send(message);
}

CombinedInputPort::CombinedInputPort(std::unique_ptr<MidiInputPort> system,
                                     std::unique_ptr<MidiInputPort> sim, QObject* parent)
    : MidiInputPort(parent), m_system(std::move(system)), m_sim(std::move(sim)) {
  // Both sides are connected once here and filtered when they emit, so a side that is not the open
  // one stays silent.
  for (MidiInputPort* port : {m_system.get(), m_sim.get()}) {
    if (!port) continue;
    // Only the device that is open speaks for this port.
    connect(port, &MidiInputPort::messages, this, [this, port](const QList<QByteArray>& batch) {
      if (port == m_active) emit messages(batch);
    });
    connect(port, &MidiInputPort::error, this, [this, port](int code, const QString& text) {
      if (port == m_active) emit error(code, text);
    });
  }
}

int CombinedInputPort::systemCount() {
  return countOf(m_system.get());
}

int CombinedInputPort::deviceCount() {
  return systemCount() + (m_sim ? m_sim->deviceCount() : 0);
}

QString CombinedInputPort::deviceName(int index) {
  const int system = systemCount();
  if (index >= 0 && index < system) return m_system->deviceName(index);
  if (m_sim && index >= system && index - system < m_sim->deviceCount()) {
    return m_sim->deviceName(index - system);
  }
  throw VqxError(err::kInvalidProperty, "No MIDI input " + std::to_string(index));
}

MidiInputPort::State CombinedInputPort::state() const {
  return m_active ? m_active->state() : Closed;
}

MidiInputPort& CombinedInputPort::active() {
  if (!m_active) throw VqxError(68, "The MIDI input is not open");
  return *m_active;
}

void CombinedInputPort::open(int index) {
  // Called only for its exception: an invalid index raises before the current input is closed.
  deviceName(index);
  close();
  const int system = systemCount();
  if (index < system) {
    m_active = m_system.get();
    m_active->open(index);
  } else {
    m_active = m_sim.get();
    m_active->open(index - system);
  }
}

void CombinedInputPort::close() {
  if (m_active) m_active->close();
  m_active = nullptr;
}

void CombinedInputPort::start() {
  active().start();
}

void CombinedInputPort::stop() {
  active().stop();
}

void CombinedInputPort::reset() {
  // Unlike start and stop, reset does nothing when no input is open.
  if (m_active) m_active->reset();
}

}  // namespace vqx
