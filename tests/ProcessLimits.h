#pragma once
// Limits a test puts on its own process for a while, to meet the faults a user meets: checks on
// permission bits that root would pass, and a disk that fills up.

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace vqx::test {

// Takes capabilities out of this thread's effective set for a while (the permitted set keeps
// them, so they can be put back), making root meet the checks as another user would. For any
// other user they are not there to take: that is the same.
class WithoutCapabilities {
 public:
  explicit WithoutCapabilities(std::initializer_list<int> caps) {
    if (geteuid() != 0) {
      m_inForce = true;
      return;
    }
    if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    for (const int cap : caps) reduced[cap / 32].effective &= ~(1u << (cap % 32));
    m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    m_inForce = m_dropped;
  }
  ~WithoutCapabilities() {
    if (m_dropped) syscall(SYS_capset, &m_header, m_saved);
  }
  WithoutCapabilities(const WithoutCapabilities&) = delete;
  WithoutCapabilities& operator=(const WithoutCapabilities&) = delete;
  bool inForce() const { return m_inForce; }

 private:
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_dropped = false;
  bool m_inForce = false;
};

// Root passes every check on permission bits; while this lives, it meets the bits like any
// other user: a read-only folder refuses it, an unreadable one stays closed.
class PermissionBitsCount : public WithoutCapabilities {
 public:
  PermissionBitsCount()
      : WithoutCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {}
};

// A disk that fills up: no file of the process may grow beyond `bytes`. With SIGXFSZ ignored the
// write that crosses the limit is cut short and the next one fails with EFBIG, as a real disk
// failing in the middle of a file does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    const rlimit lower{bytes, m_old.rlim_max};
    m_inForce = setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool inForce() const { return m_inForce; }

 private:
  rlimit m_old{};
  void (*m_handler)(int) = SIG_DFL;
  bool m_inForce = false;
};

}  // namespace vqx::test
