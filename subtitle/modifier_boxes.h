// The modifier boxes of a timed-text sample ("styl", "hlit", "hclr", "krok",
// "blnk", "tbox") and the event they shape.
#pragma once

#include <cstdint>
#include <string>

#include "box/box_reader.h"
#include "box/box_span.h"
#include "subtitle/text_cells.h"

// The working values of one sample's conversion.
struct TimedTextEvent {
  uint32_t displayFlags = 0;
  int32_t durationMs = 0;
  TextCells cells;
  std::u16string defaultColourTag;
  std::u16string defaultSizeTag;
  std::u16string defaultFaceTag;
  uint32_t highlightColour = 0;
  BoxRecord textBox;
  uint32_t blinkTransitionsLeft = 0;
};

constexpr uint32_t kContinuousKaraokeFlag = 0x800;
constexpr uint32_t kVerticalTextFlag = 0x20000;

// One "blnk" transition per 750 ms, at most this many per event: a minute of
// blinking, after which the text stays shown. Each transition costs some 30
// characters of the line, so a long duration on a box of a few bytes cannot
// make the event (and the memory to build it) many times the file's size.
constexpr uint32_t kMaxBlinkTransitions = 80;

// Reads a 16-bit start and end character and clamps them to the cells;
// false when they cannot be read.
bool ReadCellRange(ByteCursor& cursor, TextCells& cells, CellRange& range);

// How many of `count` records of `recordSize` bytes lie between the cursor and
// the end of `box`: counts from the file never reach beyond their box.
uint32_t RecordsInBox(const ByteCursor& cursor, const BoxSpan& box, uint32_t count, uint32_t recordSize);

// Scans the boxes from the cursor up to the end of `area`. False when a box's
// fields cannot be read (the sample then yields no event); an unreadable
// header, or a box that does not end beyond its header, just ends the scan.
bool ApplyModifierBoxes(ByteCursor& cursor, TimedTextEvent& event, const BoxSpan& area);
