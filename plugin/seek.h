// Seeking: every track's cursor put on the sync sample at or before a time.
#pragma once

#include <cstdint>

#include "plugin/frame_reader.h"

// Puts the cursor on sample n: times, chunk, position and run indices. When
// the tables end before n, the cursor is left finished instead. The sync index
// is not touched.
void PlaceCursor(const Mp4Track& track, uint64_t n, TrackCursor& cursor);
// Puts every track on its sync sample at or before `time` (nanoseconds) and
// drops the pending frame.
void SeekTo(Playback& playback, uint64_t time);
