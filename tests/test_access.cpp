// Our display widgets as a screen reader and a keyboard user meet them, and drawn at every
// screen scale.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "ui/skin/Artwork.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/FocusMark.h"
#include "ui/widgets/Glyphs5x7.h"
#include "ui/widgets/LiquidDisplay.h"

using namespace vqx::ui;

namespace {

// A missing interface is recorded as a failure but still returned as null, so a caller that goes
// on must check it first.
QAccessibleInterface* Access(QWidget* w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  EXPECT_NE(iface, nullptr);
  return iface;
}

QString NameOf(QWidget* w) {
  return Access(w)->text(QAccessible::Name);
}

// Runs what a screen reader's press left queued for `w`.
void RunQueued(QWidget* w) {
  // Only MetaCall events posted to w are delivered. These are the queued calls a press leaves, so
  // the Click arrives before the count is checked rather than on a later turn of the event loop.
  QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
}

// The skin's focus orange, and nothing else the widgets draw: no grey of the chrome, no red
// of a lamp, no amber of the dots.
bool IsFocusOrange(QRgb c) {
  // Each channel must lie within its own tolerance of kFocusMarkColor: under 45 off in red and
  // green, under 50 in blue.
  return std::abs(qRed(c) - kFocusMarkColor.red()) < 45 &&
         std::abs(qGreen(c) - kFocusMarkColor.green()) < 45 &&
         std::abs(qBlue(c) - kFocusMarkColor.blue()) < 50;
}

int CountFocusOrange(QWidget& w) {
  // grab() paints the widget as it stands now, focus mark included; RGB32 puts every pixel in one
  // format for pixel().
  const QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += IsFocusOrange(image.pixel(x, y)) ? 1 : 0;
  }
  return n;
}

// A window with a text box, the control, and another text box, so that Tab has somewhere to
// come from and somewhere to go.
struct Host {
  // The layout is parented to window and takes before, control and after into it, so the window
  // owns all three and deletes them with the Host; tests pass in a control made with new.
  explicit Host(QWidget* control) : control(control) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(control);
    layout->addWidget(after);
    window.show();
    // Focus and Tab work within the active window, so the window is made active before before
    // takes the focus.
    QApplication::setActiveWindow(&window);
    // Starting in before puts the control next in the Tab chain, in the order the widgets were
    // added.
    before->setFocus(Qt::OtherFocusReason);
  }
  QWidget window;
  QLineEdit* before = new QLineEdit;
  QWidget* control;
  QLineEdit* after = new QLineEdit;
};

}  // namespace

// --- What a screen reader reads --------------------------------------------------------

