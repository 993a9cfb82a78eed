// The edit list of a track ("edts"/"elst").
#pragma once

#include "box/box_span.h"
#include "box/open_context.h"

// "elst": the edit offset, or an empty edit's delay waiting for the media timescale.
bool ReadEditList(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);
// Turns a pending empty edit into the edit offset once both timescales are known.
void ApplyEmptyEditDelay(const OpenContext& parser, Mp4Track& track, const TrackScratch& scratch);
