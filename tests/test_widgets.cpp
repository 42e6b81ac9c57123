/*
 * Checks the custom display, button and glyph widgets by driving them directly and by reading
 * pixels back from offscreen grabs. The helpers in the anonymous namespace turn a widget into an
 * RGB32 image and count strongly red pixels, which is how the tests tell a lit segment or lamp
 * from a dark one. Each test builds its own widgets, so no state is shared between tests. The only
 * order the file needs is the one in main: the application object must exist before any test makes
 * a widget.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/Glyphs5x7.h"
#include "ui/widgets/LiquidDisplay.h"

using namespace vqx::ui;

namespace {

// Converting to RGB32 gives every grab the same pixel format, so pixel() reads and whole-image ==
// comparisons don't depend on the format grab() happens to return.
QImage Picture(QWidget& w) {
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool IsBrightRed(QRgb c) {
  // Red must be high and also well above green, so white and yellow fail. For example (230, 80, …)
  // passes because 230 > 200 and 230 > 2·80+20 = 180, while (230, 200, …) fails.
  return qRed(c) > 200 && qRed(c) > 2 * qGreen(c) + 20;
}

int CountBrightRed(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += IsBrightRed(image.pixel(x, y)) ? 1 : 0;
  }
  return n;
}

// A glyph is blank when every one of its row bitmasks is zero, that is, when no dot is set
// anywhere in the drawing.
bool IsBlank(const Glyph5x7Rows& g) {
  for (uint8_t row : g) {
    if (row != 0) return false;
  }
  return true;
}

}  // namespace

// --- DigitalDisplay --------------------------------------------------------------------

TEST(DigitalDisplay, ChangeIsAnnouncedOnlyWhenTheValueDiffers) {
  // A new display starts at 0, so setting 0 is not a change and the spy must stay at zero.
  DigitalDisplay d;
  QSignalSpy changes(&d, &DigitalDisplay::Change);
  d.setValue(0);  // what it already shows
  EXPECT_EQ(changes.count(), 0);
  d.setValue(12);
  d.setValue(12);
  EXPECT_EQ(changes.count(), 1);
  d.setValue(-3);
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(d.value(), -3);
}

// The two connections form a loop, and it only settles because Change fires only when the value
// really differs. bar.setValue(11) gives d.setValue(4). Change then calls bar.setValue(11), which
// is the value the bar already has, so no second valueChanged follows. Likewise d.setValue(-6)
// moves the bar to 1, and the display's echo of -6 is silent. That gives exactly two of each
// signal.
TEST(DigitalDisplay, ScrollBarAndDisplayTiedBothWaysSettle) {
  // The main window couples each tone display to a scroll bar running 0..14 for -7..+7.
  constexpr int kOffset = 7;
  QScrollBar bar(Qt::Vertical);
  bar.setRange(0, 14);
  DigitalDisplay d;
  QObject::connect(&bar, &QScrollBar::valueChanged, &d, [&](int v) { d.setValue(v - kOffset); });
  QObject::connect(&d, &DigitalDisplay::Change, &bar, [&] { bar.setValue(d.value() + kOffset); });
  QSignalSpy changes(&d, &DigitalDisplay::Change);
  QSignalSpy moves(&bar, &QScrollBar::valueChanged);

  bar.setValue(11);
  EXPECT_EQ(d.value(), 4);
  d.setValue(-6);
  EXPECT_EQ(bar.value(), 1);
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(moves.count(), 2);
}

// Negative numbers spend one digit on the minus sign. With two digits, -9 fits but -10 does not.
// With three, -99 fits but -100 does not. Anything too wide shows a row of dashes, one per digit,
// while value() still returns the number that was set.
TEST(DigitalDisplay, ShowsRightAlignedNumbersAndDashesForWhatDoesNotFit) {
  struct Case {
    int digits;
    int value;
    const char* shown;
  };
  const Case cases[] = {
      {2, 0, " 0"},        {2, 7, " 7"},        {2, 42, "42"},   {2, 99, "99"},    {2, -6, "-6"},
      {2, -9, "-9"},       {2, 100, "--"},      {2, 150, "--"},  {2, -10, "--"},   {3, 5, "  5"},
      {3, 127, "127"},     {3, -64, "-64"},     {3, -99, "-99"}, {3, -100, "---"}, {3, 1000, "---"},
      {3, INT_MIN, "---"}, {3, INT_MAX, "---"},
  };
  for (const Case& c : cases) {
    DigitalDisplay d(nullptr, c.digits);
    d.setValue(c.value);
    EXPECT_EQ(d.shownText(), QString::fromLatin1(c.shown)) << c.digits << " digits, " << c.value;
    EXPECT_EQ(d.value(), c.value);
  }
}

// Any request below 2 gives 2 and any above 3 gives 3, both in the constructor and in setDigits.
// The shown text is always as long as the digit count, so 5 with three digits is padded to "  5".
TEST(DigitalDisplay, DigitCountIsTwoOrThree) {
  const std::pair<int, int> cases[] = {{-1, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 3}, {9, 3}};
  for (const auto& [asked, got] : cases) {
    DigitalDisplay made(nullptr, asked);
    EXPECT_EQ(made.digits(), got) << asked;
    DigitalDisplay changed;
    changed.setValue(5);
    changed.setDigits(asked);
    EXPECT_EQ(changed.digits(), got) << asked;
    EXPECT_EQ(changed.shownText().size(), got);
  }
}

TEST(DigitalDisplay, LitSegmentIsBrightRedAndUnlitOneOnlyFaint) {
  // Digit 1 is the right-hand one of two. The pixel tested is the centre of that digit's segment
  // polygon, measured at the widget's real size.
  DigitalDisplay d(nullptr, 2);
  d.resize(43, 29);  // the main window's size
  constexpr int kMiddle = 6;
  const QPointF centre = d.segmentPolygon(1, kMiddle).boundingRect().center();
  const QPoint middleOfRightDigit(static_cast<int>(centre.x()), static_cast<int>(centre.y()));

  // An 8 lights every segment and a 0 leaves only the middle one dark. Comparing the two means the
  // same pixel is seen first lit and then unlit.
  d.setValue(8);
  const QRgb lit = Picture(d).pixel(middleOfRightDigit);
  d.setValue(0);  // the same digit with its middle bar dark
  const QRgb unlit = Picture(d).pixel(middleOfRightDigit);

  EXPECT_TRUE(IsBrightRed(lit)) << std::hex << lit;
  // An unlit segment must still be drawn, dimmer than lit but with more red than green.
  EXPECT_LT(qRed(unlit), 110) << std::hex << unlit;
  EXPECT_GT(qRed(unlit), qGreen(unlit)) << "an unlit segment still shows, faintly red";
}

// The sizes include one that is too small, one that is wide and one that is tall, so that scaling
// in both directions is covered. Digits must also run left to right in index order.
TEST(DigitalDisplay, DigitsStayInsideTheWidgetAtEverySize) {
  const QSize sizes[] = {{43, 29}, {60, 29}, {20, 14}, {240, 90}, {43, 80}};
  for (int digits : {2, 3}) {
    for (const QSize& size : sizes) {
      DigitalDisplay d(nullptr, digits);
      d.resize(size);
      for (int i = 0; i < digits; ++i) {
        EXPECT_TRUE(QRectF(d.rect()).contains(d.digitRect(i))) << digits << " " << size.width();
        if (i > 0) {
          EXPECT_LT(d.digitRect(i - 1).left(), d.digitRect(i).left());
        }
      }
    }
  }
}

// --- LiquidDisplay ---------------------------------------------------------------------

TEST(LiquidDisplay, RowWritesLandInTheirRowAndOutOfRangeRowsAreIgnored) {
  // Rows count from 1. With three rows, rows 0, 4 and -1 lie outside the glass, so writes to them
  // are dropped and reading them gives an empty string. text() reads row 1.
  LiquidDisplay d(nullptr, 31, 3);
  d.setRowText(2, 0, QStringLiteral("Written by"));
  d.setRowText(0, 0, QStringLiteral("nowhere"));
  d.setRowText(4, 0, QStringLiteral("nowhere"));
  d.setRowText(-1, 0, QStringLiteral("nowhere"));
  EXPECT_EQ(d.rowText(1), QString());
  EXPECT_EQ(d.rowText(2), QStringLiteral("Written by"));
  EXPECT_EQ(d.rowText(3), QString());
  EXPECT_EQ(d.rowText(0), QString());
  EXPECT_EQ(d.rowText(4), QString());
  d.setRowText(1, 0, QStringLiteral("Version"));
  EXPECT_EQ(d.text(), QStringLiteral("Version"));
}

TEST(LiquidDisplay, SetTextFillsRowsLineByLineAndClearsTheRest) {
  // setText puts one line on each row from row 1 down. Rows left without a line are cleared, which
  // wipes the "old" on row 3. Lines beyond the last row are dropped, so "d" never appears.
  LiquidDisplay d(nullptr, 30, 3);
  d.setRowText(3, 0, QStringLiteral("old"));
  d.setText(QStringLiteral("first\nsecond"));
  EXPECT_EQ(d.text(), QStringLiteral("first"));
  EXPECT_EQ(d.rowText(2), QStringLiteral("second"));
  EXPECT_EQ(d.rowText(3), QString());

  d.setText(QStringLiteral("a\nb\nc\nd"));
  EXPECT_EQ(d.rowText(3), QStringLiteral("c"));

  LiquidDisplay single(nullptr, 16, 1);
  single.setText(QStringLiteral("top\nbelow"));
  EXPECT_EQ(single.text(), QStringLiteral("top"));
}

TEST(LiquidDisplay, RowsKeepTheirTextWhenTheRowCountChanges) {
  // Growing from 3 rows to 8 keeps the text that is there and adds empty rows. Shrinking to 2
  // drops row 3's text, so growing again later would not bring "three" back.
  LiquidDisplay d(nullptr, 20, 3);
  d.setText(QStringLiteral("one\ntwo\nthree"));
  d.setRows(8);
  EXPECT_EQ(d.rows(), 8);
  EXPECT_EQ(d.rowText(3), QStringLiteral("three"));
  EXPECT_EQ(d.rowText(8), QString());
  d.setRows(2);
  EXPECT_EQ(d.rowText(2), QStringLiteral("two"));
  EXPECT_EQ(d.rowText(3), QString());
}

TEST(LiquidDisplay, ColumnsAndRowsAreClampedToWhatTheGlassHas) {
  // Columns are clamped to 2..36, so 0 gives 2 and 37 gives 36. Rows below are clamped to 1..8.
  const std::pair<int, int> columns[] = {{0, 2}, {2, 2}, {15, 15}, {36, 36}, {37, 36}};
  for (const auto& [asked, got] : columns) {
    EXPECT_EQ(LiquidDisplay(nullptr, asked, 1).columns(), got) << asked;
    LiquidDisplay d;
    d.setColumns(asked);
    EXPECT_EQ(d.columns(), got) << asked;
  }
  const std::pair<int, int> rows[] = {{0, 1}, {1, 1}, {3, 3}, {8, 8}, {9, 8}};
  for (const auto& [asked, got] : rows) {
    EXPECT_EQ(LiquidDisplay(nullptr, 16, asked).rows(), got) << asked;
    LiquidDisplay d;
    d.setRows(asked);
    EXPECT_EQ(d.rows(), got) << asked;
  }
}

TEST(LiquidDisplay, LongTextIsKeptWholeButDrawnOnlyUpToTheLastColumn) {
  // Four columns hold "ABCD" exactly. "ABCDEFGH" is kept in full by text() but draws the same
  // picture, so nothing past column 4 is painted. Changing only the fourth letter changes the
  // picture, which shows the last column is drawn at all.
  LiquidDisplay d(nullptr, 4, 1);
  d.resize(120, 30);
  d.setText(QStringLiteral("ABCD"));
  const QImage fits = Picture(d);
  d.setText(QStringLiteral("ABCDEFGH"));
  EXPECT_EQ(d.text(), QStringLiteral("ABCDEFGH"));
  EXPECT_TRUE(Picture(d) == fits);
  d.setText(QStringLiteral("ABCE"));
  EXPECT_FALSE(Picture(d) == fits) << "the last column is drawn at all";
}

TEST(LiquidDisplay, DotsFillTheGlassLeftAlignedAndVerticallyCentred) {
  struct Case {
    int columns;
    int rows;
    QSize size;
  };
  // Sizes the windows use, from the patch list row to the warning box.
  const Case cases[] = {
      {32, 1, {688, 23}}, {32, 1, {334, 19}},  {19, 1, {265, 19}},  {15, 1, {181, 29}},
      {31, 3, {372, 72}}, {30, 8, {352, 136}}, {30, 8, {360, 170}}, {5, 1, {120, 40}},
      {29, 1, {351, 26}}, {12, 2, {320, 90}},  {16, 1, {600, 60}},
  };
  for (const Case& c : cases) {
    LiquidDisplay d(nullptr, c.columns, c.rows);
    d.resize(c.size);
    // The dot matrix must lie inside the widget, start within about one pitch of the left edge,
    // and have top and bottom margins within a pixel of each other.
    const QRectF m = d.matrixRect();
    const qreal pitch = d.dotPitch();
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << " in " << c.size.width() << "x"
                                    << c.size.height());
    EXPECT_TRUE(QRectF(d.rect()).contains(m));
    EXPECT_LE(m.left(), 1 + pitch) << "left-aligned";
    EXPECT_NEAR(m.top(), c.size.height() - m.bottom(), 1.0) << "vertically centred";
    // A pitch one device pixel larger would no longer fit with a dot's room round the
    // matrix: no more than that goes to waste.
    const qreal across = m.width() / pitch + 1;
    const qreal down = m.height() / pitch + 1;
    EXPECT_TRUE(across * (pitch + 1) > c.size.width() - 2 ||
                down * (pitch + 1) > c.size.height() - 2);
    EXPECT_GE(pitch, 1.5) << "still legible";
  }
}

TEST(LiquidDisplay, PressClicksAndDoubleClickDoubleClicks) {
  LiquidDisplay d(nullptr, 32, 1);
  d.resize(334, 19);
  QSignalSpy clicks(&d, &LiquidDisplay::Click);
  QSignalSpy doubles(&d, &LiquidDisplay::DblClick);

  // A single press and release is one Click and no DblClick.
  QTest::mouseClick(&d, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(doubles.count(), 0);

  // What a real double-click delivers: press, release, double-click, release.
  const QPointF at(20, 9);
  // Events are sent straight to the widget, so the exact sequence below is what the widget
  // handles. The double-click event must not add a second Click.
  const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
    QMouseEvent e(type, at, d.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&d, &e);
  };
  clicks.clear();
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(doubles.count(), 1);

  doubles.clear();
  // The test helper's double click must also produce exactly one DblClick.
  QTest::mouseDClick(&d, Qt::LeftButton);
  EXPECT_EQ(doubles.count(), 1);
}

// --- Glyphs ----------------------------------------------------------------------------

TEST(Glyphs5x7, EveryPrintableAsciiCharacterHasItsOwnDrawing) {
  // Collecting glyphs in a set catches two characters that share one drawing, because insert
  // reports false for a duplicate. Only the space may be blank, and none may equal the box shown
  // for missing glyphs.
  std::set<Glyph5x7Rows> seen;
  for (char32_t c = 32; c <= 126; ++c) {
    const Glyph5x7Rows* g = Glyph5x7(c);
    ASSERT_NE(g, nullptr) << char(c);
    EXPECT_EQ(IsBlank(*g), c == U' ') << char(c);
    EXPECT_NE(*g, MissingGlyph5x7()) << char(c);
    EXPECT_TRUE(seen.insert(*g).second) << char(c) << " looks like another character";
  }
}

TEST(Glyphs5x7, AccentedLettersAreTheirLetterWithAMarkOnTop) {
  struct Case {
    char32_t accented;
    char32_t base;
  };
  const Case cases[] = {
      {U'é', U'e'}, {U'è', U'e'}, {U'ê', U'e'}, {U'ë', U'e'}, {U'ü', U'u'}, {U'ñ', U'n'},
      {U'ã', U'a'}, {U'ô', U'o'}, {U'ý', U'y'}, {U'ÿ', U'y'}, {U'š', U's'}, {U'ž', U'z'},
  };
  for (const Case& c : cases) {
    const Glyph5x7Rows* accented = Glyph5x7(c.accented);
    const Glyph5x7Rows* base = Glyph5x7(c.base);
    ASSERT_NE(accented, nullptr) << uint32_t(c.accented);
    EXPECT_NE(*accented, *base) << uint32_t(c.accented);
    // The small letter's body is untouched; the mark sits in the rows above it.
    for (std::size_t row = 2; row < accented->size(); ++row) {
      EXPECT_EQ((*accented)[row], (*base)[row]) << uint32_t(c.accented) << " row " << row;
    }
    EXPECT_NE((*accented)[0], 0) << uint32_t(c.accented);
  }
}

TEST(Glyphs5x7, WesternEuropeanLettersAllHaveADrawing) {
  const QString letters =
      QStringLiteral("ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿŒœŠšŽžŸ€£");
  // Code points are taken from the string as UCS-4, so each letter is looked up as one char32_t.
  // Each letter must have a non-blank drawing that is not the missing-glyph box.
  for (uint c : letters.toUcs4()) {
    const Glyph5x7Rows* g = Glyph5x7(c);
    ASSERT_NE(g, nullptr) << c;
    EXPECT_FALSE(IsBlank(*g)) << c;
    EXPECT_NE(*g, MissingGlyph5x7()) << c;
  }
  // Capitals and small letters with the German umlauts must not read the same.
  for (const auto& [capital, small] : {std::pair{U'Ä', U'ä'}, {U'Ö', U'ö'}, {U'Ü', U'ü'}}) {
    EXPECT_NE(*Glyph5x7(capital), *Glyph5x7(small)) << uint32_t(capital);
  }
  // An accented i has no dot of its own under the accent.
  EXPECT_EQ((*Glyph5x7(U'í'))[2], (*Glyph5x7(0x0131))[2]);
}

TEST(Glyphs5x7, TypographicPunctuationReadsAsItsPlainForm) {
  const std::pair<char32_t, char32_t> cases[] = {
      {0x2019, U'\''}, {0x201C, U'"'}, {0x2013, U'-'}, {0x00A0, U' '}, {0xFF21, U'A'},
  };
  // Each code point on the left must map to the very same drawing as its plain partner on the
  // right, not merely a similar one.
  for (const auto& [fancy, plain] : cases) {
    ASSERT_NE(Glyph5x7(fancy), nullptr) << uint32_t(fancy);
    EXPECT_EQ(*Glyph5x7(fancy), *Glyph5x7(plain)) << uint32_t(fancy);
  }
}

TEST(Glyphs5x7, CharactersWithoutADrawingShowTheBox) {
  // For these code points the lookup gives null, and the OrBox variant falls back to the box. The
  // box itself must have dots, or missing characters would vanish.
  for (char32_t c : {char32_t(0x0416), char32_t(0x4E2D), char32_t(0x1F3B8), char32_t(0x0007)}) {
    EXPECT_EQ(Glyph5x7(c), nullptr) << uint32_t(c);
    EXPECT_EQ(Glyph5x7OrBox(c), MissingGlyph5x7()) << uint32_t(c);
  }
  EXPECT_FALSE(IsBlank(MissingGlyph5x7()));
}

// --- ButtonEx --------------------------------------------------------------------------

TEST(ButtonEx, ToggleLatchesWithEachClickAndReportsItsState) {
  // The button is sized to its hint so that the test clicks land on its face.
  ButtonEx b(nullptr, ButtonEx::Picture::Board);
  b.resize(b.sizeHint());
  b.setToggle(true);
  ASSERT_TRUE(b.isToggle());
  QSignalSpy clicks(&b, &ButtonEx::Click);

  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(b.value(), 1);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(b.value(), 0);
  // The space key toggles exactly as a mouse click does, and each of the three presses emits
  // Click.
  QTest::keyClick(&b, Qt::Key_Space);
  EXPECT_EQ(b.value(), 1);
  EXPECT_EQ(clicks.count(), 3);
}

TEST(ButtonEx, SettingTheValueMovesTheToggleWithoutAClick) {
  ButtonEx b(nullptr, ButtonEx::Picture::RealTime);
  b.setToggle(true);
  QSignalSpy clicks(&b, &ButtonEx::Click);
  // Any nonzero value latches the toggle and reads back as 1, including 5 and -1. Zero releases
  // it. Setting a value emits no Click.
  const std::pair<int, int> cases[] = {{5, 1}, {0, 0}, {-1, 1}, {1, 1}, {0, 0}};
  for (const auto& [set, got] : cases) {
    b.setValue(set);
    EXPECT_EQ(b.value(), got) << set;
    EXPECT_EQ(b.isChecked(), got != 0) << set;
  }
  EXPECT_EQ(clicks.count(), 0);
}

TEST(ButtonEx, PlainButtonKeepsItsNumberAndClicksEveryTime) {
  // Without toggle, value() keeps what was set and clicking neither changes it nor checks the
  // button. Yet every click is announced.
  ButtonEx b(nullptr, ButtonEx::Picture::Send);
  b.resize(b.sizeHint());
  QSignalSpy clicks(&b, &ButtonEx::Click);
  b.setValue(1);
  QTest::mouseClick(&b, Qt::LeftButton);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(b.value(), 1);
  EXPECT_FALSE(b.isChecked());
  EXPECT_EQ(clicks.count(), 2);
}

TEST(ButtonEx, PanelCornerOutsideTheCapDoesNotPress) {
  ButtonEx b(nullptr, ButtonEx::Picture::Exit);
  b.resize(38, 43);
  QSignalSpy clicks(&b, &ButtonEx::Click);
  // (1, 1) is the panel's corner outside the cap and must not press. (19, 21) is near the middle
  // of the 38×43 button and must press.
  QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(19, 21));
  EXPECT_EQ(clicks.count(), 1);
}

TEST(ButtonEx, LampRingLightsRedOnlyWhileTheValueIsSet) {
  ButtonEx b(nullptr, ButtonEx::Picture::Receive);
  b.resize(38, 43);
  // With the value clear no pixel counts as bright red. A set value, on a plain or a toggle
  // button, must light more than 40 such pixels.
  EXPECT_EQ(CountBrightRed(Picture(b)), 0);
  b.setValue(1);
  EXPECT_GT(CountBrightRed(Picture(b)), 40);

  ButtonEx toggle(nullptr, ButtonEx::Picture::Board);
  toggle.resize(38, 43);
  toggle.setToggle(true);
  toggle.setValue(1);
  EXPECT_GT(CountBrightRed(Picture(toggle)), 40);
}

int main(int argc, char** argv) {
  // Drawn in memory: the suite needs no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application must exist before any widget is made, and a platform given in the environment
  // is left as it is.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
