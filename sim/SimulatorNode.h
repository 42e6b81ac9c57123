#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

#include "protocol/RtMidiPorts.h"
#include "sim/SimulatedVqx.h"

namespace vqx {

// The simulated preamp on real MIDI ports of its own ("NAME:in" and "NAME Out:out" on JACK), so
// that other programs, this one included, talk to it as to the device.
class SimulatorNode : public QObject {
  Q_OBJECT
 public:
  SimulatorNode(const QString& api, const QString& name, int channel = 1,
                QObject* parent = nullptr);
  ~SimulatorNode() override;

  SimulatedVqx& device() { return m_device; }
  double now() const;
  // Brings the wire up to the clock.
  void settle();
  void sendDump();

 signals:
  // A message came through the wire into the preamp.
  void received(const SimulatedVqx::Received& message);
  // What the preamp sent could not leave it (its output is gone with the MIDI system).
  void answerLost(const QString& reason);

 private:
  SimulatedVqx m_device;
  std::unique_ptr<RtMidiInputPort> m_in;
  std::unique_ptr<RtMidiOutputPort> m_out;
  QElapsedTimer m_clock;
  QTimer m_wire;
  double m_lastReported = -1;
};

}  // namespace vqx
