// MPEG-4 subpicture tracks: VobSub and the text subtitle kinds.
#pragma once

#include "box/box_span.h"
#include "box/parser_state.h"

// The "esds" at the cursor is read within `entry`, the whole sample entry.
TrackOutcome ReadSubtitleEntry(ParserState& parser, Mp4Track& track, const BoxSpan& entry);
TrackOutcome BuildVobSubHeader(ParserState& parser, Mp4Track& track);
