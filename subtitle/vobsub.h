// MPEG-4 subpicture tracks: VobSub and the text subtitle kinds.
#pragma once

#include "box/box_span.h"
#include "box/open_context.h"

// The "esds" at the cursor is read within `entry`, the whole sample entry.
TrackOutcome ReadSubtitleEntry(OpenContext& parser, Mp4Track& track, const BoxSpan& entry);
TrackOutcome BuildVobSubHeader(OpenContext& parser, Mp4Track& track);
