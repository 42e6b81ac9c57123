// The value bar, driven offscreen through real mouse, wheel and key events.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/widgets/SkinBar.h"

using namespace vqx::ui;

namespace {

std::string keyName(Qt::Key key) {
  return QKeySequence(key).toString().toStdString();
}

// The bars the windows use, and a wide one with a range below zero.
struct Shape {
  const char* what;
  Qt::Orientation orientation;
  QSize size;
  int lo;
  int hi;
  int page;
};
const Shape kShapes[] = {
    {"strip Volume", Qt::Horizontal, {43, 17}, 0, 20, 1},
    {"strip Bass", Qt::Horizontal, {43, 17}, 1, 13, 1},
    {"strip Effect", Qt::Horizontal, {43, 17}, 0, 12, 1},
    {"patch number", Qt::Vertical, {19, 57}, 0, 99, 10},
    {"mapping Out", Qt::Vertical, {17, 58}, 0, 127, 8},
    {"wide", Qt::Horizontal, {300, 17}, -50, 50, 10},
};

// A bar of `shape` in a window of its own, shown.
struct Host {
  explicit Host(const Shape& shape) : bar(shape.orientation, &window) {
    window.resize(400, 120);
    bar.setGeometry(QRect(QPoint(30, 30), shape.size));
    bar.setRange(shape.lo, shape.hi);
    bar.setPageStep(shape.page);
    bar.setValue((shape.lo + shape.hi) / 2);
    window.show();
  }
  QWidget window;
  SkinBar bar;
};

// Pixels along the bar from its lower end (the left, or the bottom of an upright bar), and back.
int alongOf(const SkinBar& bar, QPoint p) {
  return bar.orientation() == Qt::Horizontal ? p.x() : bar.height() - 1 - p.y();
}
QPoint pointAlong(const SkinBar& bar, int along) {
  return bar.orientation() == Qt::Horizontal ? QPoint(along, bar.height() / 2)
                                             : QPoint(bar.width() / 2, bar.height() - 1 - along);
}

// Where the thumb's centre stands at the minimum and at the maximum.
std::pair<int, int> thumbTravel(SkinBar& bar) {
  const int was = bar.value();
  bar.setValue(bar.minimum());
  const int low = alongOf(bar, bar.thumbRect().center());
  bar.setValue(bar.maximum());
  const int high = alongOf(bar, bar.thumbRect().center());
  bar.setValue(was);
  return {low, high};
}

// Takes the thumb at its centre, moves it in a few steps to `to` and lets go there.
void dragThumb(SkinBar& bar, QPoint to) {
  const QPoint from = bar.thumbRect().center();
  QTest::mousePress(&bar, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(&bar, from + (to - from) * i / 4);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
}

void sendWheel(QWidget& w, QPoint angle, bool inverted = false) {
  const QPointF at = QRectF(w.rect()).center();
  QWheelEvent wheel(at, w.mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, inverted);
  QApplication::sendEvent(&w, &wheel);
}

QImage render(SkinBar& bar, qreal ratio) {
  QImage image(bar.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  bar.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  return image;
}

// The thumb's polished metal: a light grey, which nothing else in the groove is.
bool isMetal(QRgb c) {
  return qAlpha(c) == 255 && qRed(c) > 0xb0 && std::abs(qRed(c) - qBlue(c)) < 0x10;
}
bool isFocusMark(QRgb c) {
  return qRed(c) > 0xd0 && qGreen(c) > 0x90 && qGreen(c) < 0xe0 && qBlue(c) < 0xa8 &&
         qRed(c) - qBlue(c) > 0x50;
}
int count(const QImage& image, bool (*test)(QRgb), const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  }
  return n;
}
int brightest(const QImage& image) {
  int most = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (qAlpha(c) == 255) most = std::max({most, qRed(c), qGreen(c), qBlue(c)});
    }
  }
  return most;
}

}  // namespace

