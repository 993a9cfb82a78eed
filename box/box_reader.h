// Box headers and the field readers several box parsers share.
#pragma once

#include <cstdint>

#include "box/byte_cursor.h"
#include "box/fourcc.h"

struct BoxHeader {
  uint64_t payloadSize = 0;  // bytes after the header; 0 for a size field of 0
  uint32_t type = 0;
  uint8_t* extendedType = nullptr;  // caller's 16 bytes, filled for "uuid"
  // The size field was smaller than the header itself (2 to 7, or a largesize
  // below the header length): payloadSize is then 0, and walks end here
  // rather than move backwards.
  bool undersized = false;
};

// Reads one box header; false when the header bytes (8, plus the largesize
// for size 1 and the extended type for "uuid") cannot be read. The type
// "uuid" fills header.extendedType when the caller gave storage. A size of 0
// gives payloadSize 0: the next header follows right after this one.
// A box smaller than its own header (2 to 7, or a largesize below the header
// length) or whose end would pass the top of the 64-bit position range reads
// as `undersized` with payloadSize 0; walks and searches end at such a box, so
// it can never send them backwards or round in a loop.
bool ReadBoxHeader(ByteCursor& cursor, BoxHeader& header);

// Searches the boxes from the current position within `budget` bytes for one
// of the given type; on success the budget becomes its payload size and the
// cursor stands at its payload.
bool FindChildBox(ByteCursor& cursor, uint64_t& budget, uint32_t type);

bool ReadFullBoxHeader(ByteCursor& cursor, uint8_t& version, uint32_t& flags);

// Reads `length` bytes at the cursor into `buffer` (its length becomes the
// bytes read), growing it as the bytes arrive: a first block of one window,
// then doubling. A length taken from the file that the file does
// not back costs at most twice what was really there, and nothing is read
// ahead to find out. False when the data ends first or storage runs out.
bool ReadGrowingBytes(ByteCursor& cursor, uint32_t length, ByteBufferRef& buffer);

bool ReadEditEntry(ByteCursor& cursor, uint8_t version, uint64_t& segmentDuration, int64_t& mediaTime,
                   uint32_t& rate);

struct BoxRecord {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
bool ReadBoxRecord(ByteCursor& cursor, BoxRecord& record);

bool ReadRgba(ByteCursor& cursor, uint32_t& rgba);

// The box walk: iterates the children of a container of `payloadSize` bytes
// starting at the cursor. Each call to Next reads the next child header; after
// handling a child the caller calls Next again, which first seeks to the
// child's end (so a handler may stop early or read past it). An undersized
// child, or one whose header cannot be read, ends the walk; once Next has
// returned false it keeps doing so.
//
//   BoxWalk walk(cursor, container.payloadSize);
//   BoxHeader child;
//   while (walk.Next(child)) {
//     if (child.type == FourCC("trak")) ParseTrack(...);  // reads up to walk.ChildEnd()
//   }
class BoxWalk {
 public:
  BoxWalk(ByteCursor& cursor, uint64_t payloadSize);
  bool Next(BoxHeader& child);
  uint64_t ChildEnd() const { return childEnd_; }
  uint64_t End() const { return end_; }

 private:
  ByteCursor& cursor_;
  uint64_t end_;
  uint64_t childEnd_;
  bool started_ = false;
  bool done_ = false;
};
