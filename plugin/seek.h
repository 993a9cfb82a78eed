// Seeking: every track's cursor put on the sync sample at or before a time.
#pragma once

#include <cstdint>

#include "plugin/frame_reader.h"

// Puts every track on its sync sample at or before `time` (nanoseconds) and
// drops the pending frame.
void SeekTo(Playback& playback, uint64_t time);
