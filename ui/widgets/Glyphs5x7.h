#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vqx::ui {

// One character of the dot-matrix display, five dots a row with the leftmost dot in bit 4.
// Capitals and digits fill the seven rows of the character; small letters keep their body in
// rows 2..6, which leaves rows 0 and 1 free for an accent. An eighth row below the baseline
// carries the tails of g, j, p, q and y, the comma and the cedilla: squeezed into seven rows
// those letters read as 9, r and P on a small display.
inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 7;
inline constexpr int kGlyphRowsWithTail = 8;

using Glyph5x7Rows = std::array<uint8_t, kGlyphRowsWithTail>;

// The drawing for a character, or nullptr when we have none. Printable ASCII is drawn by
// hand; accented Latin letters are built from their base letter and a mark above it; curly
// quotes, dashes and the like fall back to their plain ASCII look.
const Glyph5x7Rows* Glyph5x7(char32_t c);

// What the display shows for a character we cannot draw: an empty box, so a missing letter
// is seen as missing instead of silently vanishing.
const Glyph5x7Rows& MissingGlyph5x7();

// Glyph5x7(c), or the box.
const Glyph5x7Rows& Glyph5x7OrBox(char32_t c);

inline bool GlyphDot(const Glyph5x7Rows& g, int column, int row) {
  return (g[static_cast<std::size_t>(row)] >> (kGlyphColumns - 1 - column)) & 1u;
}

}  // namespace vqx::ui