TEST(Accessible, ControlsReadTheirCaptionAndWhatTheyShow) {
  // Each case makes a widget with no parent and gives the role, the Name and the checked state a
  // screen reader should get for it.
  struct Case {
    const char* what;
    std::function<QWidget*()> make;
    QAccessible::Role role;
    QString name;
    bool checked;
  };
  const Case cases[] = {
      {"display with a caption",
       [] {
         auto* d = new DigitalDisplay(nullptr, 2);
         d->setCaption(QStringLiteral("Volume"));
         d->setValue(10);
         return d;
       },
       QAccessible::StaticText, QStringLiteral("Volume 10"), false},
      {"display without one",
       [] {
         auto* d = new DigitalDisplay(nullptr, 2);
         d->setValue(-6);
         return d;
       },
       QAccessible::StaticText, QStringLiteral("-6"), false},
      {"display named by the window",
       [] {
         auto* d = new DigitalDisplay(nullptr, 3);
         d->setAccessibleName(QStringLiteral("Program Change"));
         d->setValue(127);
         return d;
       },
       QAccessible::StaticText, QStringLiteral("Program Change 127"), false},
      {"number too wide for the digits",
       [] {
         // 123 needs three digits and this display has two, so the name is expected to show two
         // dashes after the caption.
         auto* d = new DigitalDisplay(nullptr, 2);
         d->setCaption(QStringLiteral("Effect"));
         d->setValue(123);
         return d;
       },
       QAccessible::StaticText, QStringLiteral("Effect --"), false},
      {"text display with a caption",
       [] {
         auto* d = new LiquidDisplay(nullptr, 15, 1);
         d->setCaption(QStringLiteral("Patch name"));
         d->setText(QStringLiteral("Clean Lead"));
         return d;
       },
       QAccessible::StaticText, QStringLiteral("Patch name Clean Lead"), false},
      {"rows read as one line, padding gone",
       [] {
         // The expected name joins the rows with single spaces; the empty row and the blanks
         // around each row are dropped.
         auto* d = new LiquidDisplay(nullptr, 30, 3);
         d->setText(QStringLiteral("Warning!!!\n\n  click 'Proceed'   to"));
         return d;
       },
       QAccessible::StaticText, QStringLiteral("Warning!!! click 'Proceed' to"), false},
      {"lit lamp",
       [] {
         auto* lamp = new ImageLamp;
         lamp->setCaption(QStringLiteral("OD1"));
         // The lamp reads as a CheckBox whose checked state the test expects to follow the lit
         // picture.
         lamp->setPicture(art::Lamp(true));
         return lamp;
       },
       QAccessible::CheckBox, QStringLiteral("OD1"), true},
      {"dark lamp",
       [] {
         auto* lamp = new ImageLamp;
         lamp->setAccessibleName(QStringLiteral("Bass Shift"));
         lamp->setPicture(art::Lamp(false));
         return lamp;
       },
       QAccessible::CheckBox, QStringLiteral("Bass Shift"), false},
      {"button without a caption: its picture",
       [] { return new ButtonEx(nullptr, ButtonEx::Picture::Store); }, QAccessible::Button,
       QStringLiteral("Store"), false},
      {"button with a caption",
       [] {
         auto* b = new ButtonEx(nullptr, ButtonEx::Picture::Send);
         b->setCaption(QStringLiteral("Send Dump"));
         return b;
       },
       QAccessible::Button, QStringLiteral("Send Dump"), false},
      {"button the window named",
       [] {
         auto* b = new ButtonEx(nullptr, ButtonEx::Picture::Close);
         b->setCaption(QStringLiteral("Close"));
         b->setAccessibleName(QStringLiteral("Close Options"));
         return b;
       },
       QAccessible::Button, QStringLiteral("Close Options"), false},
      {"latching button, down",
       [] {
         // A latching button that is down reads as a checked CheckBox, not as a Button.
         auto* b = new ButtonEx(nullptr, ButtonEx::Picture::Options);
         b->setCaption(QStringLiteral("Options"));
         b->setToggle(true);
         b->setValue(1);
         return b;
       },
       QAccessible::CheckBox, QStringLiteral("Options"), true},
  };
  for (const Case& c : cases) {
    // The unique_ptr owns the parentless widget and deletes it at the end of each case.
    std::unique_ptr<QWidget> w(c.make());
    QAccessibleInterface* iface = Access(w.get());
    ASSERT_NE(iface, nullptr) << c.what;
    EXPECT_EQ(iface->role(), c.role) << c.what;
    EXPECT_EQ(iface->text(QAccessible::Name), c.name) << c.what;
    EXPECT_EQ(bool(iface->state().checked), c.checked) << c.what;
  }
}

TEST(Accessible, APictureButtonTakesItsNewPicturesNameButKeepsItsCaption) {
  // Without a caption the name follows setPicture; with one, the caption stays the name.
  ButtonEx plain(nullptr, ButtonEx::Picture::Receive);
  plain.setPicture(ButtonEx::Picture::Send);
  EXPECT_EQ(NameOf(&plain), QStringLiteral("Send"));
  ButtonEx captioned(nullptr, ButtonEx::Picture::Receive);
  captioned.setCaption(QStringLiteral("Start Dump"));
  captioned.setPicture(ButtonEx::Picture::Ok);
  EXPECT_EQ(NameOf(&captioned), QStringLiteral("Start Dump"));
}

