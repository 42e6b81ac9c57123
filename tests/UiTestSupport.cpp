/*
 * Drives the editor's windows as a person would in tests. ScriptedUser swaps the question, message
 * and file-dialog hooks for lambdas that record what was asked and answer from its queues, and
 * undoes the swap when it goes. DropAt replays a drop as enter, move and drop events, and
 * OpenOnSimulator connects the main window to a simulator host. DragBarThrough works out each
 * value's pixel from the thumb and groove geometry, then corrects a pixel at a time.
 */
#include "tests/UiTestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "sim/SimulatorPorts.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/mdiMain.h"
#include "ui/widgets/SkinBar.h"

namespace vqx::test {

ui::Answer DefaultAnswer(ui::Question question) {
  switch (question) {
    case ui::Question::SaveChanges:
      return ui::Answer::Discard;
    case ui::Question::Recovery:
      // A test that did not script the answer neither restores nor deletes anything.
      return ui::Answer::KeepForLater;
    // Every other kind of question gets Yes.
    default:
      return ui::Answer::Yes;
  }
}

ScriptedUser::ScriptedUser() {
  // The sink in place before is kept so the destructor can put it back; the message sink and the
  // dialog answerer are only cleared there.
  m_questionsBefore =
      ui::SetQuestionSink([this](ui::Question question, const QString&, const QString& text) {
        questions << text;
        kinds.push_back(question);
        // The question's text and kind are recorded even when no reply was scripted.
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
    // A queued nullopt is used up like any answer and cancels, as an empty queue does.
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
  // childAt gives the deepest widget under pos; the walk then climbs to the first one that takes
  // drops, stopping at window, so a label inside a list that takes drops hands the drop to the
  // list.
  QWidget* w = window->childAt(pos);
  if (!w) w = window;
  while (w && !w->acceptDrops() && w != window) w = w->parentWidget();
  if (!w || !w->acceptDrops()) return false;
  const QPoint local = w->mapFrom(window, pos);
  QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(w, &enter);
  // A refused enter or move ends the drag there, and no drop is sent.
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

void DragBarTo(ui::SkinBar* bar, int value) {
  if (bar->value() != value) DragBarThrough(bar, {value});
}

void DragBarThrough(ui::SkinBar* bar, const std::vector<int>& values,
                    const std::function<void(std::size_t)>& atStop) {
  // Lengths along the bar count from its lower end: the left, or the bottom of an upright bar.
  const bool across = bar->orientation() == Qt::Horizontal;
  // Upright bars count from the bottom: with a height of 100, last is 99, and a point at y 99 lies
  // at length 0.
  const int last = bar->height() - 1;
  const auto along = [&](const QPoint& p) { return across ? p.x() : last - p.y(); };
  const QRect thumb = bar->thumbRect();
  const QRect groove = bar->grooveRect();
  const QPoint from = thumb.center();
  const auto at = [&](int length) {
    return across ? QPoint(length, from.y()) : QPoint(from.x(), last - length);
  };
  const int thumbStart = across ? thumb.left() : last - thumb.bottom();
  const int grooveStart = across ? groove.left() : last - groove.bottom();
  const int travel = across ? groove.width() - thumb.width() : groove.height() - thumb.height();
  const double range = double(bar->maximum()) - bar->minimum();
  // The pointer keeps its place on the thumb.
  const int grab = along(from) - thumbStart;
  // length is the bar's extent in pixels along its orientation; it bounds the pixel-by-pixel
  // search below.
  const int length = across ? bar->width() : bar->height();
  QTest::mousePress(bar, Qt::LeftButton, {}, from);
  int pointer = along(from);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int value = values[i];
    // An out-of-range stop is reported without ending the test; it gets no move and no atStop
    // call.
    if (value < bar->minimum() || value > bar->maximum()) {
      ADD_FAILURE() << bar->objectName().toStdString() << " has no place for " << value;
      continue;
    }
    // The value's share of the range, spread over travel and offset by the groove's start and the
    // grab. With the groove at 0, a 20-wide thumb in a 120-wide groove (travel 100), a range of 0
    // to 20, grab 10 and value 5: 10 + 0 + 25 = 35.
    pointer = grab + grooveStart +
              static_cast<int>(std::lround((value - bar->minimum()) * travel / range));
    QTest::mouseMove(bar, at(pointer));
    // Where values share a pixel the last bit goes by feel, a pixel at a time.
    for (int tries = 0; bar->value() != value && tries < length; ++tries) {
      // The search stops after as many pixels as the bar is long, so a value it cannot reach ends
      // in the EXPECT_EQ below rather than a hang.
      pointer += bar->value() < value ? 1 : -1;
      QTest::mouseMove(bar, at(pointer));
    }
    EXPECT_EQ(bar->value(), value) << bar->objectName().toStdString();
    if (atStop) atStop(i);
  }
  // The release comes where the pointer last stood, so letting go moves nothing.
  QTest::mouseRelease(bar, Qt::LeftButton, {}, at(pointer));
}

}  // namespace vqx::test
