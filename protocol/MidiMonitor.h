#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "protocol/MidiPort.h"

namespace vqx {

enum class MidiDirection : uint8_t { In, Out };

// One message as the monitor saw it.
struct MonitorEntry {
  // Counts every message kept since the program started; rows of a view stay tied to their
  // message while older ones are dropped.
  uint64_t number = 0;
  // Milliseconds since the epoch, on the wall clock, so that the list can be set beside what
  // the user noted the time of.
  int64_t time = 0;
  MidiDirection direction = MidiDirection::In;
  // The output would not take it.
  bool failed = false;
  bool problem = false;
  QByteArray bytes;
  QString text;
};

// Sees every MIDI message the editor sends and receives, for the monitor window and the
// activity lamps. Nothing is looked at until someone listens: the monitor window (recording) or
// a receiver of the activity signals; until then the ports check one flag per message.
//
// The history is bounded in messages and in bytes; the oldest go first. A message is kept
// whole however large, so that a dump can be saved from the list as it came.
class MidiMonitor : public QObject {
  Q_OBJECT
 public:
  static constexpr std::size_t kMaxEntries = 10000;
  static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;

  explicit MidiMonitor(QObject* parent = nullptr);
  ~MidiMonitor() override;

  // Whether the ports must tell the monitor anything: the one flag the send path checks.
  bool live() const { return m_live; }

  // Keeping the history: on while the monitor window is open.
  void setRecording(bool on);
  bool recording() const { return m_recording; }
  // Messages that come while paused are counted, not kept.
  void setPaused(bool on);
  bool paused() const { return m_paused; }
  // Clock and active sensing are counted, not kept, unless asked for.
  void setShowClock(bool on) { m_showClock = on; }
  bool showClock() const { return m_showClock; }
  // Forgets the history and the counts.
  void clear();

  const std::deque<MonitorEntry>& entries() const { return m_entries; }
  // The number of the oldest message kept, and the number the next one will get; equal when
  // nothing is kept.
  uint64_t firstNumber() const { return m_nextNumber - m_entries.size(); }
  uint64_t nextNumber() const { return m_nextNumber; }
  // The entry with `number`, or null when it was dropped or never was.
  const MonitorEntry* find(uint64_t number) const;
  // The bytes of the messages kept.
  std::size_t bytes() const { return m_bytes; }
  std::size_t droppedWhilePaused() const { return m_pausedDrops; }
  std::size_t clockHidden() const { return m_clockHidden; }

  // The whole system-exclusive messages among `numbers`, oldest first, one after the other as a
  // .syx file holds them. Short messages and cut-short ones are left out.
  QByteArray sysExOf(std::vector<uint64_t> numbers) const;

  // The taps, which the ports call only while live().
  void tapIn(const QList<QByteArray>& batch);
  void tapOut(const MidiMessage& message, const char* failure = nullptr);

  // For tests: where the time stamps come from.
  void setClock(int64_t (*now)()) { m_now = now; }

 signals:
  // A message came in or went out; for lamps, which must be cheap to feed.
  void inActivity();
  void outActivity();
  // The history or its counts changed. Sent once per batch or message while recording.
  void changed();

 protected:
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

 private:
  void updateLive();
  bool stillLive();
  void keep(MidiDirection direction, QByteArray bytes, int64_t time, const char* failure);

  bool m_live = false;
  bool m_recording = false;
  bool m_lamps = false;
  bool m_paused = false;
  bool m_showClock = false;
  std::deque<MonitorEntry> m_entries;
  uint64_t m_nextNumber = 1;
  std::size_t m_bytes = 0;
  std::size_t m_pausedDrops = 0;
  std::size_t m_clockHidden = 0;
  int64_t (*m_now)() = nullptr;
};

// The output as the editor's windows hold it: every message goes on to the port, and to the
// monitor while it listens.
class MonitoredOutputPort final : public MidiOutputPort {
 public:
  MonitoredOutputPort(std::unique_ptr<MidiOutputPort> port, MidiMonitor& monitor)
      : m_port(std::move(port)), m_monitor(monitor) {}
  int deviceCount() override { return m_port->deviceCount(); }
  QString deviceName(int index) override { return m_port->deviceName(index); }
  bool isOpen() const override { return m_port->isOpen(); }
  void open(int index) override { m_port->open(index); }
  void close() override { m_port->close(); }
  std::optional<int> defaultDevice() override { return m_port->defaultDevice(); }
  void send(const MidiMessage& message) override {
    if (!m_monitor.live()) [[likely]] {
      m_port->send(message);
      return;
    }
    sendWatched(message);
  }
  MidiOutputPort& port() { return *m_port; }

 private:
  void sendWatched(const MidiMessage& message);

  std::unique_ptr<MidiOutputPort> m_port;
  MidiMonitor& m_monitor;
};

}  // namespace vqx
