#pragma once

#include <QPointer>

namespace vqx {

class EditorContext;

// A share of the MIDI input for a window that waits for a dump, on the device the settings
// named when it was taken. The windows that listen share one wait: each start opens the input
// afresh and the reception starts over for all of them, and the last of them to stop (or to go)
// closes the input and gives it back to the monitor.
class InputLease {
 public:
  InputLease() = default;
  InputLease(InputLease&& other) noexcept;
  InputLease& operator=(InputLease&& other) noexcept;
  InputLease(const InputLease&) = delete;
  InputLease& operator=(const InputLease&) = delete;
  ~InputLease();

  explicit operator bool() const { return !m_context.isNull(); }
  // Opens the input afresh and waits for a dump. Raises what the port raises; the lease then
  // does not listen.
  void listen();
  bool listening() const { return m_listening; }
  // Stops listening and lets the input go. Raises what closing the port raises.
  void release();

 private:
  friend class EditorContext;
  InputLease(EditorContext* context, int device);
  void drop() noexcept;
  QPointer<EditorContext> m_context;
  int m_device = 0;
  bool m_listening = false;
};

}  // namespace vqx
