// Where a box, or the part of one a reader may use, lies in the source: the
// positions from `start` up to, not including, `end`. A span names the end
// that counts from the file are checked against; it never moves the cursor
// and never stops a read, so a box whose entries are read by count past its
// end is still read that way.
#pragma once

#include <cstdint>

#include "box/byte_cursor.h"

struct BoxSpan {
  uint64_t start = 0;
  uint64_t end = 0;

  // `size` bytes from `start`, ending at the top of the position range at most.
  static BoxSpan Of(uint64_t start, uint64_t size) { return BoxSpan{start, AddClamped(start, size)}; }

  uint64_t Size() const { return end > start ? end - start : 0; }

  // Bytes from the cursor to the end; 0 once past it.
  uint64_t BytesLeft(const ByteCursor& cursor) const {
    const uint64_t position = cursor.Position();
    return position < end ? end - position : 0;
  }

  // Whether `count` entries of `entrySize` bytes (not 0) fit between the
  // cursor and the end; nothing is multiplied, so no count can overflow.
  bool Holds(const ByteCursor& cursor, uint64_t count, uint64_t entrySize) const {
    return count <= BytesLeft(cursor) / entrySize;
  }

  // The child whose `payloadSize` bytes start at the cursor, cut at this end.
  BoxSpan Child(const ByteCursor& cursor, uint64_t payloadSize) const {
    const uint64_t position = cursor.Position();
    const uint64_t left = BytesLeft(cursor);
    return BoxSpan{position, position + (payloadSize < left ? payloadSize : left)};
  }
};