TEST(Accessible, ADigitalDisplayGivesItsNumberAsAValueWithinWhatItsDigitsShow) {
  struct Case {
    int digits;
    int value;
    int minimum;
    int maximum;
  };
  // The digit count bounds the range and a minus sign takes one digit: two digits give -9 to 99,
  // three give -99 to 999.
  for (const Case& c : {Case{2, 14, -9, 99}, Case{3, -42, -99, 999}}) {
    DigitalDisplay d(nullptr, c.digits);
    d.setCaption(QStringLiteral("Gain"));
    QAccessibleInterface* iface = Access(&d);
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    // The value is set after the interface is taken, so the interface must read the display live.
    d.setValue(c.value);
    EXPECT_EQ(value->currentValue().toInt(), c.value) << c.digits;
    EXPECT_EQ(value->minimumValue().toInt(), c.minimum) << c.digits;
    EXPECT_EQ(value->maximumValue().toInt(), c.maximum) << c.digits;
    EXPECT_EQ(iface->text(QAccessible::Value), QString::number(c.value)) << c.digits;
    // The name is read afresh: it follows the number.
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Gain %1").arg(c.value));
    // A screen reader cannot turn a read-out.
    value->setCurrentValue(c.value + 1);
    // setCurrentValue is ignored, and the display keeps the value it had.
    EXPECT_EQ(d.value(), c.value);
    EXPECT_TRUE(iface->state().readOnly);
  }
}

TEST(Accessible, ATextDisplayIsReadCharacterByCharacterAndLineByLine) {
  LiquidDisplay d(nullptr, 8, 2);
  // Sized to its hint and shown, so every character has a cell on the screen for the rects below.
  d.resize(d.sizeHint());
  d.show();
  d.setText(QStringLiteral("VQX-1\nClean"));
  QAccessibleTextInterface* text = Access(&d)->textInterface();
  ASSERT_NE(text, nullptr);
  // 11 counts both rows and the line break between them: 5 + 1 + 5.
  EXPECT_EQ(text->characterCount(), 11);
  EXPECT_EQ(text->text(0, 5), QStringLiteral("VQX-1"));
  int start = -1;
  int end = -1;
  // Offset 8 lies in the second row, which starts at offset 6, just after the break.
  EXPECT_EQ(text->textAtOffset(8, QAccessible::LineBoundary, &start, &end).trimmed(),
            QStringLiteral("Clean"));
  EXPECT_EQ(start, 6);

  // Each character has its cell on the glass: the second row's first under the first row's.
  const QRect v = text->characterRect(0);
  // characterRect and offsetAtPoint work in screen coordinates, which is why the last check maps
  // its point to global.
  const QRect q = text->characterRect(1);
  const QRect c = text->characterRect(6);
  ASSERT_FALSE(v.isEmpty());
  EXPECT_GT(q.left(), v.right());
  EXPECT_EQ(c.left(), v.left());
  EXPECT_GT(c.top(), v.bottom());
  EXPECT_TRUE(text->characterRect(5).isEmpty()) << "the line break has no cell";
  EXPECT_EQ(text->offsetAtPoint(text->characterRect(8).center()), 8);
  // This point, near the top right of an eight-column display whose first row holds only five
  // characters, falls on blank glass.
  EXPECT_EQ(text->offsetAtPoint(d.mapToGlobal(QPoint(d.width() - 2, 2))), -1) << "no character";
}

// --- The keyboard ----------------------------------------------------------------------

TEST(Keyboard, SpaceOrEnterOnTheFocusedButtonClicksItOnce) {
  struct Case {
    const char* what;
    std::function<void(QWidget*)> press;
  };
  // The key event is built by hand so that its auto-repeat flag can be set, as a held key sets it.
  const auto send = [](QWidget* w, QEvent::Type type, Qt::Key key, bool repeat) {
    QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(w, &e);
  };
  const Case cases[] = {
      {"Space", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }},
      {"Return", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
      {"Enter of the keypad",
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier); }},
      {"Enter held down",
       [&](QWidget* w) {
         // One press, two auto-repeats and one release; the test expects a single Click.
         send(w, QEvent::KeyPress, Qt::Key_Return, false);
         send(w, QEvent::KeyPress, Qt::Key_Return, true);
         send(w, QEvent::KeyPress, Qt::Key_Return, true);
         send(w, QEvent::KeyRelease, Qt::Key_Return, false);
       }},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh button and Host, so the spy starts at zero; the Host's window owns
    // the button.
    auto* button = new ButtonEx(nullptr, ButtonEx::Picture::Send);
    Host host(button);
    QSignalSpy clicks(button, &ButtonEx::Click);
    // Tab from before gives the button the focus, as a keyboard user would reach it.
    QTest::keyClick(host.before, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus()) << c.what;
    c.press(button);
    EXPECT_EQ(clicks.count(), 1) << c.what;
  }
}