TEST(SkinBar, TheThumbRunsFromTheLowerArrowToTheRaisingOneAndIsDrawnWhereItStands) {
  for (const Shape& s : kShapes) {
    Host host(s);
    SkinBar& bar = host.bar;
    const QRect groove = bar.grooveRect();
    const auto [low, high] = thumbTravel(bar);
    int lastAlong = -1;
    for (int v = s.lo; v <= s.hi; ++v) {
      bar.setValue(v);
      const int along = alongOf(bar, bar.thumbRect().center());
      // Every value moves the thumb toward the raising end, or keeps it where too many share
      // the pixels.
      EXPECT_GE(along, lastAlong) << s.what << " value " << v;
      if (high - low >= s.hi - s.lo) EXPECT_GT(along, lastAlong) << s.what << " value " << v;
      lastAlong = along;
    }
    bar.setValue(s.lo);
    if (s.orientation == Qt::Horizontal) {
      EXPECT_EQ(bar.thumbRect().left(), groove.left()) << s.what;
      bar.setValue(s.hi);
      EXPECT_EQ(bar.thumbRect().right(), groove.right()) << s.what;
    } else {
      EXPECT_EQ(bar.thumbRect().bottom(), groove.bottom()) << s.what;
      bar.setValue(s.hi);
      EXPECT_EQ(bar.thumbRect().top(), groove.top()) << s.what;
    }

    // The metal is drawn over the thumb's place and nowhere else in the groove, on a plain
    // screen and on one with twice the pixels.
    for (const qreal ratio : {1.0, 2.0}) {
      for (const int v : {s.lo, (s.lo + s.hi) / 2, s.hi}) {
        bar.setValue(v);
        const QImage image = render(bar, ratio);
        const QRect thumb(bar.thumbRect().topLeft() * ratio, bar.thumbRect().size() * ratio);
        const QRect grooveArea(groove.topLeft() * ratio, groove.size() * ratio);
        EXPECT_GT(count(image, isMetal, thumb), 0) << s.what << " value " << v << " x" << ratio;
        EXPECT_EQ(count(image, isMetal, grooveArea), count(image, isMetal, thumb))
            << s.what << " value " << v << " x" << ratio;
      }
    }
  }
}

TEST(SkinBar, ADraggedThumbPutsTheValueUnderThePointer) {
  for (const Shape& s : kShapes) {
    for (const double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      Host host(s);
      SkinBar& bar = host.bar;
      const auto [low, high] = thumbTravel(bar);
      ASSERT_GT(high - low, 10) << s.what;
      const QPoint to = pointAlong(bar, low + static_cast<int>(std::lround(f * (high - low))));
      dragThumb(bar, to);
      const std::string what = std::string(s.what) + " to " + std::to_string(f);
      const double wanted = s.lo + f * (s.hi - s.lo);
      // A pixel may stand for more than one value; never more than one pixel's worth off.
      const double perPixel = std::max(1.0, std::ceil(double(s.hi - s.lo) / (high - low)));
      if (f == 0.0 || f == 1.0) {
        EXPECT_EQ(bar.value(), wanted) << what;
      } else {
        EXPECT_LE(std::abs(bar.value() - wanted), perPixel) << what << " got " << bar.value();
      }
      EXPECT_TRUE(bar.thumbRect().contains(to)) << what;
      EXPECT_FALSE(bar.isSliderDown()) << what;
    }
  }
}

