// The one place where the box walk hands over to codec/ and subtitle/: the
// entries of a sample description box to the entry reader of the track's
// kind, and a walked track to the completion steps, in the order they must
// run. No other file of box/ includes codec/ or subtitle/.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// The `count` entries of the "stsd" `box`, the cursor at the first: one
// entry (with the extensions on, several of one type), or any number for
// timed text.
TrackOutcome ParseSampleEntries(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint32_t count,
                                const BoxSpan& box);

// The completion step of a walked track: Kept when it is usable, its tables
// and codec fields made ready for frame reading.
TrackOutcome CompleteTrack(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);
