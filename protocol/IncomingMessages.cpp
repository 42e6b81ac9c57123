/*
 * Takes incoming MIDI and hands it on in batches. push, under the mutex, copies messages into a
 * pending queue within message and byte limits, counts what it drops, and posts one queued drain
 * until that drain runs. drain swaps the queue out, splits glued system-exclusive messages, checks
 * each part, emits the usable ones, and gathers drop counts. report logs those counts at most once
 * per kReportIntervalMs.
 */
#include "protocol/IncomingMessages.h"

#include <QMetaObject>

#include <algorithm>
#include <string>
#include <utility>

#include "protocol/SysExDump.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"

namespace vqx {

namespace {
constexpr const char* kProcedure = "midiInput.Message";
constexpr const char* kForm = "mdiMain";
}  // namespace

// Returns empty for a usable message, otherwise a phrase that reads after "Dropped".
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
  // A data byte (below 0x80) or a lone 0xF7 cannot begin a message.
  if (!(first & 0x80) || first == 0xF7) return QStringLiteral("a message without a status byte");
  return {};
}

// Cuts before each status byte from 0x80 to 0xF6; bytes 0xF7 and above stay in their part.
// Example: F0 00 F7 F0 01 F7 is cut at index 3 into F0 00 F7 and F0 01 F7.
QList<QByteArray> SplitIncoming(const QByteArray& message) {
  if (message.isEmpty() || static_cast<uint8_t>(message.front()) != 0xF0) return {message};
  QList<QByteArray> parts;
  qsizetype start = 0;
  for (qsizetype i = 1; i < message.size(); ++i) {
    const auto b = static_cast<uint8_t>(message[i]);
    if (b < 0x80 || b >= 0xF7) continue;
    parts.push_back(message.mid(start, i - start));
    start = i;
  }
  // With no cut, the message comes back as its single part.
  if (start == 0) return {message};
  parts.push_back(message.mid(start));
  return parts;
}

// Only the size, the five header bytes and the final 0xF7 are checked, not the contents.
bool IsVqxDump(const QByteArray& message) {
  return static_cast<std::size_t>(message.size()) == kDumpSize &&
         message.startsWith(QByteArray("\xF0\x00\x20\x16\x01", 5)) &&
         static_cast<uint8_t>(message.back()) == 0xF7;
}

IncomingIntake::IncomingIntake(QObject* parent) : QObject(parent) {
  m_reportLater.setSingleShot(true);
  connect(&m_reportLater, &QTimer::timeout, this, &IncomingIntake::report);
}

void IncomingIntake::push(const unsigned char* bytes, std::size_t size) {
  // The mutex guards the pending queue, the figures, the arrival drops and m_scheduled, which
  // drain, clear and figures share.
  const std::lock_guard lock(m_mutex);
  ++m_figures.pushed;
  // A message within the bound is kept whole, though keep may still refuse it for lack of room.
  if (size <= kMaxIncomingMessage) {
    keep(bytes, size);
  } else if (bytes[0] != 0xF0) {
    tooLong(size);
  } else {
    // The bound is on what is kept, not on what a driver glued together: the remains of a long
    // message cut short are dropped, a dump glued behind them is still taken. The parts are cut
    // where SplitIncoming cuts them, without a copy of the whole.
    std::size_t start = 0;
    // The loop runs to i == size so the final part is closed by the same test. A part longer than
    // the bound is counted, while its shorter neighbours are kept.
    for (std::size_t i = 1; i <= size; ++i) {
      if (i < size && (bytes[i] < 0x80 || bytes[i] >= 0xF7)) continue;
      if (i - start > kMaxIncomingMessage) {
        tooLong(i - start);
      } else {
        keep(bytes + start, i - start);
      }
      start = i;
    }
  }
  // One hand-over at a time carries whatever has come by then.
  if (!m_scheduled) {
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &IncomingIntake::drain, Qt::QueuedConnection);
  }
}

void IncomingIntake::tooLong(std::size_t size) {
  // Never copied: a megabyte of junk costs nothing more than its count.
  ++m_figures.dropped;
  ++m_arrivalDrops.tooLong;
  m_arrivalDrops.longest = std::max(m_arrivalDrops.longest, size);
}

