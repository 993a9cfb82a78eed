// The sample table box and the track-completion step.
#pragma once

#include <cstdint>

#include "box/parser_state.h"

TrackOutcome ParseSampleTable(ParserState& parser, Mp4Track& track, TrackScratch& scratch,
                              uint64_t payloadSize);
TrackOutcome CompleteTrack(ParserState& parser, Mp4Track& track, TrackScratch& scratch);
bool CheckTrackTables(const Mp4Track& track, const TrackScratch& scratch);
bool ExpandChunkRuns(ParserState& parser, Mp4Track& track, const TrackScratch& scratch);
