#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "protocol/MidiPort.h"
#include "sim/SimulatedVqx.h"

namespace vqx {

inline constexpr const char* kSimulatorName = "VQX-1 Simulator";

// Runs the simulated preamp in this program on the wall clock: what the output port sends
// reaches its wire at once, and what it sends back arrives at the input port.
class SimulatorHost : public QObject {
  Q_OBJECT
 public:
  explicit SimulatorHost(int channel = 1, QObject* parent = nullptr);

  SimulatedVqx& device() { return m_device; }
  // Seconds since the host started.
  double now() const;
  void deliver(const MidiMessage& bytes);
  // Lets the wire catch up with the clock.
  void settle();
  // The user's "dump" button on the preamp.
  void requestDump();

 signals:
  void sent(const QByteArray& message);
  // Something reached the preamp (its log grew).
  void received();

 private:
  void tick();

  SimulatedVqx m_device;
  QElapsedTimer m_clock;
  QTimer m_wire;
};

class SimulatorOutputPort : public MidiOutputPort {
 public:
  explicit SimulatorOutputPort(SimulatorHost& host) : m_host(host) {}
  int deviceCount() override { return 1; }
  QString deviceName(int index) override;
  bool isOpen() const override { return m_open; }
  void open(int index) override;
  void close() override { m_open = false; }
  void send(const MidiMessage& message) override;

 private:
  SimulatorHost& m_host;
  bool m_open = false;
};

class SimulatorInputPort : public MidiInputPort {
  Q_OBJECT
 public:
  explicit SimulatorInputPort(SimulatorHost& host, QObject* parent = nullptr);
  int deviceCount() override { return 1; }
  QString deviceName(int index) override;
  State state() const override { return m_state; }
  void open(int index) override;
  void close() override { m_state = Closed; }
  void start() override;
  void stop() override {
    if (m_state == Receiving) m_state = Open;
  }
  void reset() override { stop(); }

 private:
  State m_state = Closed;
};

}  // namespace vqx
