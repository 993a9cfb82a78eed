// Frame delivery: one read cursor per track, walked in step with the
// track's run tables, and the frames of all tracks merged by time.
#pragma once

#include <cstdint>
#include <vector>

#include "box/byte_cursor.h"
#include "box/movie.h"
#include "host/host_interfaces.h"
#include "plugin/track_cursors.h"

// Time arithmetic. Values from the file can be anything, so sums and
// conversions stop at the ends of the signed 64-bit range instead of wrapping.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t ClampToInt64(uint64_t value) {
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}
// Truncation toward zero, held within the signed 64-bit range (NaN gives 0).
int64_t TruncateToInt64(double value);
// trunc(units x 10^9 / timescale) in double precision; 0 for a timescale of
// 0, which carries no time.
int64_t UnitsToNs(int64_t units, uint64_t timescale);
// trunc(edit x 10^9 / timescale) - trunc(-t x 10^9 / timescale).
int64_t MediaToNs(int64_t edit, int64_t t, uint64_t timescale);

// The table walks shared by the cursor advance and the seek. Each moves
// `index` past every entry that ends at or before sample n, entries of no
// samples included, keeping `first` at the first sample of the current entry
// (first <= n on entry and exit).
// Adds count x delta of every run passed to *elapsed when it is given.
void PassTimeRuns(const std::vector<TimeRun>& runs, uint32_t n, uint32_t& first, uint32_t& index, int64_t* elapsed);
// True when it moved to another chunk.
bool PassChunks(const std::vector<ChunkEntry>& chunks, uint32_t n, uint32_t& first, uint32_t& index);

// Moves the cursor past the sample it stands on.
void AdvanceCursor(const Mp4Track& track, TrackCursor& cursor);
// One cleared cursor per track, each on its track's first sample, all in the
// frame order. False when the cursor array cannot be sized.
bool StartCursors(const TrackList& tracks, CursorArray& cursors);

// What frame reading and seeking act on. The host objects are the parser's;
// `pending` holds one counted reference or null. Timed text is read with
// `cursor`; `readAheadEnd` is where the last read-ahead hint reached.
struct Playback {
  const Movie& movie;
  ByteCursor& cursor;
  CursorArray& cursors;
  IHostFrame*& pending;
  uint64_t& readAheadEnd;
  IByteSource* source;
  IFrameAllocator* allocator;
};

// The next frame of all tracks in presentation order: S_OK with one frame,
// S_FALSE when every track is finished, or the failing host result (E_FAIL
// for a short read, which leaves the cursor where it was).
HRESULT ReadFrame(Playback& playback, uintptr_t context, IHostFrame** frame);
