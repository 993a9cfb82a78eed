// Video sample entries, and the parameter sets of a track's later entries.
#pragma once

#include <cstdint>

#include "codec/entry_reader.h"

TrackOutcome ParseVideoEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                             const BoxSpan& entry);

// A later sample description of the track's own type, with the cursor at
// offset 16 of it: keeps its parameter sets for frame reading when the codec
// has them (the first description's from the track's private data).
TrackOutcome KeepEntryParameterSets(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                    const BoxSpan& entry, uint32_t entryType);
