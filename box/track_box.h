// One "trak": track header, edit list, media header, handler, data references.
#pragma once

#include <cstdint>

#include "box/open_context.h"

// Appends a track, walks the trak payload at the cursor, then completes the
// track (keeping or dropping it). A track held for fragments is walked only:
// it joins the parser's held tracks and is completed once the fragments after
// the movie have been read.
TrackOutcome ParseTrack(OpenContext& parser, uint64_t payloadSize, bool holdForFragments = false);
