#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "protocol/MidiPort.h"

namespace vqx {

// What happens to the messages that arrive while the receive window waits for the preamp's dump.
// Each system-exclusive message becomes ReceivedDump and is judged: the preamp's dump offers
// OK, anything else is reported as foreign. After a batch once something has been received
// since the wait began, the input stops and a short message that came with the batch is passed
// on to the output, as a MIDI thru would.
class DumpReception {
 public:
  static constexpr const char* kReceiving = "Receiving Data...";
  static constexpr const char* kReceived = "SysEx Received";
  static constexpr const char* kForeign = "Non VQX-1 SysEx";
  static constexpr const char* kWaiting = "Waiting for data...";

  struct Outcome {
    bool stopInput = false;
    std::optional<MidiMessage> forward;  // the short message to pass on
  };

  // Takes one batch of whole messages from the input (already checked for completeness).
  Outcome take(const QList<QByteArray>& batch);

  // The text of the status display after the last batch, and whether OK is offered.
  const QString& status() const { return m_status; }
  bool okOffered() const { return m_okOffered; }
  // The last valid dump that arrived, even when a foreign message came after it: OK takes this.
  const QByteArray& dump() const { return m_dump; }
  // The last system-exclusive message taken from the input, whatever it was.
  const QByteArray& ReceivedDump() const { return m_received; }
  // Starting to wait again hides OK but keeps what was received; only what arrives from now on
  // stops the input.
  void restart();

 private:
  QString m_status;
  bool m_okOffered = false;
  bool m_receivedSinceRestart = false;
  QByteArray m_dump;
  QByteArray m_received;
};

}  // namespace vqx
