// The sample table box ("stbl") of a track.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

TrackOutcome ParseSampleTable(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                              const BoxSpan& payload);
