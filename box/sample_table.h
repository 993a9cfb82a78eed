// The sample table box, and the box side of the track-completion step.
#pragma once

#include <cstdint>

#include "box/open_context.h"

TrackOutcome ParseSampleTable(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                              uint64_t payloadSize);
bool CheckTrackTables(const Mp4Track& track, const TrackScratch& scratch);
bool ExpandChunkRuns(OpenContext& parser, Mp4Track& track, const TrackScratch& scratch);
