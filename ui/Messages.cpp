/*
 * Routes message boxes through one process-wide sink: once a non-empty function is installed,
 * ShowMessage hands it kind, title and text and shows nothing.
 */
#include "ui/Messages.h"

#include <QDir>
#include <QMessageBox>

namespace vqx::ui {

namespace {
MessageSink& sink() {
  static MessageSink s;
  return s;
}
}  // namespace

void SetMessageSink(MessageSink s) {
  // An empty function brings the real boxes back.
  sink() = std::move(s);
}

void ShowMessage(QWidget* owner, MessageKind kind, const QString& text, const QString& title) {
  if (sink()) {
    sink()(kind, title, text);
    return;
  }
  if (kind == MessageKind::Critical) {
    QMessageBox::critical(owner, title, text);
  } else {
    QMessageBox::information(owner, title, text);
  }
}

void ShowFileFailure(QWidget* owner, const QString& fileName, const QString& reason) {
  // For example, reason "Cannot open" and file "a/b.syx" give "Cannot open", a blank line, then
  // the path with native separators.
  ShowMessage(owner, MessageKind::Critical,
              QStringLiteral("%1\n\n%2").arg(reason, QDir::toNativeSeparators(fileName)));
}

}  // namespace vqx::ui
