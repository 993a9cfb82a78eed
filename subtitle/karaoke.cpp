#include "subtitle/karaoke.h"

#include <algorithm>

#include "subtitle/ass_tags.h"

namespace {

constexpr char16_t kLineFeed = 0x0A;
constexpr uint32_t kKaraokeEntrySize = 8;  // end time, start and end character

}  // namespace

bool ApplyKaraokeBox(ByteCursor& cursor, TimedTextEvent& event, const BoxSpan& box) {
  uint32_t startTime = 0;
  uint32_t entryCount = 0;
  if (!cursor.ReadBE32(startTime) || !cursor.ReadBE16(entryCount)) return false;
  entryCount = RecordsInBox(cursor, box, entryCount, kKaraokeEntrySize);
  for (uint32_t i = 0; i < entryCount; ++i) {
    uint32_t endTime = 0;
    CellRange range;
    if (!cursor.ReadBE32(endTime) || !ReadCellRange(cursor, event.cells, range)) return false;
    if (!range.first) continue;
    // Every entry counts from the box's start time; milliseconds become hundredths.
    range.first->before += FormatTag("{\\kt%u\\kf%u}", startTime / 10, (endTime - startTime) / 10);
    range.first->before += ColourTag(1, event.highlightColour);
    range.last->after += u"{\\kt}";
    range.last->after += event.defaultColourTag;
  }
  return true;
}

void AddContinuousKaraoke(TimedTextEvent& event, std::u16string& head) {
  head += ColourTag(1, event.highlightColour);
  TextCells& cells = event.cells;
  const size_t lineFeeds = static_cast<size_t>(
      std::count_if(cells.begin(), cells.end(), [](const TextCell& c) { return c.unit == kLineFeed; }));
  const size_t characters = cells.size() - lineFeeds;
  if (characters == 0) return;
  const float perCharacter =
      static_cast<float>(std::max<int64_t>(static_cast<int64_t>(event.durationMs) - 500, 0)) / 10.0f;
  // A line feed belongs to no line; an empty line's tag goes on the next line
  // feed, and an empty last line (text ending in a line feed) gets none.
  size_t lineStart = 0;
  while (lineStart < cells.size()) {
    size_t lineEnd = lineStart;
    while (lineEnd < cells.size() && cells[lineEnd].unit != kLineFeed) ++lineEnd;
    const float length = static_cast<float>(lineEnd - lineStart);
    // A line's share never exceeds the whole (at most about 2^28), so it fits an int.
    const int hundredths = static_cast<int>(length * perCharacter / static_cast<float>(characters));
    cells[lineStart].before += FormatTag("{\\kf%d}", hundredths);
    lineStart = lineEnd + 1;
  }
}
