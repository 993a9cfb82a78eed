// The sample table box and the track-completion step.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/parser_state.h"

TrackOutcome ParseSampleTable(ParserState& parser, Mp4Track& track, TrackScratch& scratch,
                              const BoxSpan& payload);
TrackOutcome CompleteTrack(ParserState& parser, Mp4Track& track, TrackScratch& scratch);
bool CheckTrackTables(const Mp4Track& track, const TrackScratch& scratch);
bool ExpandChunkRuns(ParserState& parser, Mp4Track& track, const TrackScratch& scratch);
