#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vqx::ui {

// The message boxes the windows show. Tests catch them instead of seeing a box block the run.
enum class MessageKind { Critical, Information };
inline const QString kAppTitle = QStringLiteral("VQX-Editor");

void ShowMessage(QWidget* owner, MessageKind kind, const QString& text,
                 const QString& title = kAppTitle);
// A file command that failed: the reason and the file it concerned.
void ShowFileFailure(QWidget* owner, const QString& fileName, const QString& reason);

using MessageSink = std::function<void(MessageKind, const QString& title, const QString& text)>;
void SetMessageSink(MessageSink sink);

}  // namespace vqx::ui
