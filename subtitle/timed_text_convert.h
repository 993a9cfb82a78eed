// One timed-text sample to an ASS event line (and a background line).
#pragma once

#include <cstdint>

#include "box/byte_cursor.h"
#include "box/mp4_track.h"

// Where and for how long an event shows: its duration, the play area and the
// track's offset in it.
struct EventPlacement {
  int32_t durationMs = 0;
  int32_t playResX = 0;
  int32_t playResY = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
};

// Reads the `size` bytes of the sample at `position` with `cursor`.
bool ConvertTimedTextSample(ByteCursor& cursor, const TimedTextDescription& description,
                            const EventPlacement& placement, uint64_t position, uint32_t size,
                            SharedBytesRef& mainEvent, SharedBytesRef& backgroundEvent);
