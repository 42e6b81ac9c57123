#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace vqx {

// No message the preamp or any sane device sends comes near this; a longer one is dropped
// rather than held in memory.
inline constexpr std::size_t kMaxIncomingMessage = 64 * 1024;

// Why a message handed over by the input cannot be used, or an empty text when it can: a
// system-exclusive message must run whole from F0 to F7, a short message must start with a
// status byte, and nothing may exceed kMaxIncomingMessage.
QString IncomingProblem(const QByteArray& message);

// True for the preamp's whole dump: 1316 bytes, F0 00 20 16 01 at the start and F7 at the end.
bool IsVqxDump(const QByteArray& message);

}  // namespace vqx