TEST(Keyboard, ALampOrTextDisplayThatTakesTheFocusIsPressedLikeAClick) {
  struct Case {
    Qt::Key key;
    int lampClicks;
    int displayClicks;
    int displayDoubleClicks;
  };
  // Enter on a display is its double click, which chooses a patch in the list.
  for (const Case& c : {Case{Qt::Key_Space, 1, 1, 0}, Case{Qt::Key_Return, 1, 1, 1}}) {
    // Both the lamp and the display are given StrongFocus here; the read-out below is not.
    auto* lamp = new ImageLamp;
    lamp->setPicture(art::Lamp(false));
    lamp->setFocusPolicy(Qt::StrongFocus);
    Host lampHost(lamp);
    QSignalSpy lampClicks(lamp, &ImageLamp::Click);
    QTest::keyClick(lampHost.before, Qt::Key_Tab);
    ASSERT_TRUE(lamp->hasFocus());
    QTest::keyClick(lamp, c.key);
    EXPECT_EQ(lampClicks.count(), c.lampClicks) << c.key;

    auto* display = new LiquidDisplay(nullptr, 10, 1);
    display->setFocusPolicy(Qt::StrongFocus);
    Host displayHost(display);
    QSignalSpy clicks(display, &LiquidDisplay::Click);
    QSignalSpy doubles(display, &LiquidDisplay::DblClick);
    QTest::keyClick(displayHost.before, Qt::Key_Tab);
    ASSERT_TRUE(display->hasFocus());
    QTest::keyClick(display, c.key);
    // Return on the display is expected to give both a Click and a DblClick; Space gives only the
    // Click.
    EXPECT_EQ(clicks.count(), c.displayClicks) << c.key;
    EXPECT_EQ(doubles.count(), c.displayDoubleClicks) << c.key;
  }
  // Without the focus a display is only a read-out: Tab passes it by.
  auto* readOut = new LiquidDisplay(nullptr, 10, 1);
  // With no focus policy set, Tab from before goes straight on to after.
  Host host(readOut);
  QTest::keyClick(host.before, Qt::Key_Tab);
  EXPECT_TRUE(host.after->hasFocus());
}

