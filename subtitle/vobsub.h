// MPEG-4 subpicture tracks: VobSub and the text subtitle kinds.
#pragma once

#include "box/open_context.h"

// `entryEnd` is the end of the sample entry, which the "esds" is read within.
TrackOutcome ReadSubtitleEntry(OpenContext& parser, Mp4Track& track, uint64_t entryEnd = UINT64_MAX);
TrackOutcome BuildVobSubHeader(OpenContext& parser, Mp4Track& track);
