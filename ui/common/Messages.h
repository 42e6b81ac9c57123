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

// The questions the windows ask, and the answers a person can give.
enum class Question {
  SaveChanges,  // Save, Don't Save or Cancel
  Confirm,      // Yes or No
  KeepNames,    // Yes: keep the current names, No: the generated ones, or Cancel
  Recovery,     // a recovery copy: Restore (Enter), Keep for Later (Escape, closing) or Discard
};
enum class Answer { Save, Discard, Cancel, Yes, No, Restore, KeepForLater };
Answer Ask(QWidget* owner, Question question, const QString& text,
           const QString& title = kAppTitle);

using QuestionSink = std::function<Answer(Question, const QString& title, const QString& text)>;
// Replaces whoever answers the questions; gives back the one replaced.
QuestionSink SetQuestionSink(QuestionSink sink);

}  // namespace vqx::ui
