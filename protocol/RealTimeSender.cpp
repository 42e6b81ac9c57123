#include "protocol/RealTimeSender.h"

#include <algorithm>

#include "support/VqxError.h"

namespace vqx {

namespace {

int milliseconds(int64_t micro) {
  return static_cast<int>((micro + 999) / 1000);
}

}  // namespace

int RealTimeBlock(int patch, PatchField field) {
  return BlockOfPatchByte(patch, SlotByteOf(field).value_or(0));
}

int RealTimeBlock(int patch, std::string_view parameter) {
  return RealTimeBlock(patch, FieldOfName(parameter).value_or(PatchField::Effect));
}

std::vector<int> BlocksOfPatch(int patch) {
  const int first = BlockOfPatchByte(patch, 0);
  const int last = BlockOfPatchByte(patch, kChannelSlotByte);
  if (first == last) return {first};
  return {first, last};
}

RealTimeSender::RealTimeSender(MidiOutputPort& port, std::function<SysExBytes(int)> build,
                               std::function<MidiMessage()> program, QObject* parent)
    : QObject(parent), m_port(port), m_build(std::move(build)), m_program(std::move(program)) {
  m_wire.setSingleShot(true);
  m_wire.setTimerType(Qt::PreciseTimer);
  connect(&m_wire, &QTimer::timeout, this, &RealTimeSender::blockOut);
  m_quiet.setSingleShot(true);
  m_quiet.setTimerType(Qt::PreciseTimer);
  connect(&m_quiet, &QTimer::timeout, this, &RealTimeSender::sendNext);
}

void RealTimeSender::edit(int patch, std::string_view parameter) {
  editBlock(RealTimeBlock(patch, parameter));
}

void RealTimeSender::edit(int patch, PatchField field) {
  editBlock(RealTimeBlock(patch, field));
}

void RealTimeSender::sendWhole() {
  // The dump carries every edit still waiting.
  m_waiting.assign(1, 0);
  if (!m_busy) {
    m_busy = true;
    emit busyChanged(true);
    sendNext();
  }
}

void RealTimeSender::editBlock(int block) {
  // A whole dump waiting carries this edit too, built when it goes.
  if (!m_waiting.empty() && m_waiting.front() == 0) return;
  if (std::find(m_waiting.begin(), m_waiting.end(), block) == m_waiting.end()) {
    m_waiting.push_back(block);
  }
  if (!m_busy) {
    m_busy = true;
    emit busyChanged(true);
    sendNext();
  }
}

void RealTimeSender::sendNext() {
  if (m_waiting.empty()) {
    m_busy = false;
    emit busyChanged(false);
    return;
  }
  const int block = m_waiting.front();
  m_waiting.erase(m_waiting.begin());
  try {
    SysExBytes message = m_build(block);
    if (message.empty()) throw VqxError(err::kInvalidCall, "The block message could not be built");
    m_port.send(message);
    m_wire.start(milliseconds(WireMicroseconds(message.size()) + kMarginMicroseconds));
    m_onWire = block;
    m_message = std::move(message);
  } catch (const std::exception& e) {
    m_waiting.clear();
    m_busy = false;
    emit failed(QString::fromStdString(e.what()));
    emit busyChanged(false);
  }
}

void RealTimeSender::blockOut() {
  emit sent(m_onWire, m_message);
  // The whole dump is the library's send, not an edit: no program change follows it.
  if (m_onWire == 0) return sendNext();
  try {
    // The interface buffers the two bytes of the program change; the next block may follow
    // at once.
    m_port.send(m_program());
  } catch (const std::exception& e) {
    m_waiting.clear();
    m_busy = false;
    emit failed(QString::fromStdString(e.what()));
    emit busyChanged(false);
    return;
  }
  // The preamp recalls the patch on the program change; a block arriving meanwhile could be
  // missed, so the next one waits for the quiet time the device asks for. Edits keep gathering.
  if (m_programPauseMs > 0) return m_quiet.start(m_programPauseMs);
  sendNext();
}

void SendAndWait(MidiOutputPort& port, const MidiMessage& message, QObject* context,
                 std::function<void()> done) {
  port.send(message);
  QTimer::singleShot(
      milliseconds(WireMicroseconds(message.size()) + RealTimeSender::kMarginMicroseconds),
      Qt::PreciseTimer, context, std::move(done));
}

}  // namespace vqx
