// Frame delivery and seeking: the frames of all tracks merged by time, each
// track read through its cursor.
#pragma once

#include <cstdint>

#include "box/parser_state.h"
#include "host/host_interfaces.h"
#include "plugin/track_cursors.h"

// What frame reading and seeking act on. The host objects are the parser's;
// `pending` holds one counted reference or null.
struct Playback {
  ParserState& state;
  CursorArray& cursors;
  IHostFrame*& pending;
  IByteSource* source;
  IFrameAllocator* allocator;
};

// The next frame of all tracks in presentation order: S_OK with one frame,
// S_FALSE when every track is finished, or the failing host result (E_FAIL
// for a short read, which leaves the cursor where it was).
HRESULT ReadFrame(Playback& playback, uintptr_t context, IHostFrame** frame);
// Puts every track on its sync sample at or before `time` (nanoseconds) and
// drops the pending frame.
void SeekTo(Playback& playback, uint64_t time);
