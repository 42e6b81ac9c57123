/*
 * Plans how a library dump reaches the preamp and sends dump blocks one at a time. PlanSend
 * compares the library's whole dump with the one the preamp is known to hold, and lists the patch
 * blocks to send only when the mapping tables match. BlockSender walks its blocks through a chain
 * of callbacks: next sends a block, its completion records it and may send the follow message, and
 * a timer pause then calls next again. Each callback carries the run number it began with, and
 * start and end bump that number, so callbacks left over from an earlier run do nothing.
 */
#include "protocol/BlockSender.h"

#include <QTimer>

#include <algorithm>

#include "protocol/RealTimeSender.h"
#include "support/VqxError.h"

namespace vqx {

// Block k holds data bytes kBlockData*(k-1) through kBlockData*k-1 of the patch stream. Dividing
// each end by the slot size gives the patch that owns it, and the last patch is capped because the
// final patch block may run past the patches.
std::pair<int, int> PatchesOfBlock(int block) {
  // Each patch has a ten-byte slot in the stream of the patch blocks' data bytes.
  constexpr int kSlot = 10;
  const int block0 = static_cast<int>(kBlockData) * (block - 1);
  const int last = static_cast<int>(kBlockData) * block - 1;
  return {block0 / kSlot, std::min(kPatchCount - 1, last / kSlot)};
}

bool SameMapping(const SysExBytes& a, const SysExBytes& b) {
  if (a.size() != kDumpSize || b.size() != kDumpSize) return false;
  // Blocks 9 and 10 whole: markers, the To and Out bytes and their sums.
  const auto first = static_cast<std::ptrdiff_t>(5 + kBlockSize * kPatchBlocks);
  const auto last = first + static_cast<std::ptrdiff_t>(2 * kBlockSize);
  return std::equal(a.begin() + first, a.begin() + last, b.begin() + first);
}

SendPlan PlanSend(const SysExBytes& library, const std::optional<SysExBytes>& preamp,
                  bool changedOnly) {
  SendPlan plan;
  // A missing or wrongly sized preamp dump leaves kind at its default, Whole.
  if (!preamp || preamp->size() != kDumpSize) {
    plan.reason = SendPlan::Reason::PreampUnknown;
    return plan;
  }
  if (!SameMapping(library, *preamp)) {
    plan.reason = SendPlan::Reason::MappingDiffers;
    return plan;
  }
  plan.kind = SendPlan::Kind::Blocks;
  if (changedOnly) {
    // Only patch blocks are kept, since a block past kPatchBlocks cannot be sent on its own.
    for (const int k : ChangedBlocks(*preamp, library)) {
      if (k <= kPatchBlocks) plan.blocks.push_back(k);
    }
    // An unchanged library yields Nothing, so no message goes out.
    if (plan.blocks.empty()) plan.kind = SendPlan::Kind::Nothing;
  } else {
    for (int k = 1; k <= kPatchBlocks; ++k) plan.blocks.push_back(k);
  }
  return plan;
}

BlockSender::BlockSender(MidiOutputPort& port, QObject* parent) : QObject(parent), m_port(port) {}

void BlockSender::start(std::vector<std::pair<int, SysExBytes>> blocks,
                        std::optional<MidiMessage> follow, int pauseMs, int programPauseMs) {
  m_blocks = std::move(blocks);
  // Both pauses are clamped to the range 0 to kMaxPauseMs.
  m_programPauseMs = std::clamp(programPauseMs, 0, kMaxPauseMs);
  m_follow = std::move(follow);
  m_pauseMs = std::clamp(pauseMs, 0, kMaxPauseMs);
  m_next = 0;
  m_sent.clear();
  m_wire = 0;
  m_running = true;
  m_cancelled = false;
  // Bumping m_run makes callbacks still pending from an earlier run return without effect.
  ++m_run;
  emit progress(0, static_cast<int>(m_blocks.size()));
  next();
}

void BlockSender::cancel() {
  // Only sets a flag, so the block in flight still finishes and is counted. The next call to next
  // then ends the run before anything else is sent.
  if (m_running) m_cancelled = true;
}

void BlockSender::next() {
  if (!m_running) return;
  if (m_cancelled) return end(false, QStringLiteral("Cancelled"));
  if (m_next >= m_blocks.size()) return end(true, {});
  // Each callback below compares its captured run with m_run before touching state.
  const int run = m_run;
  const auto& [block, message] = m_blocks[m_next];
  try {
    SendAndWait(m_port, message, this, [this, run, block = block, size = message.size()] {
      if (run != m_run) return;
      // Out on the wire whole: it counts as sent whatever comes after.
      m_sent.push_back(block);
      m_wire += WireMicroseconds(size);
      ++m_next;
      emit progress(static_cast<int>(m_next), static_cast<int>(m_blocks.size()));
      const auto pause = [this, run] {
        if (run != m_run) return;
        // There is no pause after the last block; next ends the run at once.
        if (m_pauseMs > 0 && m_next < m_blocks.size()) {
          QTimer::singleShot(m_pauseMs, this, [this, run] {
            if (run == m_run) next();
          });
        } else {
          next();
        }
      };
      // With no follow message, the pause starts right after the block.
      if (!m_follow) return pause();
      try {
        SendAndWait(m_port, *m_follow, this, [this, run, pause, size = m_follow->size()] {
          m_wire += WireMicroseconds(size);
          if (m_programPauseMs > 0 && m_next < m_blocks.size()) {
            // The patch the program change recalls is being loaded; the next block waits.
            QTimer::singleShot(m_programPauseMs, this, [this, run, pause] {
              if (run == m_run) pause();
            });
          } else {
            pause();
          }
        });
      } catch (const VqxError& e) {
        end(false, QString::fromStdString(e.description()));
      }
    });
  } catch (const VqxError& e) {
    // A send that throws ends the run as failed with the error's description. Blocks already
    // recorded stay in m_sent.
    end(false, QString::fromStdString(e.description()));
  }
}

void BlockSender::end(bool complete, const QString& problem) {
  // Only the first call per run emits finished; later calls after the run has stopped are ignored.
  if (!m_running) return;
  m_running = false;
  ++m_run;
  emit finished(complete, problem);
}

}  // namespace vqx
