// Karaoke: the "krok" box's timed highlights and the continuous karaoke of
// the display flag 0x800.
#pragma once

#include <cstdint>
#include <string>

#include "box/byte_cursor.h"
#include "subtitle/modifier_boxes.h"

// Reads a "krok" payload whose entries end inside `box`; false when a field
// cannot be read.
bool ApplyKaraokeBox(ByteCursor& cursor, TimedTextEvent& event, const BoxSpan& box);

// Appends the highlight colour to head and one {\kf} per line, each line's
// share of the duration by its length.
void AddContinuousKaraoke(TimedTextEvent& event, std::u16string& head);
