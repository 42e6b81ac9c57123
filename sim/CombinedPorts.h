#pragma once

#include <memory>

#include "protocol/MidiPort.h"

namespace vqx {

// The system's MIDI devices with the simulated preamp added as one more device at the end of
// each list, so that the editor can be tried with or without hardware. Either side may be
// missing (no MIDI system here). Index -1 of the output is the system's default output, or the
// simulator when the system has no device but thru ports.
class CombinedOutputPort : public MidiOutputPort {
 public:
  CombinedOutputPort(std::unique_ptr<MidiOutputPort> system, std::unique_ptr<MidiOutputPort> sim);
  int deviceCount() override;
  QString deviceName(int index) override;
  bool isOpen() const override;
  void open(int index) override;
  void close() override;
  void send(const MidiMessage& message) override;
  std::optional<int> defaultDevice() override;

 private:
  int systemCount();
  std::unique_ptr<MidiOutputPort> m_system;
  std::unique_ptr<MidiOutputPort> m_sim;
  MidiOutputPort* m_active = nullptr;
};

class CombinedInputPort : public MidiInputPort {
  Q_OBJECT
 public:
  CombinedInputPort(std::unique_ptr<MidiInputPort> system, std::unique_ptr<MidiInputPort> sim,
                    QObject* parent = nullptr);
  int deviceCount() override;
  QString deviceName(int index) override;
  State state() const override;
  void open(int index) override;
  void close() override;
  void start() override;
  void stop() override;
  void reset() override;

 private:
  int systemCount();
  MidiInputPort& active();
  std::unique_ptr<MidiInputPort> m_system;
  std::unique_ptr<MidiInputPort> m_sim;
  MidiInputPort* m_active = nullptr;
};

}  // namespace vqx
