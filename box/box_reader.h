// Box headers and the field readers several box parsers share.
#pragma once

#include <cstdint>

#include "box/box_span.h"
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

// The payload of the box whose header the cursor has just read.
inline BoxSpan PayloadSpan(const ByteCursor& cursor, const BoxHeader& header) {
  return BoxSpan::Of(cursor.Position(), header.payloadSize);
}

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

// The box walk: iterates the children of a container whose payload is
// `span`, from its start wherever the cursor stands. Each call to Next first
// seeks to the end of the child before (the first, to the span's start), so
// a handler may stop early or read past it, then reads the next child header
// and leaves the cursor at its payload. An undersized
// child, or one whose header cannot be read, ends the walk; once Next has
// returned false it keeps doing so.
//
//   BoxWalk walk(cursor, container);
//   BoxHeader child;
//   while (walk.Next(child)) {
//     if (child.type == FourCC("trak")) ParseTrack(parser, walk.Child());
//   }
class BoxWalk {
 public:
  BoxWalk(ByteCursor& cursor, const BoxSpan& span);
  bool Next(BoxHeader& child);
  // Next, passing over the children of other types.
  bool NextOfType(uint32_t type, BoxHeader& child);
  // The payload of the child Next read last, as its header gives it: it may
  // reach past the container's end.
  const BoxSpan& Child() const { return child_; }

 private:
  ByteCursor& cursor_;
  BoxSpan span_;
  BoxSpan child_;
  bool done_ = false;
};

// Calls read(child payload) for each child of `type` in the container `span`,
// in order; false as soon as a read is.
template <typename Read>
bool ReadChildrenOfType(ByteCursor& cursor, const BoxSpan& span, uint32_t type, Read read) {
  BoxWalk walk(cursor, span);
  BoxHeader child;
  while (walk.NextOfType(type, child))
    if (!read(walk.Child())) return false;
  return true;
}

// Searches the boxes from the cursor to the end of `span` for one of `type`;
// on success `payloadSize` is its payload size and the cursor stands at its
// payload.
bool FindChildBox(ByteCursor& cursor, const BoxSpan& span, uint32_t type, uint64_t& payloadSize);
