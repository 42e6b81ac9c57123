#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/common/Messages.h"

class QMimeData;
class QPoint;
class QWidget;

namespace vqx {
class SimulatorHost;
namespace ui {
class SkinBar;
class mdiMain;
}  // namespace ui
}  // namespace vqx

namespace vqx::test {

struct Message {
  ui::MessageKind kind;
  QString title;
  QString text;
};

// Stands in for the person at the screen while it lives: every message box is kept in
// `messages` instead of shown, each file dialog takes the next of `answers` (none left, or
// nullopt: Cancel) and leaves its title in `requests`, and each question takes the next of
// `replies` (none left: DefaultAnswer) and leaves its text in `questions` and its kind in `kinds`.
class ScriptedUser {
 public:
  ScriptedUser();
  ~ScriptedUser();
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  std::vector<Message> messages;
  std::deque<std::optional<QString>> answers;
  QStringList requests;
  std::deque<ui::Answer> replies;
  QStringList questions;
  std::vector<ui::Question> kinds;

 private:
  ui::QuestionSink m_questionsBefore;
};

// The answer a question gets in the tests when nobody scripted one: Don't Save, Keep for Later
// (a recovery copy), or Yes.
ui::Answer DefaultAnswer(ui::Question question);

// What the window system does with a drop of `data` at `pos` of `window`: the widget under it,
// or the nearest parent that takes drops, gets the enter, the move and the drop. True when the
// drop was taken.
bool DropAt(QWidget* window, const QPoint& pos, const QMimeData& data);

// Moves `bar` to `value` as a user does: the thumb taken with the mouse, dragged along the bar
// to where the value lies and let go. A bar already there is left alone, as a user would.
void DragBarTo(ui::SkinBar* bar, int value);
// One press on the thumb of `bar`, the pointer stopping where each of `values` lies in turn,
// then let go. `atStop` hears the index of each stop while the thumb is still held.
void DragBarThrough(ui::SkinBar* bar, const std::vector<int>& values,
                    const std::function<void(std::size_t)>& atStop = {});

// The editor's main window, shown, with the simulated preamp of `host` as its MIDI devices.
std::unique_ptr<ui::mdiMain> OpenOnSimulator(SimulatorHost& host);

}  // namespace vqx::test
