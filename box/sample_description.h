// The sample description box ("stsd") and the data reference its entries name.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// The data_reference_index of a sample entry: Kept when it names a
// self-contained entry of the track's "dref"; Dropped otherwise, reported when
// it names no entry at all.
TrackOutcome CheckDataReference(OpenContext& parser, const TrackScratch& scratch, uint32_t index);

// "stsd": reads the entry count and hands the entries, all inside `box`,
// over (box/codec_handover.h).
TrackOutcome ReadSampleDescriptions(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, const BoxSpan& box);
