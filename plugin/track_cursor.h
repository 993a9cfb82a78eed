// A track's read cursor, and how it is placed on a sample and moved past one.
#pragma once

#include <cstdint>

#include "box/mp4_track.h"
#include "plugin/chunk_walker.h"
#include "plugin/composition_run_walker.h"
#include "plugin/time_run_walker.h"

// A track's read position. A zeroed cursor is at the first sample of the first
// chunk and of the first runs; sampleIndex == sampleCount means finished. The
// walkers hold the chunk, time run and offset run the sample lies in, each as
// the entry's index and its first sample.
struct TrackCursor {
  int64_t time = 0;        // nanoseconds, presentation start of the next sample
  int64_t decodeTime = 0;  // media units, without edit or composition offset
  int64_t duration = 0;    // nanoseconds
  uint64_t position = 0;   // relative to the start offset
  uint32_t sampleIndex = 0;
  ChunkWalker chunk;
  TimeRunWalker timeRun;
  CompositionRunWalker offsetRun;
  uint32_t syncIndex = 0;
  // The sample description whose parameter sets the decoder holds, for tracks
  // that have several (1-based; 0 unknown, as after a seek).
  uint32_t decoderEntry = 0;
};

// Puts the cursor on sample n: times, chunk, position and runs. When the
// tables end before n, the cursor is left finished instead. The sync index
// and decoder entry are not touched.
void PlaceCursor(const Mp4Track& track, uint64_t n, TrackCursor& cursor);
// Moves the cursor past the sample it stands on; the tables are walked
// forward from where the cursor is, never from their start.
void AdvanceCursor(const Mp4Track& track, TrackCursor& cursor);
