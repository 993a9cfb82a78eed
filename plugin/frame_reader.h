// Frame delivery: the frames of all tracks merged by time, each track read
// through its cursor.
#pragma once

#include <cstdint>

#include "box/byte_cursor.h"
#include "box/movie.h"
#include "host/host_interfaces.h"
#include "plugin/track_cursors.h"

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