TEST(SkinBar, DraggedAlongTheBarTheThumbPassesEveryValueInOrder) {
  for (const Shape& s : kShapes) {
    Host host(s);
    SkinBar& bar = host.bar;
    const auto [low, high] = thumbTravel(bar);
    const bool everyValueHasAPixel = high - low >= s.hi - s.lo;
    for (const bool up : {true, false}) {
      bar.setValue(up ? s.lo : s.hi);
      std::vector<int> passed;
      QObject::connect(&bar, &SkinBar::valueChanged, &bar, [&](int v) { passed.push_back(v); });
      const QPoint from = bar.thumbRect().center();
      QTest::mousePress(&bar, Qt::LeftButton, {}, from);
      // Past the end of the bar: the thumb stops at its end.
      const int length = s.orientation == Qt::Horizontal ? s.size.width() : s.size.height();
      QPoint at = from;
      for (int step = 1; step <= length + 10; ++step) {
        at = pointAlong(bar, alongOf(bar, from) + (up ? step : -step));
        QTest::mouseMove(&bar, at);
      }
      QTest::mouseRelease(&bar, Qt::LeftButton, {}, at);
      QObject::disconnect(&bar, &SkinBar::valueChanged, &bar, nullptr);
      const std::string what = std::string(s.what) + (up ? " up" : " down");
      ASSERT_FALSE(passed.empty()) << what;
      EXPECT_EQ(passed.back(), up ? s.hi : s.lo) << what;
      for (std::size_t i = 1; i < passed.size(); ++i) {
        EXPECT_EQ(passed[i] > passed[i - 1], up) << what << " at " << i;
      }
      if (everyValueHasAPixel) EXPECT_EQ(int(passed.size()), s.hi - s.lo) << what;
    }
  }
}

TEST(SkinBar, APressOnTheThumbWithoutAMoveAlongChangesNothing) {
  for (const Shape& s : kShapes) {
    // Both ends, the middle and, on the upright bars, values that share a pixel.
    for (const int v : {s.lo, s.hi, (s.lo + s.hi) / 2, s.lo + 1, s.hi - 1}) {
      for (const bool across : {false, true}) {
        Host host(s);
        SkinBar& bar = host.bar;
        bar.setValue(v);
        QSignalSpy changes(&bar, &SkinBar::valueChanged);
        QSignalSpy pressed(&bar, &SkinBar::sliderPressed);
        QSignalSpy released(&bar, &SkinBar::sliderReleased);
        const QPoint at = bar.thumbRect().center();
        // A hand that shakes across the bar, not along it.
        const QPoint shaken =
            s.orientation == Qt::Horizontal ? at + QPoint(0, 4) : at + QPoint(4, 0);
        QTest::mousePress(&bar, Qt::LeftButton, {}, at);
        if (across) QTest::mouseMove(&bar, shaken);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, across ? shaken : at);
        const std::string what = std::string(s.what) + " at " + std::to_string(v);
        EXPECT_EQ(bar.value(), v) << what;
        EXPECT_EQ(changes.count(), 0) << what;
        EXPECT_EQ(pressed.count(), 1) << what;
        EXPECT_EQ(released.count(), 1) << what;
      }
    }
  }
}

TEST(SkinBar, ADragIsAnnouncedLikeAScrollBarsAndEndsWhereverItIsLetGo) {
  Host host(kShapes[0]);
  SkinBar& bar = host.bar;
  bar.setValue(10);
  QSignalSpy pressed(&bar, &SkinBar::sliderPressed);
  QSignalSpy moved(&bar, &SkinBar::sliderMoved);
  QSignalSpy changes(&bar, &SkinBar::valueChanged);
  QSignalSpy released(&bar, &SkinBar::sliderReleased);
  const QPoint from = bar.thumbRect().center();
  QTest::mousePress(&bar, Qt::LeftButton, {}, from);
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_TRUE(bar.isSliderDown());
  QTest::mouseMove(&bar, from + QPoint(3, 0));
  QTest::mouseMove(&bar, from + QPoint(6, 0));
  // Let go far to the right, outside the bar: the thumb went to the end and the drag is over.
  QTest::mouseMove(&bar, from + QPoint(80, 30));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, from + QPoint(80, 30));
  EXPECT_EQ(bar.value(), 20);
  EXPECT_FALSE(bar.isSliderDown());
  EXPECT_EQ(released.count(), 1);
  EXPECT_EQ(pressed.count(), 1);
  ASSERT_GE(moved.count(), 3);
  EXPECT_EQ(moved.count(), changes.count());
  for (int i = 0; i < moved.count(); ++i) EXPECT_EQ(moved[i][0], changes[i][0]) << i;
  EXPECT_EQ(moved.last()[0].toInt(), 20);

  // A bar hidden in the middle of a drag lets go of the thumb.
  bar.setValue(5);
  QTest::mousePress(&bar, Qt::LeftButton, {}, bar.thumbRect().center());
  QTest::mouseMove(&bar, bar.thumbRect().center() + QPoint(4, 0));
  const int held = bar.value();
  bar.hide();
  EXPECT_FALSE(bar.isSliderDown());
  EXPECT_EQ(released.count(), 2);
  bar.show();
  QTest::mouseMove(&bar, QPoint(40, 8));
  EXPECT_EQ(bar.value(), held);
}

