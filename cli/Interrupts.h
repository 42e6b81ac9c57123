#pragma once

#include <memory>

namespace vqx::cli {

// Notes an interrupt from the user (Ctrl+C; on Linux SIGINT and SIGTERM, on Windows Ctrl+C and
// Ctrl+Break at the console) for as long as one lives, instead of ending the tool at once. An
// interrupt its starter ignores (a job in the background of a script) stays ignored, and the
// former handling comes back when it goes. Only one lives at a time.
class InterruptCatch {
 public:
  InterruptCatch();
  ~InterruptCatch();
  InterruptCatch(const InterruptCatch&) = delete;
  InterruptCatch& operator=(const InterruptCatch&) = delete;

  // Whether an interrupt came since the catch began; safe to ask from any thread.
  static bool Caught();

 private:
  struct Before;
  std::unique_ptr<Before> m_before;
};

}  // namespace vqx::cli
