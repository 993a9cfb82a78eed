// The box side of the track-completion step (box/codec_handover.h runs it).
#pragma once

#include "box/open_context.h"

// True when the track has the tables and codec it cannot play without.
bool CheckTrackTables(const Mp4Track& track, const TrackScratch& scratch);
// Gives every chunk its sample count and description from the "stsc" runs;
// false, reported, when the runs are invalid.
bool ExpandChunkRuns(OpenContext& parser, Mp4Track& track, const TrackScratch& scratch);
