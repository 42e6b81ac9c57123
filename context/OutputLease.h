#pragma once

#include <QPointer>

namespace vqx {

class EditorContext;

// A share of the MIDI output: the port is open while at least one lease on it lives, and the
// last one to go closes it. A window that sends holds one for as long as it sends.
class OutputLease {
 public:
  OutputLease() = default;
  OutputLease(OutputLease&& other) noexcept;
  OutputLease& operator=(OutputLease&& other) noexcept;
  OutputLease(const OutputLease&) = delete;
  OutputLease& operator=(const OutputLease&) = delete;
  ~OutputLease();

  explicit operator bool() const { return !m_context.isNull(); }
  void release();

 private:
  friend class EditorContext;
  explicit OutputLease(EditorContext* context);
  QPointer<EditorContext> m_context;
};

}  // namespace vqx