TEST(SkinBar, EachArrowStepsTowardItselfAndRepeatsWhileHeld) {
  // Near each end of the bar, as a user aims at the arrows: right and top raise.
  for (const Shape& s : kShapes) {
    Host host(s);
    SkinBar& bar = host.bar;
    const QSize size = s.size;
    const bool horizontal = s.orientation == Qt::Horizontal;
    const QPoint raise =
        horizontal ? QPoint(size.width() - 3, size.height() / 2) : QPoint(size.width() / 2, 2);
    const QPoint lower =
        horizontal ? QPoint(2, size.height() / 2) : QPoint(size.width() / 2, size.height() - 3);
    const int start = bar.value();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, raise);
    EXPECT_EQ(bar.value(), start + 1) << s.what;
    QTest::mouseClick(&bar, Qt::LeftButton, {}, lower);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, lower);
    EXPECT_EQ(bar.value(), start - 1) << s.what;
    EXPECT_FALSE(host.bar.isRepeating()) << s.what;

    // Held, the arrow goes on stepping until it is let go.
    QTest::mousePress(&bar, Qt::LeftButton, {}, raise);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.value() >= start + 3; }, 5000)) << s.what;
    EXPECT_TRUE(host.bar.isRepeating()) << s.what;
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, raise);
    EXPECT_FALSE(host.bar.isRepeating()) << s.what;
  }
}

TEST(SkinBar, APressInTheGrooveStepsPagesTowardThePointerUntilTheThumbReachesIt) {
  for (const Shape& s : kShapes) {
    Host host(s);
    SkinBar& bar = host.bar;
    const auto [low, high] = thumbTravel(bar);
    // The thumb's edge toward the raising end, along the bar.
    auto reach = [&] {
      return std::max(alongOf(bar, bar.thumbRect().topRight()),
                      alongOf(bar, bar.thumbRect().bottomLeft()));
    };
    bar.setValue(s.lo);
    // Three quarters of the way up (or right), well clear of the thumb.
    const int target = low + (high - low) * 3 / 4;
    const QPoint pointer = pointAlong(bar, target);
    QTest::mousePress(&bar, Qt::LeftButton, {}, pointer);
    EXPECT_EQ(bar.value(), s.lo + s.page) << s.what;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.isRepeating(); }, 10000))
        << s.what << " went on past the pointer";
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, pointer);
    const int stopped = bar.value();
    EXPECT_GE(reach(), target) << s.what << " stopped short at " << stopped;
    bar.setValue(stopped - s.page);
    EXPECT_LT(reach(), target) << s.what << " went a page too far, to " << stopped;

    // And down again, from the top.
    bar.setValue(s.hi);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, pointAlong(bar, low + (high - low) / 4));
    EXPECT_EQ(bar.value(), s.hi - s.page) << s.what;
  }
}

TEST(SkinBar, TheWheelRaisesTurnedUpOrRight) {
  struct Turn {
    const char* what;
    QPoint angle;
    bool inverted;
    int steps;
  };
  // Qt counts a turn to the right as negative x.
  const Turn turns[] = {
      {"up", {0, 120}, false, 1},       {"down", {0, -120}, false, -1},
      {"right", {-120, 0}, false, 1},   {"left", {120, 0}, false, -1},
      {"three up", {0, 360}, false, 3}, {"up, system reversed", {0, -120}, true, 1},
  };
  for (const Shape& s : {kShapes[0], kShapes[3]}) {
    for (const Turn& t : turns) {
      Host host(s);
      const int start = host.bar.value();
      sendWheel(host.bar, t.angle, t.inverted);
      EXPECT_EQ(host.bar.value(), start + t.steps) << s.what << ", " << t.what;
    }
    // A fine wheel's small turns add up to a notch.
    Host host(s);
    const int start = host.bar.value();
    sendWheel(host.bar, {0, 60});
    EXPECT_EQ(host.bar.value(), start) << s.what;
    sendWheel(host.bar, {0, 60});
    EXPECT_EQ(host.bar.value(), start + 1) << s.what;
  }
}

