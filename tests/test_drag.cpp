// Dragging a window by its surface, with presses and releases in every order and place: however
// the button went up (on the surface, on another window, unseen), and whatever happened in
// between (the window hidden, another window activated), once the drag is over the window stays
// where it is while the mouse moves on without a button. The offscreen platform has no window
// system move, so the window follows the mouse here, as it does without a window manager.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "tests/TestSupport.h"
#include "ui/skin/Skin.h"

using namespace vqx;
using namespace vqx::ui;

namespace {

enum class Act {
  Press,         // the button down on `on`
  Release,       // the button up on `on`
  Drag,          // the mouse to `to` from the press, with the held buttons, on the surface
  Hide,          // the window hidden and shown again
  ActivateOther  // the other window activated
};
enum class On { Surface, Other };

struct Step {
  Act act;
  On on = On::Surface;
  Qt::MouseButton button = Qt::LeftButton;
  QPoint to;
};

struct DragCase {
  const char* name;
  std::vector<Step> steps;
  QPoint moved;  // where the window went from where it stood, once the steps are done
};

void PrintTo(const DragCase& c, std::ostream* os) {
  *os << c.name;
}

Step press(On on, Qt::MouseButton b = Qt::LeftButton) {
  return {Act::Press, on, b, {}};
}
Step release(On on, Qt::MouseButton b = Qt::LeftButton) {
  return {Act::Release, on, b, {}};
}
Step drag(QPoint to) {
  return {Act::Drag, On::Surface, Qt::NoButton, to};
}
Step act(Act a) {
  return {a, On::Surface, Qt::NoButton, {}};
}

const QPoint kFar(40, 30);      // well beyond the distance that starts a drag
const QPoint kFarther(90, 70);  // on from there
const QPoint kJitter(2, 1);     // a hand that shakes while it clicks

class Drags : public ::testing::TestWithParam<DragCase> {
 protected:
  void SetUp() override {
    window = std::make_unique<SkinnedWindow>(nullptr, "frmDragTest", Qt::FramelessWindowHint);
    window->setGeometry(100, 100, 220, 160);
    // A surface that follows the mouse sees every move, with a button or without: the moves
    // that must leave the window alone reach it.
    window->setMouseTracking(true);
    other = std::make_unique<QPushButton>(QStringLiteral("Other"));
    other->setGeometry(600, 100, 100, 60);
    window->show();
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    // Whatever the case left held comes up, away from the window.
    for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
      if (held & b) QTest::mouseRelease(other.get(), b);
    }
  }

  QWidget* target(On on) {
    return on == On::Surface ? static_cast<QWidget*>(window.get()) : other.get();
  }

  void run(const Step& s) {
    switch (s.act) {
      case Act::Press:
        if (s.on == On::Surface) grab = window->mapToGlobal(kGrab);
        QTest::mousePress(target(s.on), s.button, Qt::NoModifier,
                          s.on == On::Surface ? kGrab : QPoint(10, 10));
        held |= s.button;
        break;
      case Act::Release:
        QTest::mouseRelease(target(s.on), s.button, Qt::NoModifier,
                            s.on == On::Surface ? window->mapFromGlobal(grab) : QPoint(10, 10));
        held &= ~s.button;
        break;
      case Act::Drag:
        QTest::mouseMove(window.get(), window->mapFromGlobal(grab + s.to));
        break;
      case Act::Hide:
        window->hide();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        break;
      case Act::ActivateOther:
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
        break;
    }
  }

  // The mouse moves over the window with no button down.
  void wander() {
    for (const QPoint by : {QPoint(0, 0), QPoint(30, 20), QPoint(-25, 35), QPoint(5, -30)}) {
      const QPoint at = window->rect().center() + by;
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(window->mapToGlobal(at)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(window.get(), &move);
    }
  }

  static constexpr QPoint kGrab{30, 30};
  std::unique_ptr<SkinnedWindow> window;
  std::unique_ptr<QPushButton> other;
  QPoint grab;
  Qt::MouseButtons held;
};

}  // namespace

TEST_P(Drags, NoWindowFollowsTheMouseOnceTheDragIsOver) {
  const DragCase& c = GetParam();
  const QPoint start = window->pos();
  for (const Step& s : c.steps) {
    run(s);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(window->pos() - start, c.moved);

  const QPoint after = window->pos();
  wander();
  EXPECT_EQ(window->pos(), after) << "the window followed a mouse without a button";
  // And a new drag still works from wherever the window stands.
  for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
    if (held & b) QTest::mouseRelease(other.get(), b);
  }
  held = {};
  run(press(On::Surface));
  run(drag(kFar));
  run(release(On::Surface));
  EXPECT_EQ(window->pos(), after + kFar);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOrder, Drags,
    ::testing::Values(
        DragCase{"ClickOnTheSurface", {press(On::Surface), release(On::Surface)}, {}},
        DragCase{
            "ClickWithAShakingHand", {press(On::Surface), drag(kJitter), release(On::Surface)}, {}},
        DragCase{"DragAndReleaseOnTheSurface",
                 {press(On::Surface), drag(kFar), release(On::Surface)},
                 kFar},
        DragCase{"ClickReleasedOnAnotherWindow", {press(On::Surface), release(On::Other)}, {}},
        DragCase{"DragReleasedOnAnotherWindow",
                 {press(On::Surface), drag(kFar), release(On::Other)},
                 kFar},
        DragCase{
            "RightButtonDragReleasedOnAnotherWindow",
            {press(On::Surface, Qt::RightButton), drag(kFar), release(On::Other, Qt::RightButton)},
            kFar},
        DragCase{"ButtonUpUnseenBeforeTheMouseMoved", {press(On::Surface)}, {}},
        DragCase{"ButtonUpUnseenAfterADrag", {press(On::Surface), drag(kFar)}, kFar},
        DragCase{
            "WindowHiddenDuringTheDrag",
            {press(On::Surface), drag(kFar), act(Act::Hide), drag(kFarther), release(On::Surface)},
            kFar},
        DragCase{"AnotherWindowActivatedDuringTheDrag",
                 {press(On::Surface), drag(kFar), act(Act::ActivateOther), drag(kFarther),
                  release(On::Surface)},
                 kFar},
        DragCase{"AnotherPressElsewhereDuringTheDrag",
                 {press(On::Surface), drag(kFar), press(On::Other, Qt::RightButton),
                  release(On::Other, Qt::RightButton), drag(kFarther), release(On::Other)},
                 kFar}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });
