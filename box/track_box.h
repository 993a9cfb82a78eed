// One "trak": track header, edit list, media header, handler, data references.
#pragma once

#include <cstdint>

#include "box/parser_state.h"

// Appends a track, walks the trak payload at the cursor, then completes the
// track (keeping or dropping it).
TrackOutcome ParseTrack(ParserState& parser, uint64_t payloadSize);
