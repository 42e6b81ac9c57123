#include "tests/UiTestSupport.h"

#include "sim/SimulatorPorts.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/mdiMain.h"

namespace vqx::test {

ui::Answer DefaultAnswer(ui::Question question) {
  return question == ui::Question::SaveChanges ? ui::Answer::Discard : ui::Answer::Yes;
}

ScriptedUser::ScriptedUser() {
  m_questionsBefore =
      ui::SetQuestionSink([this](ui::Question question, const QString&, const QString& text) {
        questions << text;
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

std::unique_ptr<ui::mdiMain> OpenOnSimulator(SimulatorHost& host) {
  auto main = std::make_unique<ui::mdiMain>();
  main->setPorts(std::make_unique<SimulatorInputPort>(host),
                 std::make_unique<SimulatorOutputPort>(host));
  main->show();
  return main;
}

}  // namespace vqx::test
