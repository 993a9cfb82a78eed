/*
 * Splits a text into one cell per UTF-16 unit, so that tags can be attached without shifting
 * character positions, and joins the cells again.
 */
#include "subtitle/text_cells.h"

TextCells MakeTextCells(const std::u16string& text) {
  TextCells cells(text.size());
  for (size_t i = 0; i < text.size(); ++i) cells[i].unit = text[i];
  return cells;
}

CellRange ClampedRange(TextCells& cells, uint32_t start, uint32_t end) {
  if (end > cells.size()) end = static_cast<uint32_t>(cells.size());
  if (start >= end) return CellRange{};
  // Of 5 cells, the range 2 to 9 gives cells 2 and 4. The pointers hold only while the vector is
  // not resized.
  return CellRange{&cells[start], &cells[end - 1]};
}

void AppendCells(std::u16string& head, const TextCells& cells, bool vertical) {
  for (const TextCell& cell : cells) {
    head += cell.before;
    head += cell.unit;
    if (vertical) head += u"\\N";
    head += cell.after;
  }
}
