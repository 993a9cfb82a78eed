// Readers of a sample entry's child boxes that never look past the entry.
#pragma once

#include <cstdint>

#include "box/box_reader.h"
#include "box/box_span.h"
#include "box/open_context.h"

// The entry readers take `entry`, the whole entry box from the first byte of
// its size field, and start with the cursor at offset 16 of it.

// FindChildBox over what is left of the entry, else the same among the
// children of a "wave" child (where QuickTime sound descriptions keep their
// codec boxes).
bool FindEntryOrWaveChild(ByteCursor& cursor, const BoxSpan& entry, uint32_t type, uint64_t& payloadSize);

// Reads `count` bytes at the cursor into a new buffer, sized only as the
// bytes arrive; false when the file ends first.
bool ReadPayloadBytes(ByteCursor& cursor, uint32_t count, SharedBytesRef& out);

// Copies the `payloadSize` bytes at the cursor into a new buffer. Dropped when
// they would run past the entry; Fatal when the file ends first.
TrackOutcome CopyEntryPayload(ByteCursor& cursor, const BoxSpan& entry, uint64_t payloadSize,
                              SharedBytesRef& out);

// Finds a child box that the codec cannot do without and copies its payload;
// when there is none, reports `missingMessage` and fails the parse, or, with
// no message, drops the track.
TrackOutcome CopyRequiredChild(OpenContext& parser, const BoxSpan& entry, uint32_t type,
                               const char* missingMessage, SharedBytesRef& out);
