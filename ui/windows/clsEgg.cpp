/*
 * Slides each recognised letter into a three-character buffer and calls m_found when the buffer
 * reads kbw; any other key resets it to blanks.
 */
#include "ui/windows/clsEgg.h"

namespace vqx::ui {

void clsEgg::Char(int intKey) {
  char letter = 0;
  switch (intKey) {
    case 75:
      letter = 'k';
      break;
    case 66:
      letter = 'b';
      break;
    case 87:
      letter = 'w';
      break;
    default:
      break;
  }
  if (letter == 0) {
    m_buffer = "   ";
    return;
  }
  m_buffer = m_buffer.substr(1) + letter;
  if (m_buffer == "kbw" && m_found) m_found();
}

}  // namespace vqx::ui
