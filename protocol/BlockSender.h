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

// How a library goes to the preamp when only changed blocks, or the blocks one by one, are
// wanted. The preamp takes patch blocks 1 to 8 on their own, but the mapping table travels only
// inside the whole dump: when the mapping may differ from what the preamp holds, the whole dump
// is the one way to send it.
struct SendPlan {
  enum class Kind { Nothing, Blocks, Whole };
  enum class Reason { None, MappingDiffers, PreampUnknown };
  Kind kind = Kind::Whole;
  Reason reason = Reason::None;
  // The patch blocks to send, in order (Kind::Blocks only).
  std::vector<int> blocks;
};
// `library` is the whole dump of the library, `preamp` the whole dump the preamp is known to
// hold, if any. `changedOnly` sends the patch blocks that differ from it, otherwise all eight.
SendPlan PlanSend(const SysExBytes& library, const std::optional<SysExBytes>& preamp,
                  bool changedOnly);
// Whether two whole dumps carry the same mapping table.
bool SameMapping(const SysExBytes& a, const SysExBytes& b);

// Sends dump blocks one by one, each as a message of its own, for a preamp that should get
// only what changed, or an interface that drops a whole dump at once. After each block the
// wire is given its time, then the program change (if one was asked for) follows, then the
// pause. What went out is known exactly, also when the user cancels or a send fails.
class BlockSender : public QObject {
  Q_OBJECT
 public:
  explicit BlockSender(MidiOutputPort& port, QObject* parent = nullptr);

  // `follow` goes out after each block when given, and `programPauseMs` of quiet after it before
  // the next block: a preamp recalling a patch may need the time. `pauseMs` lies between blocks.
  void start(std::vector<std::pair<int, SysExBytes>> blocks, std::optional<MidiMessage> follow,
             int pauseMs, int programPauseMs = 0);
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
  int m_programPauseMs = 0;
  std::size_t m_next = 0;
  std::vector<int> m_sent;
  int64_t m_wire = 0;
  bool m_running = false;
  bool m_cancelled = false;
  // Starts anew with every run, so that a timer of a cancelled run cannot step the next one.
  int m_run = 0;
};

}  // namespace vqx
