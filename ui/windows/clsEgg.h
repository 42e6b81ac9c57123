#pragma once

#include <functional>
#include <string>

namespace vqx::ui {

// Listens for the three letters K, B, W typed one after the other (by their key codes, so the
// shift state does not matter); any other key starts the word again.
class clsEgg {
 public:
  explicit clsEgg(std::function<void()> found) : m_found(std::move(found)) {}
  // Takes one key code.
  void Char(int intKey);
  const std::string& buffer() const { return m_buffer; }

 private:
  std::string m_buffer = "   ";
  std::function<void()> m_found;
};

}  // namespace vqx::ui
