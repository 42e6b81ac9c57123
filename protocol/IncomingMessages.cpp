#include "protocol/IncomingMessages.h"

#include "protocol/SysExDump.h"

namespace vqx {

QString IncomingProblem(const QByteArray& message) {
  if (message.isEmpty()) return QStringLiteral("an empty message");
  if (static_cast<std::size_t>(message.size()) > kMaxIncomingMessage) {
    return QStringLiteral("a message of %1 bytes, more than %2")
        .arg(message.size())
        .arg(kMaxIncomingMessage);
  }
  const auto first = static_cast<uint8_t>(message.front());
  if (first == 0xF0) {
    if (static_cast<uint8_t>(message.back()) != 0xF7) {
      return QStringLiteral("an incomplete system-exclusive message of %1 bytes")
          .arg(message.size());
    }
    return {};
  }
  if (!(first & 0x80) || first == 0xF7) return QStringLiteral("a message without a status byte");
  return {};
}

bool IsVqxDump(const QByteArray& message) {
  return static_cast<std::size_t>(message.size()) == kDumpSize &&
         message.startsWith(QByteArray("\xF0\x00\x20\x16\x01", 5)) &&
         static_cast<uint8_t>(message.back()) == 0xF7;
}

}  // namespace vqx
