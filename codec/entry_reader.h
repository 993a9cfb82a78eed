// Readers of a sample entry's child boxes that never look past the entry.
#pragma once

#include <cstdint>

#include "box/open_context.h"

// Where the entry box lies: `start` is the first byte of its size field, `end`
// the byte after it. The entry readers start with the cursor at offset 16 of
// the entry.
struct SampleEntryBounds {
  uint64_t start = 0;
  uint64_t end = 0;
};

// Bytes of the entry from the cursor to its end (0 once past it).
uint64_t EntryBytesLeft(const ByteCursor& cursor, const SampleEntryBounds& entry);

// The payload of a child box whose payload starts at the cursor, clipped to
// the entry: the bounds to search that child's own children in.
SampleEntryBounds PayloadBounds(const ByteCursor& cursor, const SampleEntryBounds& entry, uint64_t payloadSize);

// FindChildBox over what is left of the entry; on success `payloadSize` is
// the found box's and the cursor stands at its payload.
bool FindEntryChild(ByteCursor& cursor, const SampleEntryBounds& entry, uint32_t type, uint64_t& payloadSize);

// FindEntryChild, else the same among the children of a "wave" child (where
// QuickTime sound descriptions keep their codec boxes).
bool FindEntryOrWaveChild(ByteCursor& cursor, const SampleEntryBounds& entry, uint32_t type, uint64_t& payloadSize);

// Reads `count` bytes at the cursor into a new buffer, sized only as the
// bytes arrive; false when the file ends first.
bool ReadPayloadBytes(ByteCursor& cursor, uint32_t count, SharedBytesRef& out);

// Copies the `payloadSize` bytes at the cursor into a new buffer. Dropped when
// they would run past the entry; Fatal when the file ends first.
TrackOutcome CopyEntryPayload(ByteCursor& cursor, const SampleEntryBounds& entry, uint64_t payloadSize,
                              SharedBytesRef& out);

// Finds a child box that the codec cannot do without and copies its payload;
// when there is none, reports `missingMessage` and fails the parse, or, with
// no message, drops the track.
TrackOutcome CopyRequiredChild(OpenContext& parser, const SampleEntryBounds& entry, uint32_t type,
                               const char* missingMessage, SharedBytesRef& out);
