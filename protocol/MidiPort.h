#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vqx {

using MidiMessage = std::vector<uint8_t>;

// The output list's first entry: the system's default output device.
inline constexpr int kDefaultOutputIndex = -1;
// The name every output component gives its default output.
inline constexpr const char* kDefaultOutputName = "Default MIDI Output";

// Whether an output is a thru port, which passes what it gets on to whatever listens to it
// ("Midi Through" and the like): nothing sent there reaches a preamp by itself.
bool IsThruPort(const QString& name);

// The failure of opening the default output when every output is a thru port.
inline constexpr const char* kNoDefaultOutput =
    "No MIDI output for the default: every output is a thru port";

// One MIDI output. Devices are listed by index; -1 is the system's default output, which the
// port resolves to its first device that is no thru port. Failures are raised as VqxError.
class MidiOutputPort {
 public:
  virtual ~MidiOutputPort() = default;
  virtual int deviceCount() = 0;
  virtual QString deviceName(int index) = 0;
  virtual bool isOpen() const = 0;
  virtual void open(int index) = 0;
  virtual void close() = 0;
  // One whole message: a short message or a system-exclusive message from F0 to F7.
  virtual void send(const MidiMessage& message) = 0;
  // The device the default output stands for; nothing when every device is a thru port.
  virtual std::optional<int> defaultDevice();
};

// The code of MidiInputPort::error when the MIDI system went away and the devices with it: the
// ports are closed, and what was on its way may not have arrived.
inline constexpr int kMidiSystemLost = 68;

// One MIDI input. Whole messages arrive on the user-interface thread, in batches of what was
// pending, while the port is receiving.
class MidiInputPort : public QObject {
  Q_OBJECT
 public:
  enum State { Closed = 0, Open = 1, Receiving = 2 };

  using QObject::QObject;
  virtual int deviceCount() = 0;
  virtual QString deviceName(int index) = 0;
  virtual State state() const = 0;
  virtual void open(int index) = 0;
  virtual void close() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  // Ends reception and forgets whatever is pending.
  virtual void reset() = 0;

 signals:
  void messages(const QList<QByteArray>& pending);
  void error(int code, const QString& text);
};

// The index of the device whose name is exactly `name`, searching upward from 0 and stopping
// after the last device the port reports; nothing when no device has that name.
template <typename Port>
std::optional<int> FindDevice(Port& port, const QString& name) {
  const int count = port.deviceCount();
  for (int i = 0; i < count; ++i) {
    if (port.deviceName(i) == name) return i;
  }
  return std::nullopt;
}

// The same for an output, where the default device (-1) may be chosen by its name too.
std::optional<int> FindOutputDevice(MidiOutputPort& port, const QString& name);

// A program change on a MIDI channel 1 to 16.
MidiMessage ProgramChange(int channel, int program);

// How long a message takes on a 31250-baud wire: 320 microseconds a byte.
inline constexpr int64_t kMicrosecondsPerByte = 320;
inline int64_t WireMicroseconds(std::size_t bytes) {
  return static_cast<int64_t>(bytes) * kMicrosecondsPerByte;
}

}  // namespace vqx
