/*
 * Checks the Windows-ANSI text conversion both ways and the number parsing and half-to-even
 * rounding against worked inputs.
 */
#include <gtest/gtest.h>

#include "support/NumberText.h"
#include "support/TextCodec.h"

using namespace vqx;

TEST(TextCodec, WindowsAnsiRoundTrip) {
  // The literals are split because "\xFCb" and "\xDFe" would otherwise be read as longer hex
  // escapes.
  EXPECT_EQ(ToAnsi(QString::fromUtf8("Café über Straße €")),
            "Caf\xE9 \xFC"
            "ber Stra\xDF"
            "e \x80");
  EXPECT_EQ(FromAnsi("Caf\xE9 \x80\x9F"), QString::fromUtf8("Café €Ÿ"));
  // Each character the code page lacks becomes one '?', and the space between them stays.
  EXPECT_EQ(ToAnsi(QString::fromUtf8("日本 ♪")), "?? ?");
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // All 256 byte values, including those the code page leaves unused, come back unchanged.
  EXPECT_EQ(ToAnsi(FromAnsi(all)), all) << "every byte survives the round trip";
}

TEST(NumberText, ParsesAndRoundsLikeTheFilesExpect) {
  const std::pair<const char*, double> good[] = {{"12", 12},   {" 12 ", 12}, {"-6", -6}, {"+3", 3},
                                                 {"2.5", 2.5}, {"1e2", 100}, {".5", 0.5}};
  for (const auto& [text, value] : good) {
    ASSERT_TRUE(ParseNumber(text)) << text;
    EXPECT_DOUBLE_EQ(*ParseNumber(text), value) << text;
  }
  // Refused: empty or blank text, trailing letters, hex, inf, nan, inner spaces and a doubled
  // sign.
  for (const char* bad : {"", " ", "abc", "12abc", "0x10", "inf", "nan", "1 2", "--1"}) {
    EXPECT_FALSE(ParseNumber(bad)) << bad;
  }
  // Ties go to the even neighbour, so 9.5 and 10.5 both give 10. -0.5 gives a negative zero, which
  // compares equal to 0.
  const std::pair<double, double> rounding[] = {{9.5, 10}, {10.5, 10}, {2.5, 2},    {3.5, 4},
                                                {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {7, 7}};
  for (const auto& [in, out] : rounding) EXPECT_EQ(RoundHalfEven(in), out) << in;
}
