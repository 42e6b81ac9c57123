#include "protocol/MidiMonitor.h"

#include <QDateTime>
#include <QMetaMethod>

#include <algorithm>

#include "protocol/MidiDescription.h"

namespace vqx {

namespace {

int64_t wallClock() {
  return QDateTime::currentMSecsSinceEpoch();
}

bool isWholeSysEx(const QByteArray& m) {
  return m.size() >= 2 && static_cast<uint8_t>(m.front()) == 0xF0 &&
         static_cast<uint8_t>(m.back()) == 0xF7;
}

}  // namespace

MidiMonitor::MidiMonitor(QObject* parent) : QObject(parent), m_now(&wallClock) {}

MidiMonitor::~MidiMonitor() = default;

void MidiMonitor::setRecording(bool on) {
  m_recording = on;
  updateLive();
}

void MidiMonitor::setPaused(bool on) {
  if (on == m_paused) return;
  m_paused = on;
  // Each pause counts its own drops.
  if (on) m_pausedDrops = 0;
  emit changed();
}

void MidiMonitor::clear() {
  m_entries.clear();
  m_bytes = 0;
  m_pausedDrops = 0;
  m_clockHidden = 0;
  emit changed();
}

const MonitorEntry* MidiMonitor::find(uint64_t number) const {
  if (number < firstNumber() || number >= m_nextNumber) return nullptr;
  return &m_entries[static_cast<std::size_t>(number - firstNumber())];
}

QByteArray MidiMonitor::sysExOf(std::vector<uint64_t> numbers) const {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  QByteArray out;
  for (uint64_t n : numbers) {
    const MonitorEntry* e = find(n);
    if (e && !e->failed && isWholeSysEx(e->bytes)) out += e->bytes;
  }
  return out;
}

void MidiMonitor::tapIn(const QList<QByteArray>& batch) {
  if (!stillLive() || batch.isEmpty()) return;
  emit inActivity();
  if (!m_recording) return;
  const int64_t time = m_now();
  for (const QByteArray& message : batch) keep(MidiDirection::In, message, time, nullptr);
  emit changed();
}

void MidiMonitor::tapOut(const MidiMessage& message, const char* failure) {
  if (!stillLive()) return;
  if (!failure) emit outActivity();
  if (!m_recording) return;
  keep(MidiDirection::Out,
       QByteArray(reinterpret_cast<const char*>(message.data()),
                  static_cast<qsizetype>(message.size())),
       m_now(), failure);
  emit changed();
}

void MidiMonitor::keep(MidiDirection direction, QByteArray bytes, int64_t time,
                       const char* failure) {
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.constData());
  const auto size = static_cast<std::size_t>(bytes.size());
  if (!m_showClock && IsClockOrSensing(raw, size)) {
    ++m_clockHidden;
    return;
  }
  if (m_paused) {
    ++m_pausedDrops;
    return;
  }
  MidiDescription d = DescribeMidi(raw, size);
  MonitorEntry e;
  e.number = m_nextNumber++;
  e.time = time;
  e.direction = direction;
  e.failed = failure != nullptr;
  e.problem = d.problem || e.failed;
  e.text = failure
               ? QStringLiteral("%1 (not sent: %2)").arg(d.text, QString::fromLocal8Bit(failure))
               : std::move(d.text);
  e.bytes = std::move(bytes);
  m_bytes += size;
  m_entries.push_back(std::move(e));
  // The newest stays even when it alone is over the bound in bytes.
  while (m_entries.size() > 1 && (m_entries.size() > kMaxEntries || m_bytes > kMaxBytes)) {
    m_bytes -= static_cast<std::size_t>(m_entries.front().bytes.size());
    m_entries.pop_front();
  }
}

// Qt calls these two with its signal lock held, where asking about connections again would
// wait on that lock for ever: they only note what changed, and the next message looks.
void MidiMonitor::connectNotify(const QMetaMethod& signal) {
  if (signal == QMetaMethod::fromSignal(&MidiMonitor::inActivity) ||
      signal == QMetaMethod::fromSignal(&MidiMonitor::outActivity)) {
    m_lamps = true;
    m_live = true;
  }
}

void MidiMonitor::disconnectNotify(const QMetaMethod&) {
  // Also called with no signal at all when every connection went at once. Until the next
  // message the monitor stays live: one look too many, never a message missed.
}

bool MidiMonitor::stillLive() {
  // A lamp that went took its connection along: whether any is left is asked here, outside
  // Qt's lock.
  if (!m_recording && m_lamps) updateLive();
  return m_live;
}

void MidiMonitor::updateLive() {
  m_lamps = isSignalConnected(QMetaMethod::fromSignal(&MidiMonitor::inActivity)) ||
            isSignalConnected(QMetaMethod::fromSignal(&MidiMonitor::outActivity));
  m_live = m_recording || m_lamps;
}

void MonitoredOutputPort::sendWatched(const MidiMessage& message) {
  try {
    m_port->send(message);
  } catch (const std::exception& e) {
    // Listed as refused; the caller still hears of the failure.
    m_monitor.tapOut(message, e.what());
    throw;
  }
  m_monitor.tapOut(message);
}

}  // namespace vqx
