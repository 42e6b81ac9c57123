#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "core/PatchParams.h"
#include "protocol/MidiPort.h"
#include "protocol/SysExDump.h"

namespace vqx {

// The dump block (1 to 8) that carries `field` of `patch`. Only the four patches whose slot is
// split over two blocks depend on the field.
int RealTimeBlock(int patch, PatchField field);
// The same by the parameter's name ("Volume", "Channel", ...), compared exactly; a name the
// preamp keeps nowhere counts as the slot's first byte.
int RealTimeBlock(int patch, std::string_view parameter);
// The blocks that hold any byte of `patch`: one, or two for a patch split over two.
std::vector<int> BlocksOfPatch(int patch);

// Sends edits to the preamp as they happen. Each edit names the block that holds it; the block
// goes out as its own message, built from the library's values at the moment it is sent, and
// is followed by the program change of the program last chosen, once the wire has carried the
// block. One block is on the wire at a time: edits that arrive meanwhile only mark their block,
// so a dragged bar sends its latest value instead of queueing every step.
class RealTimeSender : public QObject {
  Q_OBJECT
 public:
  // `build` makes the message of a block from the current library; `program` the program change
  // that follows it.
  RealTimeSender(MidiOutputPort& port, std::function<SysExBytes(int block)> build,
                 std::function<MidiMessage()> program, QObject* parent = nullptr);

  void edit(int patch, std::string_view parameter);
  void edit(int patch, PatchField field);
  void editBlock(int block);
  // The whole dump (block 0 to `build`), after the block on the wire; edits waiting go with it.
  void sendWhole();
  bool busy() const { return m_busy; }
  // How long the message on the wire is given before anything follows it (0: none is).
  int wireWaitMs() const { return m_wire.isActive() ? m_wire.interval() : 0; }
  // Quiet time after each program change before the next block goes out (0: none).
  void setProgramPause(int ms) { m_programPauseMs = std::max(0, ms); }
  int programPause() const { return m_programPauseMs; }
  // Time allowed beyond a message's wire time before the next one goes out.
  static constexpr int64_t kMarginMicroseconds = 1000;

 signals:
  void busyChanged(bool busy);
  // The wire has carried `message` (block 0: the whole dump).
  void sent(int block, const vqx::SysExBytes& message);
  // A send failed; what was still waiting is dropped.
  void failed(const QString& reason);

 private:
  void sendNext();
  void blockOut();

  MidiOutputPort& m_port;
  std::function<SysExBytes(int)> m_build;
  std::function<MidiMessage()> m_program;
  std::vector<int> m_waiting;
  int m_onWire = 0;
  SysExBytes m_message;
  QTimer m_wire;
  QTimer m_quiet;
  int m_programPauseMs = 0;
  bool m_busy = false;
};

// Sends one message and reports when the wire has carried it, keeping the event loop running.
void SendAndWait(MidiOutputPort& port, const MidiMessage& message, QObject* context,
                 std::function<void()> done);

}  // namespace vqx
