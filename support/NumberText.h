#pragma once

#include <optional>
#include <string_view>

namespace vqx {

// A number written as text: blanks around it, an optional sign, digits with an optional
// decimal point and an optional exponent. Nothing for anything else, the empty text included.
std::optional<double> ParseNumber(std::string_view text);

// Rounds to the nearest whole number, a half to the even neighbour (2.5 to 2, 3.5 to 4).
double RoundHalfEven(double value);

}  // namespace vqx
