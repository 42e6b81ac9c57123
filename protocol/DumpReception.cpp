#include "protocol/DumpReception.h"

#include "protocol/IncomingMessages.h"

namespace vqx {

DumpReception::Outcome DumpReception::take(const QList<QByteArray>& batch) {
  std::optional<MidiMessage> shortMessage;
  for (const QByteArray& message : batch) {
    if (message.isEmpty()) continue;
    if (static_cast<uint8_t>(message.front()) != 0xF0) {
      shortMessage = MidiMessage(message.begin(), message.end());
      continue;
    }
    m_status = QString::fromLatin1(kReceiving);
    m_receivedSinceRestart = true;
    m_received = message;
    if (IsVqxDump(message)) {
      m_dump = message;
      m_status = QString::fromLatin1(kReceived);
      m_okOffered = true;
    } else {
      m_status = QString::fromLatin1(kForeign);
    }
  }
  Outcome out;
  // What an earlier wait received does not count: the preamp answers a program change with a
  // short message, which would otherwise stop a second reception before its dump came.
  if (!m_receivedSinceRestart) return out;
  out.stopInput = true;
  out.forward = shortMessage;
  return out;
}

void DumpReception::restart() {
  m_status = QString::fromLatin1(kWaiting);
  m_okOffered = false;
  m_receivedSinceRestart = false;
}

}  // namespace vqx
