#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/IncomingMessages.h"
#include "protocol/MidiPort.h"

class RtMidiIn;
class RtMidiOut;

namespace vqx {

// The MIDI systems this build can talk to ("alsa", "jack", ...).
QStringList AvailableMidiApis();
// The system to use: the one asked for (an argument, or the VQX_MIDI_API setting), otherwise
// ALSA where a sequencer exists and JACK elsewhere. Raises for a name this build lacks.
QString ResolveMidiApi(const QString& requested = {});
// Why the MIDI system `api` cannot be reached now ("no JACK server is running"); empty when it
// can, as far as can be told without trying.
QString MidiSystemProblem(const QString& api);

// The version of the MIDI library this program runs on.
QString MidiLibraryVersion();

class RtMidiOutputPort : public MidiOutputPort {
 public:
  explicit RtMidiOutputPort(const QString& api, const QString& clientName = "VQX-Editor");
  ~RtMidiOutputPort() override;

  int deviceCount() override;
  QString deviceName(int index) override;
  bool isOpen() const override { return m_open && !lost(); }
  void open(int index) override;
  void close() override;
  void send(const MidiMessage& message) override;
  // A port of our own that other programs connect to.
  void openVirtual(const QString& name);

 private:
  // The MIDI library's object, made anew when the one we had went with its MIDI system; none
  // while the system is missing.
  RtMidiOut* midi();
  // The same, raising the reason when the system is missing.
  RtMidiOut& present();
  // A new port asks the system afresh; later calls may take a missing answer given a moment ago.
  void make(bool askAgain);
  // True when the object was made before the JACK server it talked to went away.
  bool lost() const;
  void letGo();

  QString m_api;
  QString m_clientName;
  bool m_jack = false;
  int m_era = 0;
  std::unique_ptr<RtMidiOut> m_out;
  bool m_open = false;
  bool m_gone = false;
  // What RtMidi's error callback said during the last call.
  std::string m_failure;
};

class RtMidiInputPort : public MidiInputPort {
  Q_OBJECT
 public:
  explicit RtMidiInputPort(const QString& api, const QString& clientName = "VQX-Editor",
                           QObject* parent = nullptr);
  ~RtMidiInputPort() override;

  int deviceCount() override;
  QString deviceName(int index) override;
  State state() const override { return lost() ? Closed : m_state; }
  void open(int index) override;
  void close() override;
  void start() override;
  void stop() override;
  void reset() override;
  void openVirtual(const QString& name);

  // Called on the MIDI system's own thread.
  void enqueue(const unsigned char* bytes, std::size_t size);
  void reportError(int code, const QString& text);

  // Where incoming messages wait for the user-interface thread.
  const IncomingIntake& intake() const { return m_intake; }

 private:
  void arrived(const QList<QByteArray>& batch);

  RtMidiIn* midi();
  RtMidiIn& present();
  void make(bool askAgain);
  bool lost() const;
  void letGo();
  void serverLost();

  QString m_api;
  QString m_clientName;
  bool m_jack = false;
  int m_era = 0;
  bool m_gone = false;
  std::unique_ptr<RtMidiIn> m_in;
  State m_state = Closed;
  IncomingIntake m_intake;
};

}  // namespace vqx
