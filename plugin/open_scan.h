// Open's scan of the top-level boxes.
#pragma once

#include <cstdint>

#include "box/open_context.h"
#include "platform/win_types.h"

// Open's scan of the top-level boxes from the cursor: S_OK once a movie box
// gave tracks or redirects, else E_FAIL. Messages go to the error report.
HRESULT ScanTopLevelBoxes(OpenContext& state);
// The longest track in nanoseconds; 0 without tracks.
uint64_t FileDuration(const TrackList& tracks);
