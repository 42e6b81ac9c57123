#include "tests/UiTestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include "sim/SimulatorPorts.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/mdiMain.h"

namespace vqx::test {

ui::Answer DefaultAnswer(ui::Question question) {
  switch (question) {
    case ui::Question::SaveChanges:
      return ui::Answer::Discard;
    case ui::Question::Recovery:
      // A test that did not script the answer neither restores nor deletes anything.
      return ui::Answer::KeepForLater;
    default:
      return ui::Answer::Yes;
  }
}

ScriptedUser::ScriptedUser() {
  m_questionsBefore =
      ui::SetQuestionSink([this](ui::Question question, const QString&, const QString& text) {
        questions << text;
        kinds.push_back(question);
        if (replies.empty()) return DefaultAnswer(question);
        const ui::Answer answer = replies.front();
        replies.pop_front();
        return answer;
      });
  ui::SetMessageSink([this](ui::MessageKind kind, const QString& title, const QString& text) {
    messages.push_back({kind, title, text});
  });
  ui::clsCommonDlg::SetAnswerer([this](const ui::DialogRequest& request) -> std::optional<QString> {
    requests << request.title;
    if (answers.empty()) return std::nullopt;
    const bool given = answers.front().has_value();
    const QString answer = answers.front().value_or(QString());
    answers.pop_front();
    return given ? std::optional<QString>(answer) : std::nullopt;
  });
}

ScriptedUser::~ScriptedUser() {
  ui::SetQuestionSink(std::move(m_questionsBefore));
  ui::clsCommonDlg::SetAnswerer({});
  ui::SetMessageSink({});
}

bool DropAt(QWidget* window, const QPoint& pos, const QMimeData& data) {
  QWidget* w = window->childAt(pos);
  if (!w) w = window;
  while (w && !w->acceptDrops() && w != window) w = w->parentWidget();
  if (!w || !w->acceptDrops()) return false;
  const QPoint local = w->mapFrom(window, pos);
  QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(w, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(w, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

std::unique_ptr<ui::mdiMain> OpenOnSimulator(SimulatorHost& host) {
  auto main = std::make_unique<ui::mdiMain>();
  main->setPorts(std::make_unique<SimulatorInputPort>(host),
                 std::make_unique<SimulatorOutputPort>(host));
  main->show();
  return main;
}

}  // namespace vqx::test
