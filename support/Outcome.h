#pragma once

#include <QString>

namespace vqx {

// How an operation on a file or a dump ended. When it failed, `message` is what the user is
// shown (the caller puts it in a message box) and `number` the classic error number; a refusal
// that is no error, such as a dump with wrong fixed bytes, has the number 0.
struct Outcome {
  bool ok = true;
  int number = 0;
  QString message;

  static Outcome Success() { return {}; }
  static Outcome Refused(const QString& text) { return {false, 0, text}; }
  static Outcome Failed(int number, const QString& text) { return {false, number, text}; }
  explicit operator bool() const { return ok; }
};

}  // namespace vqx
