#include "sim/SimulatorNode.h"

namespace vqx {

SimulatorNode::SimulatorNode(const QString& api, const QString& name, int channel, QObject* parent)
    : QObject(parent), m_device(channel) {
  m_clock.start();
  m_in = std::make_unique<RtMidiInputPort>(api, name);
  // Each port is a client of its own on JACK; distinct names keep them from being renumbered.
  m_out = std::make_unique<RtMidiOutputPort>(api, name + QStringLiteral(" Out"));
  m_in->openVirtual(QStringLiteral("in"));
  m_in->start();
  m_out->openVirtual(QStringLiteral("out"));
  m_device.setOutput([this](const std::vector<uint8_t>& bytes) {
    // A preamp whose cable is gone plays on; what it says just does not arrive. The output is
    // called from the wire's timer as well, where nothing could take the failure.
    try {
      m_out->send(bytes);
    } catch (const std::exception& e) {
      emit answerLost(QString::fromStdString(e.what()));
    }
  });
  connect(m_in.get(), &MidiInputPort::messages, this, [this](const QList<QByteArray>& batch) {
    for (const QByteArray& message : batch) {
      m_device.receive(MidiMessage(message.begin(), message.end()), now());
    }
    settle();
    if (!m_wire.isActive()) m_wire.start();
  });
  m_wire.setTimerType(Qt::PreciseTimer);
  m_wire.setInterval(2);
  connect(&m_wire, &QTimer::timeout, this, [this] {
    settle();
    if (m_device.buffered() == 0) m_wire.stop();
  });
}

SimulatorNode::~SimulatorNode() = default;

double SimulatorNode::now() const {
  return static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
}

void SimulatorNode::settle() {
  m_device.advanceTo(now());
  const auto& log = m_device.log();
  // The log keeps a bounded tail; report what is new since the last look.
  std::size_t fresh = 0;
  for (auto it = log.rbegin(); it != log.rend() && it->time > m_lastReported; ++it) ++fresh;
  for (std::size_t i = log.size() - fresh; i < log.size(); ++i) emit received(log[i]);
  if (fresh > 0) m_lastReported = log.back().time;
}

void SimulatorNode::sendDump() {
  m_device.sendDump();
}

}  // namespace vqx