void IncomingIntake::keep(const unsigned char* bytes, std::size_t size) {
  // The message is refused when either limit would be passed; it is counted as dropped and not
  // copied.
  if (m_pending.size() >= kMaxPendingMessages || m_figures.pendingBytes + size > kMaxPendingBytes) {
    ++m_figures.dropped;
    ++m_arrivalDrops.noRoom;
    return;
  }
  m_pending.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  m_figures.pendingMessages = m_pending.size();
  m_figures.pendingBytes += size;
  m_figures.peakMessages = std::max(m_figures.peakMessages, m_figures.pendingMessages);
  m_figures.peakBytes = std::max(m_figures.peakBytes, m_figures.pendingBytes);
}

void IncomingIntake::clear() {
  const std::lock_guard lock(m_mutex);
  m_pending.clear();
  m_figures.pendingMessages = 0;
  m_figures.pendingBytes = 0;
}

IncomingIntake::Figures IncomingIntake::figures() const {
  const std::lock_guard lock(m_mutex);
  return m_figures;
}

void IncomingIntake::drain() {
  std::deque<QByteArray> batch;
  {
    const std::lock_guard lock(m_mutex);
    // Swapping under the lock lets push fill a fresh queue while this batch is checked outside it.
    batch.swap(m_pending);
    m_figures.pendingMessages = 0;
    m_figures.pendingBytes = 0;
    m_unreported.noRoom += m_arrivalDrops.noRoom;
    m_unreported.tooLong += m_arrivalDrops.tooLong;
    m_unreported.longest = std::max(m_unreported.longest, m_arrivalDrops.longest);
    // Arrival drops move into m_unreported, which only drain and report use.
    m_arrivalDrops = {};
    m_scheduled = false;
  }
  QList<QByteArray> usable;
  usable.reserve(static_cast<qsizetype>(batch.size()));
  std::size_t unusable = 0;
  for (const QByteArray& handed : batch) {
    for (QByteArray& message : SplitIncoming(handed)) {
      const QString problem = IncomingProblem(message);
      if (problem.isEmpty()) {
        usable.push_back(std::move(message));
        continue;
      }
      ++unusable;
      // The first problem is recorded only when no unusable message is still unreported, so a
      // report names the earliest one.
      if (m_unreported.unusable == 0 && unusable == 1) m_unreported.firstProblem = problem;
    }
  }
  m_unreported.unusable += unusable;
  if (unusable > 0) {
    const std::lock_guard lock(m_mutex);
    m_figures.dropped += unusable;
  }
  batch.clear();

  const bool anything = m_unreported.noRoom || m_unreported.tooLong || m_unreported.unusable;
  // When a report is already waiting on the timer, new counts join it.
  if (anything && !m_reportLater.isActive()) {
    const qint64 since =
        m_sinceReport.isValid() ? m_sinceReport.elapsed() : qint64{kReportIntervalMs};
    if (since >= kReportIntervalMs) {
      report();
    } else {
      // Waits out the rest of the interval; for example, with 1000 ms and 300 ms passed, the timer
      // waits 700 ms.
      m_reportLater.start(static_cast<int>(kReportIntervalMs - since));
    }
  }
  if (!usable.isEmpty()) emit arrived(usable);
}

void IncomingIntake::report() {
  // Emptying the counts lets later drops start a fresh report, and restarting the clock sets the
  // earliest time of the next one.
  const Drops d = std::exchange(m_unreported, Drops{});
  m_sinceReport.start();
  if (d.noRoom > 0) {
    oError().SimpleError(
        err::kOverflow,
        std::to_string(d.noRoom) + " incoming MIDI messages dropped: more came than could wait",
        kProcedure, kForm);
  }
  // A single drop names its size; several drops give the count and the longest size.
  if (d.tooLong == 1) {
    oError().SimpleError(err::kOverflow,
                         "Dropped a message of " + std::to_string(d.longest) +
                             " bytes, more than " + std::to_string(kMaxIncomingMessage),
                         kProcedure, kForm);
  } else if (d.tooLong > 1) {
    oError().SimpleError(err::kOverflow,
                         "Dropped " + std::to_string(d.tooLong) + " messages of up to " +
                             std::to_string(d.longest) + " bytes, more than " +
                             std::to_string(kMaxIncomingMessage),
                         kProcedure, kForm);
  }
  if (d.unusable == 1) {
    oError().SimpleError(err::kInvalidCall, "Dropped " + d.firstProblem.toStdString(), kProcedure,
                         kForm);
  } else if (d.unusable > 1) {
    oError().SimpleError(err::kInvalidCall,
                         "Dropped " + std::to_string(d.unusable) +
                             " unusable messages, the first " + d.firstProblem.toStdString(),
                         kProcedure, kForm);
  }
}

}  // namespace vqx
