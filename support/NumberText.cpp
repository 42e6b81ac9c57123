/*
 * Turns text into a finite double with std::from_chars, after trimming spaces and tabs, dropping
 * one leading plus and screening the characters, and rounds a double to a whole number with ties
 * going to the even neighbour.
 */
#include "support/NumberText.h"

#include <charconv>
#include <cmath>

namespace vqx {

std::optional<double> ParseNumber(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars takes no plus sign; only one is dropped, so "++5" still fails there.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Only digits, a point, a sign and an exponent: no "inf", "nan" or hexadecimal forms.
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return std::nullopt;
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

double RoundHalfEven(double value) {
  const double lower = std::floor(value);
  const double diff = value - lower;
  if (diff < 0.5) return lower;
  if (diff > 0.5) return lower + 1;
  // A tie below zero: -2.5 has lower -3, which is odd, so the result is -2.
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

}  // namespace vqx
