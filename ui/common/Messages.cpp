#include "ui/common/Messages.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace vqx::ui {

namespace {
MessageSink& sink() {
  static MessageSink s;
  return s;
}
}  // namespace

void SetMessageSink(MessageSink s) {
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

namespace {
QuestionSink& questionSink() {
  static QuestionSink s;
  return s;
}
}  // namespace

QuestionSink SetQuestionSink(QuestionSink s) {
  return std::exchange(questionSink(), std::move(s));
}

Answer Ask(QWidget* owner, Question question, const QString& text, const QString& title) {
  if (questionSink()) return questionSink()(question, title, text);
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, owner);
  if (question == Question::SaveChanges) {
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.button(QMessageBox::Discard)->setText(QStringLiteral("&Don't Save"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
      case QMessageBox::Save:
        return Answer::Save;
      case QMessageBox::Discard:
        return Answer::Discard;
      default:
        return Answer::Cancel;
    }
  }
  if (question == Question::KeepNames) {
    // The names are the user's work: keeping them is what Enter does.
    QPushButton* keep =
        box.addButton(QStringLiteral("&Keep the current names"), QMessageBox::YesRole);
    QPushButton* generated = box.addButton(QStringLiteral("&Generated names"), QMessageBox::NoRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == keep) return Answer::Yes;
    if (box.clickedButton() == generated) return Answer::No;
    return Answer::Cancel;
  }
  if (question == Question::Recovery) {
    // The copy may be the only one of the user's work: Enter restores it, and nothing but
    // Discard itself deletes it. Escape or closing the box leaves it for the next start.
    // Discard has no mnemonic: a message box presses a button at its letter alone, and a key
    // typed while the box comes up at start must not delete anything.
    box.setIcon(QMessageBox::Warning);
    QPushButton* restore = box.addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(QStringLiteral("&Keep for Later"), QMessageBox::RejectRole);
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(restore);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == restore) return Answer::Restore;
    if (box.clickedButton() == discard) return Answer::Discard;
    return Answer::KeepForLater;
  }
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void ShowFileFailure(QWidget* owner, const QString& fileName, const QString& reason) {
  // The readers word their reasons for a line after a file's name ("not a VQX-1 library: it has
  // no [Patch 0] section"); on its own in a box the reason starts as a sentence does.
  QString sentence = reason;
  if (!sentence.isEmpty() && sentence[0].isLower()) sentence[0] = sentence[0].toUpper();
  ShowMessage(owner, MessageKind::Critical,
              QStringLiteral("%1\n\n%2").arg(sentence, QDir::toNativeSeparators(fileName)));
}

}  // namespace vqx::ui
