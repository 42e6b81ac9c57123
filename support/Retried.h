#pragma once

#include <cerrno>

namespace vqx {

// Makes a system call again for as long as a signal interrupts it (it fails with EINTR), and
// gives its last result.
template <typename Call>
auto Retried(Call call) {
  decltype(call()) rc;
  do {
    rc = call();
  } while (rc < 0 && errno == EINTR);
  return rc;
}

}  // namespace vqx
