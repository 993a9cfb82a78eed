// The per-character cells of a timed-text event: the tags each modifier box
// puts before and after a UTF-16 code unit of the sample text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TextCell {
  std::u16string before;
  std::u16string after;
  char16_t unit = 0;
};
using TextCells = std::vector<TextCell>;

TextCells MakeTextCells(const std::u16string& text);

// The first and last cell of a character range [start, end), the end clamped
// to the cells; both null when the range is then empty (start >= end).
struct CellRange {
  TextCell* first = nullptr;
  TextCell* last = nullptr;
};
CellRange ClampedRange(TextCells& cells, uint32_t start, uint32_t end);

// Appends every cell's before, code unit, "\N" for vertical text, and after.
void AppendCells(std::u16string& head, const TextCells& cells, bool vertical);