TEST(SkinBar, ArrowKeysStepPageKeysJumpAndHomeAndEndGoToTheEnds) {
  struct Press {
    Qt::Key key;
    int steps;  // single steps, or pages for the page keys
    bool page;
  };
  const Press presses[] = {
      {Qt::Key_Up, 1, false},    {Qt::Key_Right, 1, false}, {Qt::Key_Down, -1, false},
      {Qt::Key_Left, -1, false}, {Qt::Key_PageUp, 1, true}, {Qt::Key_PageDown, -1, true},
  };
  for (const Shape& s : kShapes) {
    for (const Press& p : presses) {
      Host host(s);
      const int start = host.bar.value();
      QTest::keyClick(&host.bar, p.key);
      EXPECT_EQ(host.bar.value(), start + p.steps * (p.page ? s.page : 1))
          << s.what << " key " << keyName(p.key);
    }
    Host host(s);
    QTest::keyClick(&host.bar, Qt::Key_End);
    EXPECT_EQ(host.bar.value(), s.hi) << s.what;
    QTest::keyClick(&host.bar, Qt::Key_Home);
    EXPECT_EQ(host.bar.value(), s.lo) << s.what;
  }
}

TEST(SkinBar, TakesTheFocusByClickAndTabAndMarksItForTheKeyboard) {
  QWidget window;
  window.resize(200, 80);
  SkinBar first(Qt::Horizontal, &window);
  first.setGeometry(10, 10, 43, 17);
  first.setRange(0, 20);
  SkinBar second(Qt::Vertical, &window);
  second.setGeometry(80, 10, 17, 57);
  second.setRange(0, 99);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto marks = [](SkinBar& bar) {
    const QImage image = render(bar, 1);
    return count(image, isFocusMark, image.rect());
  };

  // Clicked, the bar takes the focus and shows no mark, as the buttons do; the first key
  // shows it.
  QTest::mouseClick(&second, Qt::LeftButton, {}, second.thumbRect().center());
  ASSERT_TRUE(second.hasFocus());
  EXPECT_EQ(marks(second), 0);
  QTest::keyClick(&second, Qt::Key_Up);
  EXPECT_GT(marks(second), 60);
  EXPECT_EQ(marks(first), 0);

  QTest::keyClick(&second, Qt::Key_Tab);
  ASSERT_TRUE(first.hasFocus());
  EXPECT_GT(marks(first), 60);
  EXPECT_EQ(marks(second), 0);
}

TEST(SkinBar, ADisabledBarIsDrawnGrey) {
  Host host(kShapes[0]);
  EXPECT_GT(brightest(render(host.bar, 1)), 0xc0);
  host.bar.setEnabled(false);
  EXPECT_LT(brightest(render(host.bar, 1)), 0x70);
}

TEST(SkinBar, AScreenReaderSeesASliderItCanReadAndSet) {
  Host host(kShapes[3]);
  host.bar.setAccessibleName(QStringLiteral("Patch number"));
  host.bar.setValue(42);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&host.bar);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::Slider);
  EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Patch number"));
  EXPECT_TRUE(face->state().focusable);
  QAccessibleValueInterface* value = face->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 42);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 99);
  QSignalSpy changes(&host.bar, &SkinBar::valueChanged);
  value->setCurrentValue(7);
  EXPECT_EQ(host.bar.value(), 7);
  EXPECT_EQ(changes.count(), 1);
}

int main(int argc, char** argv) {
  // Drawn in memory: the suite needs no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
