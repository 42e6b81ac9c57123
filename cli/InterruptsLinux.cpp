#include <pthread.h>
#include <signal.h>

#include <array>
#include <csignal>

#include "cli/Interrupts.h"

namespace vqx::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void noteInterrupt(int) {
  g_interrupted = 1;
}

constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};

}  // namespace

struct InterruptCatch::Before {
  std::array<struct sigaction, 2> actions{};
  std::array<bool, 2> saved{};
};

InterruptCatch::InterruptCatch() : m_before(std::make_unique<Before>()) {
  g_interrupted = 0;
  sigset_t both;
  sigemptyset(&both);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction catching {};
    catching.sa_handler = noteInterrupt;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = SA_RESTART;
    m_before->saved[i] = ::sigaction(kSignals[i], nullptr, &m_before->actions[i]) == 0;
    // A signal its starter ignores (a job in the background of a script) stays ignored.
    if (m_before->saved[i] && m_before->actions[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kSignals[i], &catching, nullptr);
    sigaddset(&both, kSignals[i]);
  }
  // A cancel its starter held back while the tool started is taken now, before anything is
  // sent: blocked, it would never come through.
  ::pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

InterruptCatch::~InterruptCatch() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (m_before->saved[i]) ::sigaction(kSignals[i], &m_before->actions[i], nullptr);
  }
}

bool InterruptCatch::Caught() {
  return g_interrupted != 0;
}

}  // namespace vqx::cli
