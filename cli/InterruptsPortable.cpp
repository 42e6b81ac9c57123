// Interrupts where there is no sigaction: the console's Ctrl+C and Ctrl+Break on Windows, the
// standard C signals elsewhere.
#include <atomic>
#include <csignal>

#include "cli/Interrupts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vqx::cli {

namespace {

std::atomic<bool> g_interrupted{false};

#ifdef _WIN32
// Runs on a thread the console starts for it; the tool goes on, and says what it did.
BOOL WINAPI noteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_interrupted = true;
  return TRUE;
}
#else
extern "C" void noteInterrupt(int) {
  g_interrupted = true;
}
#endif

}  // namespace

struct InterruptCatch::Before {
#ifndef _WIN32
  void (*interrupt)(int) = SIG_DFL;
  void (*terminate)(int) = SIG_DFL;
#endif
};

InterruptCatch::InterruptCatch() : m_before(std::make_unique<Before>()) {
  g_interrupted = false;
#ifdef _WIN32
  // A console that ignores Ctrl+C for this process (one started in a new process group) calls
  // no handler for it, so it stays ignored.
  SetConsoleCtrlHandler(noteInterrupt, TRUE);
#else
  m_before->interrupt = std::signal(SIGINT, noteInterrupt);
  if (m_before->interrupt == SIG_IGN) std::signal(SIGINT, SIG_IGN);
  m_before->terminate = std::signal(SIGTERM, noteInterrupt);
  if (m_before->terminate == SIG_IGN) std::signal(SIGTERM, SIG_IGN);
#endif
}

InterruptCatch::~InterruptCatch() {
#ifdef _WIN32
  SetConsoleCtrlHandler(noteInterrupt, FALSE);
#else
  if (m_before->interrupt != SIG_ERR) std::signal(SIGINT, m_before->interrupt);
  if (m_before->terminate != SIG_ERR) std::signal(SIGTERM, m_before->terminate);
#endif
}

bool InterruptCatch::Caught() {
  return g_interrupted;
}

}  // namespace vqx::cli