TEST(Accessible, ThePressActionDoesWhatAClickDoes) {
  ButtonEx button(nullptr, ButtonEx::Picture::Load);
  QSignalSpy buttonClicks(&button, &ButtonEx::Click);
  QAccessibleActionInterface* press = Access(&button)->actionInterface();
  ASSERT_NE(press, nullptr);
  ASSERT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // doAction only queues the press; RunQueued delivers it before the count.
  press->doAction(QAccessibleActionInterface::pressAction());
  RunQueued(&button);
  EXPECT_EQ(buttonClicks.count(), 1);
  button.setEnabled(false);
  press->doAction(QAccessibleActionInterface::pressAction());
  RunQueued(&button);
  EXPECT_EQ(buttonClicks.count(), 1) << "a button out of use stays so";

  ImageLamp lamp;
  QSignalSpy lampClicks(&lamp, &ImageLamp::Click);
  QAccessibleInterface* lampAccess = Access(&lamp);
  // The lamp takes a press with no focus policy set, unlike the text display below.
  lampAccess->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  RunQueued(&lamp);
  EXPECT_EQ(lampClicks.count(), 1);
  EXPECT_FALSE(lampAccess->state().readOnly);
  // A lamp that lets the mouse through only shows a state: nothing to press.
  lamp.setAttribute(Qt::WA_TransparentForMouseEvents);
  // The same interface answers differently once the attribute is set: no press action, and
  // read-only.
  EXPECT_FALSE(lampAccess->actionInterface()->actionNames().contains(
      QAccessibleActionInterface::pressAction()));
  EXPECT_TRUE(lampAccess->state().readOnly);

  LiquidDisplay row(nullptr, 32, 1);
  QSignalSpy doubles(&row, &LiquidDisplay::DblClick);
  QAccessibleActionInterface* rowActions = Access(&row)->actionInterface();
  // Without a focus policy the row lists no press action; once it has StrongFocus, a press gives
  // one DblClick.
  EXPECT_FALSE(rowActions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  row.setFocusPolicy(Qt::StrongFocus);
  rowActions->doAction(QAccessibleActionInterface::pressAction());
  RunQueued(&row);
  EXPECT_EQ(doubles.count(), 1);
}

// --- The focus mark --------------------------------------------------------------------

TEST(FocusMark, ShowsOnlyWhileTheControlHasTheKeyboard) {
  struct Case {
    const char* what;
    std::function<QWidget*()> make;
  };
  const Case cases[] = {
      {"button", [] { return new ButtonEx(nullptr, ButtonEx::Picture::Save); }},
      {"lamp",
       [] {
         auto* lamp = new ImageLamp;
         lamp->setPicture(art::Lamp(false));
         lamp->setFixedSize(22, 20);
         lamp->setFocusPolicy(Qt::StrongFocus);
         return lamp;
       }},
      {"text display",
       [] {
         auto* d = new LiquidDisplay(nullptr, 12, 1);
         d->setText(QStringLiteral("Crunch Rhythm"));
         d->setFocusPolicy(Qt::StrongFocus);
         return d;
       }},
  };
  // Each control gets its own Host in turn and starts without the focus, which sits in before.
  for (const Case& c : cases) {
    Host host(c.make());
    QWidget& control = *host.control;
    // Zero, not merely few: nothing else the control draws may pass IsFocusOrange.
    EXPECT_EQ(CountFocusOrange(control), 0) << c.what;

    QTest::keyClick(host.before, Qt::Key_Tab);
    ASSERT_TRUE(control.hasFocus()) << c.what;
    // More than 20 orange pixels count as the mark being shown, so a stray pixel or two cannot
    // pass for it.
    EXPECT_GT(CountFocusOrange(control), 20) << c.what << ": Tab brought the focus";

    QTest::keyClick(&control, Qt::Key_Tab);
    ASSERT_TRUE(host.after->hasFocus()) << c.what;
    EXPECT_EQ(CountFocusOrange(control), 0) << c.what << ": the focus went on";

    // A click brings the focus without the mark; the next key shows it.
    QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, control.rect().center());
    ASSERT_TRUE(control.hasFocus()) << c.what;
    EXPECT_EQ(CountFocusOrange(control), 0) << c.what << ": clicked";
    // Even Shift alone, which types nothing, is expected to bring the mark.
    QTest::keyClick(&control, Qt::Key_Shift);
    EXPECT_GT(CountFocusOrange(control), 20) << c.what << ": a key after the click";
  }
}

// --- Every screen scale ----------------------------------------------------------------

