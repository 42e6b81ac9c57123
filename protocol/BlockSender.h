#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "protocol/MidiPort.h"
#include "protocol/SysExDump.h"

namespace vqx {

// The patches whose slot bytes lie in dump block k (1 to 8): first and last.
std::pair<int, int> PatchesOfBlock(int block);

// Sends dump blocks one by one, each as a message of its own, for a preamp that should get
// only what changed, or an interface that drops a whole dump at once. After each block the
// wire is given its time, then the program change (if any) follows as in real-time mode, then
// the pause. What went out is known exactly, also when the user cancels or a send fails.
class BlockSender : public QObject {
  Q_OBJECT
 public:
  explicit BlockSender(MidiOutputPort& port, QObject* parent = nullptr);

  void start(std::vector<std::pair<int, SysExBytes>> blocks, std::optional<MidiMessage> follow,
             int pauseMs);
  void cancel();
  bool running() const { return m_running; }
  // The blocks that went out whole, in the order they went.
  const std::vector<int>& sent() const { return m_sent; }
  // The wire time of what went out, program changes included.
  int64_t wireMicroseconds() const { return m_wire; }

  static constexpr int kMaxPauseMs = 500;

 signals:
  void progress(int done, int total);
  // `complete` when every block went; otherwise `problem` says why not ("Cancelled", or the
  // reason a send failed).
  void finished(bool complete, const QString& problem);

 private:
  void next();
  void end(bool complete, const QString& problem);

  MidiOutputPort& m_port;
  std::vector<std::pair<int, SysExBytes>> m_blocks;
  std::optional<MidiMessage> m_follow;
  int m_pauseMs = 0;
  std::size_t m_next = 0;
  std::vector<int> m_sent;
  int64_t m_wire = 0;
  bool m_running = false;
  bool m_cancelled = false;
  // Starts anew with every run, so that a timer of a cancelled run cannot step the next one.
  int m_run = 0;
};

}  // namespace vqx
