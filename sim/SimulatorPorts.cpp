/*
 * Runs the simulated preamp inside the program behind two port objects. SimulatorOutputPort::send
 * hands bytes to SimulatorHost::deliver, which queues them on the device's wire at the host clock
 * and starts a 5 ms timer; each tick lets the wire catch up and stops the timer once nothing is
 * buffered. What the device transmits comes out as the host's sent signal, which
 * SimulatorInputPort passes on as messages only while it is receiving.
 */
#include "sim/SimulatorPorts.h"

#include "support/VqxError.h"

namespace vqx {

SimulatorHost::SimulatorHost(int channel, QObject* parent) : QObject(parent), m_device(channel) {
  m_clock.start();
  m_device.setOutput([this](const std::vector<uint8_t>& bytes) {
    const QByteArray message(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
    // Handed over from the event loop, as a real input would.
    QMetaObject::invokeMethod(
        this, [this, message] { emit sent(message); }, Qt::QueuedConnection);
  });
  m_wire.setTimerType(Qt::PreciseTimer);
  m_wire.setInterval(5);
  connect(&m_wire, &QTimer::timeout, this, &SimulatorHost::tick);
}

double SimulatorHost::now() const {
  return static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
}

void SimulatorHost::deliver(const MidiMessage& bytes) {
  m_device.receive(bytes, now());
  if (!m_wire.isActive()) m_wire.start();
}

void SimulatorHost::settle() {
  const std::size_t before = m_device.log().size();
  const double last = m_device.log().empty() ? -1 : m_device.log().back().time;
  m_device.advanceTo(now());
  // The log is capped, so once it is full a new entry leaves its size unchanged; a changed time on
  // its last entry then shows that something arrived.
  if (m_device.log().size() != before ||
      (!m_device.log().empty() && m_device.log().back().time != last)) {
    emit received();
  }
}

void SimulatorHost::tick() {
  settle();
  if (m_device.buffered() == 0) m_wire.stop();
}

void SimulatorHost::requestDump() {
  m_device.sendDump();
}

QString SimulatorOutputPort::deviceName(int index) {
  // Only indices from kDefaultOutputIndex up to 0 exist; any other index throws.
  if (index < kDefaultOutputIndex || index > 0)
    throw VqxError(err::kInvalidProperty, "No MIDI output " + std::to_string(index));
  // As on a real system, the default output is listed first; here it is the simulator too.
  if (index == kDefaultOutputIndex) return QString::fromLatin1(kDefaultOutputName);
  return QString::fromLatin1(kSimulatorName);
}

void SimulatorOutputPort::open(int index) {
  // Called only for its check, so a bad index throws before the port counts as open.
  deviceName(index);
  m_open = true;
}

void SimulatorOutputPort::send(const MidiMessage& message) {
  if (!m_open) throw VqxError(68, "The MIDI output is not open");
  m_host.deliver(message);
}

SimulatorInputPort::SimulatorInputPort(SimulatorHost& host, QObject* parent)
    : MidiInputPort(parent) {
  connect(&host, &SimulatorHost::sent, this, [this](const QByteArray& message) {
    // A closed port, or one opened but not started, drops what the device sends.
    if (m_state == Receiving) emit messages({message});
  });
}

QString SimulatorInputPort::deviceName(int index) {
  if (index != 0) throw VqxError(err::kInvalidProperty, "No MIDI input " + std::to_string(index));
  return QString::fromLatin1(kSimulatorName);
}

void SimulatorInputPort::open(int index) {
  deviceName(index);
  m_state = Open;
}

void SimulatorInputPort::start() {
  if (m_state == Closed) throw VqxError(68, "The MIDI input is not open");
  m_state = Receiving;
}

}  // namespace vqx
