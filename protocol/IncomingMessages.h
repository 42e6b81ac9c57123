#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <mutex>

namespace vqx {

// No message the preamp or any sane device sends comes near this; a longer one is dropped
// rather than held in memory.
inline constexpr std::size_t kMaxIncomingMessage = 64 * 1024;

// Why a message handed over by the input cannot be used, or an empty text when it can: a
// system-exclusive message must run whole from F0 to F7, a short message must start with a
// status byte, and nothing may exceed kMaxIncomingMessage.
QString IncomingProblem(const QByteArray& message);

// The messages one hand-over from the MIDI system holds, most often just the one. A driver
// that met a system-exclusive message cut short (a cable pulled, a device switched off) adds
// whatever follows to it up to the next F7, so the preamp's dump can come glued behind the
// remains of a foreign message. Inside a system-exclusive message only data bytes, real-time
// bytes and the closing F7 belong; any other status byte starts the next message.
QList<QByteArray> SplitIncoming(const QByteArray& message);

// True for the preamp's whole dump: 1316 bytes, F0 00 20 16 01 at the start and F7 at the end.
bool IsVqxDump(const QByteArray& message);

// The hand-over of incoming messages from the MIDI system's own thread to the thread this
// object lives in. What waits is bounded in count and in bytes, so that a flood of messages
// cannot grow memory while the user-interface thread is busy; a message too long to keep is
// dropped as it arrives, without a copy, while whole messages glued behind it are kept. Whatever is
// dropped (no room, too long, not a whole message) goes to the error log as a count: the first at
// once, then at most one entry a second, so that a flood leaves a few lines rather than one per
// message.
class IncomingIntake : public QObject {
  Q_OBJECT
 public:
  static constexpr std::size_t kMaxPendingMessages = 4096;
  static constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;
  static constexpr int kReportIntervalMs = 1000;

  explicit IncomingIntake(QObject* parent = nullptr);

  // Any thread: one message as the MIDI system handed it over.
  void push(const unsigned char* bytes, std::size_t size);
  // Forgets whatever waits.
  void clear();

  struct Figures {
    std::size_t pendingMessages = 0;
    std::size_t pendingBytes = 0;
    // The most that ever waited at one time.
    std::size_t peakMessages = 0;
    std::size_t peakBytes = 0;
    // Every message pushed, and every one dropped whatever the reason.
    std::size_t pushed = 0;
    std::size_t dropped = 0;
  };
  Figures figures() const;

 signals:
  // The usable messages that waited, in the order they came.
  void arrived(const QList<QByteArray>& batch);

 private:
  void drain();
  void report();
  // Under the lock: one message into the queue, or counted as dropped when there is no room.
  void keep(const unsigned char* bytes, std::size_t size);
  void tooLong(std::size_t size);

  // What was dropped and not yet logged.
  struct Drops {
    std::size_t noRoom = 0;
    std::size_t tooLong = 0;
    std::size_t longest = 0;
    std::size_t unusable = 0;
    QString firstProblem;
  };

  mutable std::mutex m_mutex;
  std::deque<QByteArray> m_pending;
  Figures m_figures;
  bool m_scheduled = false;
  // Counted at the hand-over, under the lock.
  Drops m_arrivalDrops;

  // On this object's thread only.
  Drops m_unreported;
  QElapsedTimer m_sinceReport;
  QTimer m_reportLater;
};

}  // namespace vqx
