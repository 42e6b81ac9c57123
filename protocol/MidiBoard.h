#pragma once

#include <QString>

namespace vqx {

// The virtual MIDI board's banks: ten program buttons, programs bank × 10 + button, banks 0 to
// 12 wrapping round in both directions; in bank 12 buttons 8 and 9 would name programs past 127
// and are hidden.
class MidiBoardBanks {
 public:
  static constexpr int kButtons = 10;
  static constexpr int kLastBank = 12;

  int bank() const { return m_bank; }
  void bankUp() { m_bank = m_bank == kLastBank ? 0 : m_bank + 1; }
  void bankDown() { m_bank = m_bank == 0 ? kLastBank : m_bank - 1; }
  int program(int button) const { return m_bank * kButtons + button; }
  bool visible(int button) const { return program(button) <= 127; }
  // "7" in bank 0, "37" in bank 3, "127" in bank 12.
  QString caption(int button) const { return QString::number(program(button)); }

 private:
  int m_bank = 0;
};

}  // namespace vqx