namespace {

// The image is sized in device pixels and rounded, with the ratio set so render draws in the
// widget's own coordinates at that scale: 334 by 19 at 1.25 gives 418 by 24.
QImage Rendered(QWidget& w, qreal ratio) {
  QImage image(QSize(qRound(w.width() * ratio), qRound(w.height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // The black fill keeps pixels the widget leaves untouched from counting as lit or as between.
  image.fill(Qt::black);
  w.render(&image);
  // RGB32 drops alpha, so pixel() compares colours alone.
  return image.convertToFormat(QImage::Format_RGB32);
}

struct DotCount {
  int full = 0;     // pixels in the lit colour itself
  int between = 0;  // neither lit nor dark: a dot's edge blended into the glass
  int brightest = 0;
};

DotCount Dots(const QImage& image, const QColor& lit) {
  DotCount n;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      // brightest is the largest red plus green seen; blue is left out.
      n.brightest = std::max(n.brightest, qRed(c) + qGreen(c));
      // Compared without the alpha byte; a pixel that is not exactly the lit colour but has red
      // above 100 counts as between.
      if ((c & 0xffffff) == (lit.rgb() & 0xffffff)) {
        ++n.full;
      } else if (qRed(c) > 100) {
        ++n.between;
      }
    }
  }
  return n;
}

int LitDotsOf(const QString& text) {
  int n = 0;
  for (const uint c : text.toUcs4()) {
    // Every code point goes through Glyph5x7OrBox, and every dot of its pattern is counted, tail
    // rows included.
    const Glyph5x7Rows& g = Glyph5x7OrBox(c);
    for (int y = 0; y < kGlyphRowsWithTail; ++y) {
      for (int x = 0; x < kGlyphColumns; ++x) n += GlyphDot(g, x, y) ? 1 : 0;
    }
  }
  return n;
}

}  // namespace

TEST(Crisp, ThePatchListIsAsBrightAndSharpAtEveryScaleAsAt100) {
  // A row of the patch list, as large as the list makes it.
  const QString text = QStringLiteral("  7 Clean Lead      OD1");
  LiquidDisplay row(nullptr, 32, 1);
  // 334 by 19 pixels at scale 1.0, the size this test gives a patch list row.
  row.resize(334, 19);
  row.setText(text);
  row.show();
  const DotCount plain = Dots(Rendered(row, 1.0), row.litColor());
  // Some pixels must be exactly the lit colour, or the scaled counts below prove nothing.
  ASSERT_GT(plain.full, 0);

  struct Scale {
    qreal ratio;
    QImage image;
  };
  std::vector<Scale> scales;
  for (const qreal ratio : {1.25, 1.5, 2.0}) scales.push_back({ratio, Rendered(row, ratio)});
  // And on the screen itself, when the suite runs scaled.
  if (row.devicePixelRatioF() > 1) {
    // devicePixelRatioF is above 1 only when the suite runs on a scaled screen; grab() then yields
    // an image at that scale too.
    scales.push_back(
        {row.devicePixelRatioF(), row.grab().toImage().convertToFormat(QImage::Format_RGB32)});
  }
  const int litDots = LitDotsOf(text);
  for (const Scale& s : scales) {
    // Each image must have the rounded device size that Rendered gives for its ratio.
    EXPECT_EQ(s.image.size(), QSize(qRound(334 * s.ratio), qRound(19 * s.ratio))) << s.ratio;
    const DotCount n = Dots(s.image, row.litColor());
    EXPECT_GE(n.brightest, plain.brightest) << s.ratio;
    // Each lit dot is a whole square of pixels in the lit colour, none blurred into the glass:
    // drawn for this scale, not a smaller picture enlarged.
    EXPECT_EQ(n.between, 0) << s.ratio;
    // side is the square root of the pixels per lit dot. At 2.0, dots of 2 by 2 give full = 4 ×
    // litDots and a side of 2; the exact equality below then holds only if every dot is the same
    // whole square.
    const int side = qRound(std::sqrt(double(n.full) / litDots));
    // At least 2 at every scale in the list, 1.25 included.
    EXPECT_GE(side, 2) << s.ratio;
    EXPECT_EQ(n.full, litDots * side * side) << s.ratio;
  }
}

TEST(Crisp, TheLampsAreDrawnForTheScreensScale) {
  ImageLamp lamp;
  lamp.setPicture(art::Lamp(true));
  lamp.resize(22, 20);
  lamp.show();
  // The lamp artwork is expected to carry the same device pixel ratio as the shown widget.
  EXPECT_EQ(art::Lamp(true).devicePixelRatio(), lamp.devicePixelRatioF());
}

int main(int argc, char** argv) {
  // Drawn in memory: the suite needs no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform is set before QApplication exists, because it is chosen when the application is
  // made; a platform already given in the environment is kept.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
